#pragma once

#include <cstdint>

// A show time as an exact fraction of a second, so that catch-up steps,
// export frames and the viewer's steps meet the music's samples without
// rounding.
struct StepTime {
    int64_t count;
    int perSecond;
    double Seconds() const { return double(count) / double(perSecond); }
    // The music's sample frame at this time, at rate: the show maps a time
    // to the sample it has reached, rounding down. count is not negative.
    uint64_t SampleAt(int rate) const { return uint64_t(count) * uint64_t(rate) / uint64_t(perSecond); }
};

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
