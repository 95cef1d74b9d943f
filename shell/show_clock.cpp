/*
 * Hands out the show's time from one replaceable clock; setting null goes back to the window's
 * time.
 */
#include "shell/show_clock.h"

#include "shell/window.h"

namespace {
LiveClock liveClock;
ShowClock* current = &liveClock;
} // namespace

double LiveClock::Now()
{
    return WindowGetTime();
}

void SetShowClock(ShowClock* clock)
{
    current = clock ? clock : &liveClock;
}

double ShowClockNow()
{
    return current->Now();
}
