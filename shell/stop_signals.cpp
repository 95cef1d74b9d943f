#include "shell/stop_signals.h"

#include <initializer_list>
#include <signal.h>

namespace {

volatile sig_atomic_t stopSignal = 0;

void OnStopSignal(int signalNumber)
{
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

int StopSignal()
{
    return stopSignal;
}

void RequestStop(int signalNumber)
{
    OnStopSignal(signalNumber);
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
