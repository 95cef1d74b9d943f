#pragma once

#include <cstdint>
#include <string>

// What a run says on the terminal about how it could not begin and how the
// show ended, each said in one place.

// No window or GL context for live play: one line on the standard error
// stream with the window library's reason and what to do instead.
void SayNoWindow(const char* reason);

// How a show ended.
enum class ShowEnd {
    SyncPoint,    // a "finish" or "endproduct" point, named in detail
    Escape,
    WindowClosed,
    MusicEnd,     // the export's last frame, or --loop's turn
    RangeEnd,     // the export's --to, given in detail
};

// One line on the standard output: how the show ended and at which show
// time; startsOver for --loop, which plays it again.
void SayShowEnded(ShowEnd end, const std::string& detail, double showTime, bool startsOver = false);

// The export's plan as its first line gives it: "1920x1080 at 60 fps,
// 8832 frames".
std::string ExportPlanText(int width, int height, int fps, int64_t frames);
