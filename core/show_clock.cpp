#include "core/show_clock.h"

#include <cmath>

#include "core/window.h"

namespace {
WindowClock windowClock;
ShowClock* current = &windowClock;
} // namespace

double WindowClock::Now()
{
    return WindowGetTime();
}

int64_t FrameAtOrAfter(double seconds, int fps)
{
    return int64_t(std::ceil(seconds * fps - 1e-9));
}

void SetShowClock(ShowClock* clock)
{
    current = clock ? clock : &windowClock;
}

double ShowClockNow()
{
    return current->Now();
}
