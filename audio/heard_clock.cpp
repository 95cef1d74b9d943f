#include "audio/heard_clock.h"

#include <algorithm>

HeardClock::HeardClock() : rate(0), latency(0), phases(), times(), count(0), next(0), phase(0.0), total(0), any(false) {}

void HeardClock::Reset(int rate_, int64_t latencyFrames)
{
    rate = rate_;
    latency = std::max<int64_t>(latencyFrames, 0);
    count = 0;
    next = 0;
    phase.store(0.0);
    total.store(0);
    any.store(false);
}

void HeardClock::Asked(double seconds, uint64_t handed, uint64_t frames)
{
    const double mine = double(handed) - seconds * double(rate);
    // Ran dry: the listener has heard everything handed before this ask,
    // so the old phase no longer holds.
    if (count > 0 && seconds * double(rate) + phase.load(std::memory_order_relaxed) - double(latency) > double(handed))
        count = 0;
    phases[next] = mine;
    times[next] = seconds;
    next = (next + 1) % kWindow;
    count = std::min(count + 1, kWindow);
    double best = mine;
    for (int i = 0; i < count; ++i) {
        const int at = (next - 1 - i + kWindow) % kWindow;
        if (times[at] < seconds - kSpanSeconds) {
            count = i; // older ones are older still
            break;
        }
        best = std::max(best, phases[at]);
    }
    phase.store(best, std::memory_order_relaxed);
    total.store(handed + frames, std::memory_order_release);
    any.store(true, std::memory_order_release);
}

uint64_t HeardClock::HeardAt(double seconds) const
{
    if (!any.load(std::memory_order_acquire))
        return 0;
    const uint64_t handed = total.load(std::memory_order_acquire);
    const double heard = seconds * double(rate) + phase.load(std::memory_order_relaxed) - double(latency);
    if (heard <= 0.0)
        return 0;
    return std::min(uint64_t(heard), handed);
}
