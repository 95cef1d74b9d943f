#include "shell/stop_signals.h"

#include <atomic>
#include <initializer_list>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/printable.h"

namespace {

volatile sig_atomic_t stopSignal = 0;

// Whether a stop signal ends the process from its handler. A handler that
// takes it (Armed to Exiting) ends the process; StopBetweenFrames takes it
// the other way (Armed to Noting), so a file is never created after a
// handler has chosen to end without cleaning up.
enum AtOnce : int { Noting, Armed, Exiting };
std::atomic<int> atOnce{Noting};
static_assert(ATOMIC_INT_LOCK_FREE == 2, "the handler needs a lock-free flag");
char atOnceTarget[4096];
char atOnceShown[4096]; // the target as the line shows it

// Appends text at *at, keeping room for the terminator.
void Append(char* out, size_t size, size_t* at, const char* text)
{
    while (*text && *at + 1 < size)
        out[(*at)++] = *text++;
    out[*at] = '\0';
}

void OnStopSignal(int signalNumber)
{
    int armed = Armed;
    if (signalNumber != SIGPIPE && atOnce.compare_exchange_strong(armed, Exiting)) {
        struct stat st;
        bool kept = lstat(atOnceTarget, &st) == 0;
        char line[sizeof atOnceTarget + 160];
        size_t length = StopLine(line, sizeof line, signalNumber, false, atOnceShown, kept);
        ssize_t written = write(STDERR_FILENO, line, length);
        (void)written;
        _exit(128 + signalNumber);
    }
    if (stopSignal == 0)
        stopSignal = signalNumber;
}

} // namespace

void CatchStopSignals()
{
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old;
        if (sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        // Reads and waits in the libraries carry on; the flag is seen at
        // the next frame.
        action.sa_flags = SA_RESTART;
        sigaction(signalNumber, &action, nullptr);
    }
}

void StopAtOnceUntilBegun(const char* target)
{
    size_t at = 0;
    Append(atOnceTarget, sizeof atOnceTarget, &at, target);
    at = 0;
    Append(atOnceShown, sizeof atOnceShown, &at, Printable(target).c_str());
    atOnce.store(Armed);
}

void StopBetweenFrames()
{
    int armed = Armed;
    if (atOnce.compare_exchange_strong(armed, Noting) || armed == Noting)
        return;
    // A handler on another thread is ending the process right now.
    for (;;)
        pause();
}

int StopSignal()
{
    return stopSignal;
}

void RequestStop(int signalNumber)
{
    if (stopSignal == 0)
        stopSignal = signalNumber;
}

const char* StopSignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGPIPE:
        return "SIGPIPE";
    default:
        return "a signal";
    }
}

size_t StopLine(char* out, size_t size, int signalNumber, bool begun, const char* target, bool kept)
{
    size_t at = 0;
    if (size == 0)
        return 0;
    out[0] = '\0';
    Append(out, size, &at, "vorlix: export stopped by ");
    Append(out, size, &at, StopSignalName(signalNumber));
    Append(out, size, &at, begun ? ": the unfinished video is removed and " : " before the video was begun: ");
    Append(out, size, &at, target);
    Append(out, size, &at, kept ? " is left as it was\n" : " was not written\n");
    return at;
}
