#pragma once

#include <atomic>
#include <cstdint>

// Where the listener is in the device's stream of frames, worked out from
// when the device asks for sound: SDL tells nothing of the latency, but a
// device asks for the next block when it still holds about latencyFrames of
// sound, and it plays at its rate in between.
//
// At an ask at time t after `handed` frames, the listener hears frame
// handed - latency. Late asks (the audio thread held up) only say the device
// is at least that far; the earliest phase of the recent asks is the device's
// own, so the estimate takes the highest handed - t * rate of them (the
// asks of the last kSpanSeconds, at most kWindow of them: a short underrun
// the device does not run dry over moves its phase later, and the old
// phase must not outlive that span, whatever the device's period). When the
// estimate runs past everything handed, the device ran dry: the phase starts
// over from that ask.
//
// A device that stops asking (a suspended sink) would stop the listener's
// time at what it was handed. Once it has not asked for longer than it holds
// and a slack, it has Stalled: a steady clock stands in, handing frames to
// nobody at the pace the device had (Extend), and the device's own phase is
// taken again at its next ask.
//
// Asked runs on the audio thread, HeardAt on any other; both lock-free. The
// stand-in (Stalled, DueAt, Extend) runs on one other thread, never while
// Asked runs.
class HeardClock {
public:
    HeardClock();

    // Forgets every ask. rate: device frames per second.
    void Reset(int rate, int64_t latencyFrames);
    int64_t LatencyFrames() const { return latency; }

    // The device asks, at `seconds` on a steady clock, for the frames that
    // follow the first `handed` ones; it will be given `frames` more.
    void Asked(double seconds, uint64_t handed, uint64_t frames);

    // Device frames heard by `seconds`: never more than handed so far.
    uint64_t HeardAt(double seconds) const;

    // The device starts at `seconds` and is to ask at once: until it does,
    // it counts as filling its buffer from then on, so that one that never
    // asks is found stalled too.
    void Expect(double seconds);
    // Device frames the listener would have heard by `seconds` had the
    // device gone on playing at its pace: not held to what was handed.
    uint64_t DueAt(double seconds) const;
    // The device would have played all it was handed `slackFrames` ago.
    bool Stalled(double seconds, int64_t slackFrames) const;
    // The stand-in handed frames up to `handed`, heard at the device's
    // pace; the next ask starts the phase over from the device's own.
    void Extend(uint64_t handed);
    // How many times the device has asked since Reset.
    uint64_t Asks() const { return asks.load(std::memory_order_acquire); }

    // Asks kept for the device's phase: those of the last 0.75 s, at most
    // 64 (0.75 s of 11.6 ms periods).
    static constexpr int kWindow = 64;
    static constexpr double kSpanSeconds = 0.75;

private:
    int rate;
    int64_t latency;
    // Audio thread only.
    double phases[kWindow];
    double times[kWindow]; // of each ask
    int count;
    int next;
    // Published for HeardAt.
    std::atomic<double> phase;
    std::atomic<uint64_t> total;
    std::atomic<bool> any;
    std::atomic<bool> restart;
    std::atomic<uint64_t> asks;
};
