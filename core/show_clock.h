#pragma once

#include <cstdint>

// The time the show runs by, in seconds since the music started. The
// controller reads it through its host, the runner; no scene knows which
// clock runs. Live play's (ViewerClock, shell/live.cpp) reads the window's
// timer and can stand still (paused).
class ShowClock {
public:
    virtual ~ShowClock() {}
    virtual double Now() = 0;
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
