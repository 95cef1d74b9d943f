/*
 * Words the terminal lines about a run's start and end. The two Say functions print and flush at
 * once, failure to stderr and the show's end to stdout, while ExportPlanText returns its text for
 * the caller to print.
 */
#include "shell/run_messages.h"

#include <cstdio>

#include "common/printable.h"

void SayNoWindow(const char* reason)
{
    // An empty reason drops the brackets too. The pointer is read directly, so it must not be
    // null.
    fprintf(stderr,
            "vorlix: no window could be opened%s%s%s: playing live needs a display; without one, "
            "--export FILE.mp4 makes a video of the show\n",
            *reason ? " (" : "", Printable(reason).c_str(), *reason ? ")" : "");
    fflush(stderr);
}

void SayShowEnded(ShowEnd end, const std::string& detail, double showTime, bool startsOver)
{
    std::string how;
    // The detail matters for two endings: a sync point's name goes through Printable, a range end
    // is used as given.
    switch (end) {
    case ShowEnd::SyncPoint:
        how = "the sync point \"" + Printable(detail) + "\"";
        break;
    case ShowEnd::Escape:
        how = "Escape";
        break;
    case ShowEnd::WindowClosed:
        how = "the window was closed";
        break;
    case ShowEnd::MusicEnd:
        how = "the end of the music";
        break;
    case ShowEnd::RangeEnd:
        how = detail;
        break;
    }
    printf("vorlix: the show ended at %.3f s: %s%s\n", showTime, how.c_str(),
           startsOver ? "; --loop starts it again" : "");
    fflush(stdout);
}

std::string ExportPlanText(int width, int height, int fps, int64_t frames)
{
    char text[96];
    snprintf(text, sizeof text, "%dx%d at %d fps, %lld frame%s", width, height, fps, static_cast<long long>(frames),
             frames == 1 ? "" : "s");
    return text;
}
