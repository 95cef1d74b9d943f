#pragma once

#include <cstdint>

// The time the show runs by, in seconds since the music started. The
// controller reads it; no scene knows which clock runs.
class ShowClock {
public:
    virtual ~ShowClock() {}
    virtual double Now() = 0;
};

// The window layer's timer, the clock in use until another is set. Live
// play sets its own over the same timer, one that can stand still (paused).
class WindowClock : public ShowClock {
public:
    double Now() override;
};

// Frame-exact rendering: the time of frame k is exactly k / fps.
class FixedClock : public ShowClock {
public:
    explicit FixedClock(int fps_) : fps(fps_), frame(0) {}
    double Now() override { return double(frame) / double(fps); }

    int fps;
    int64_t frame;
};

// The first frame at or after a time: frame k shows time k / fps.
int64_t FrameAtOrAfter(double seconds, int fps);

// The clock in use (the window's timer unless another was set) and its time.
void SetShowClock(ShowClock* clock);
double ShowClockNow();
