/*
 * Estimates which device frame the listener hears from the times at which the device asks for
 * sound. Asked turns each ask into a phase, keeps recent ones in a ring and publishes the highest;
 * HeardAt and DueAt use it to turn a time back into frames. Expect and Extend cover a silent
 * device and set restart, so that the next Asked empties the ring. Reset must come first, as the
 * rate is zero until then.
 */
#include "audio/heard_clock.h"

#include <algorithm>

HeardClock::HeardClock()
    : rate(0), latency(0), phases(), times(), count(0), next(0), phase(0.0), total(0), any(false), restart(false),
      asks(0)
{
}

void HeardClock::Reset(int rate_, int64_t latencyFrames)
{
    rate = rate_;
    latency = std::max<int64_t>(latencyFrames, 0);
    count = 0;
    next = 0;
    phase.store(0.0);
    total.store(0);
    any.store(false);
    restart.store(false);
    asks.store(0);
}

void HeardClock::Asked(double seconds, uint64_t handed, uint64_t frames)
{
    // At 44100 Hz, an ask at 2.0 s after 90000 frames gives phase 1800; with a latency of 1000,
    // HeardAt(2.0) is then 89000.
    const double mine = double(handed) - seconds * double(rate);
    // After a stand-in the old phases are the steady clock's, not the device's.
    if (restart.exchange(false, std::memory_order_acq_rel))
        count = 0;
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
    // Stored after phase with release order, so a reader that sees this total also sees a phase at
    // least as new.
    total.store(handed + frames, std::memory_order_release);
    any.store(true, std::memory_order_release);
    asks.fetch_add(1, std::memory_order_acq_rel);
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

void HeardClock::Expect(double seconds)
{
    // With latency 4410 at 44100 Hz, DueAt stays 0 for 0.1 s, and a slack of 44100 makes Stalled
    // true after 1.1 s.
    phase.store(-seconds * double(rate), std::memory_order_relaxed);
    total.store(0, std::memory_order_release);
    restart.store(true, std::memory_order_release);
    any.store(true, std::memory_order_release);
}

uint64_t HeardClock::DueAt(double seconds) const
{
    if (!any.load(std::memory_order_acquire))
        return 0;
    const double due = seconds * double(rate) + phase.load(std::memory_order_relaxed) - double(latency);
    return due > 0.0 ? uint64_t(due) : 0;
}

bool HeardClock::Stalled(double seconds, int64_t slackFrames) const
{
    // Compares DueAt, since HeardAt is capped at total and could never pass it.
    return any.load(std::memory_order_acquire) &&
           DueAt(seconds) > total.load(std::memory_order_acquire) + uint64_t(std::max<int64_t>(slackFrames, 0));
}

void HeardClock::Extend(uint64_t handed)
{
    total.store(std::max(handed, total.load(std::memory_order_relaxed)), std::memory_order_release);
    restart.store(true, std::memory_order_release);
}
