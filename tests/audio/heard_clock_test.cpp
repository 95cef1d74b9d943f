// Where the listener is, worked out from when the device asks for sound:
// the device's asks are simulated, so every case knows the true answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/heard_clock.h"

namespace {

const int kRate = 44100;
const int kPeriod = 3528; // 80 ms
const int kStep = 512;

// What a device that started playing at `start` seconds has played by t,
// never more than it was handed.
uint64_t TrulyHeard(double t, double start, uint64_t handed)
{
    double played = (t - start) * kRate;
    if (played <= 0.0)
        return 0;
    return std::min(uint64_t(played), handed);
}

} // namespace

// The estimate stays within one step of the truth between asks, whether the
// asks come on time or late, and never says more was heard than was handed.
TEST(HeardClock, FollowsTheListenerWithinOneStep)
{
    struct Case {
        const char* what;
        std::vector<double> delays; // seconds each ask comes late, by ask number
    } cases[] = {
        {"asks on time", {}},
        {"one ask 50 ms late", {0, 0, 0, 0, 0, 0.050}},
        {"several asks late", {0, 0, 0, 0.030, 0.060, 0, 0.020, 0, 0.070, 0}},
        {"late asks after the start", {0, 0, 0.020, 0.050, 0.010}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeardClock clock;
        clock.Reset(kRate, kPeriod);
        // The device fills its buffer (one period) at t = 1 s, starts playing
        // at once and asks again each time a period has been played.
        const double start = 1.0;
        uint64_t handed = 0;
        double worst = 0.0;
        for (int k = 0; k < 40; ++k) {
            double due = start + double(k) * kPeriod / kRate - double(kPeriod) / kRate;
            double delay = size_t(k) < c.delays.size() ? c.delays[size_t(k)] : 0.0;
            double asked = std::max(due, start) + delay;
            // The truth at the ask: what was played, never more than handed.
            clock.Asked(asked, handed, kPeriod);
            handed += kPeriod;
            // Sample the estimate until the next ask.
            double nextDue = start + double(k + 1) * kPeriod / kRate - double(kPeriod) / kRate;
            for (double t = asked; t < std::max(nextDue, asked + 0.001); t += 0.002) {
                uint64_t want = TrulyHeard(t, start, handed);
                uint64_t got = clock.HeardAt(t);
                EXPECT_LE(got, handed);
                worst = std::max(worst, std::fabs(double(got) - double(want)));
            }
        }
        EXPECT_LT(worst, double(kStep)) << "frames off at worst";
    }
}

// The device ran dry (asks far too late): the estimate stops at what was
// handed, and once sound flows again it follows the device's new phase
// instead of the old one.
TEST(HeardClock, StartsOverAfterTheDeviceRanDry)
{
    HeardClock clock;
    clock.Reset(kRate, kPeriod);
    uint64_t handed = 0;
    double t = 0.0;
    for (int k = 0; k < 10; ++k, t += double(kPeriod) / kRate) {
        clock.Asked(t, handed, kPeriod);
        handed += kPeriod;
    }
    // Played up to `handed` by t; nothing comes for 0.5 s.
    double dry = t + 0.5;
    EXPECT_EQ(clock.HeardAt(dry), handed) << "never past what was handed";
    // The late ask finds the device empty: like at the start, it asks again
    // at once to fill its buffer, plays from then on and asks each period.
    const uint64_t resumed = handed;
    clock.Asked(dry, handed, kPeriod);
    handed += kPeriod;
    for (int k = 0; k < 5; ++k) {
        double at = dry + double(k) * kPeriod / kRate;
        clock.Asked(at, handed, kPeriod);
        handed += kPeriod;
        for (double s = at; s < at + double(kPeriod) / kRate; s += 0.005) {
            double want = double(resumed) + (s - dry) * kRate;
            EXPECT_NEAR(double(clock.HeardAt(s)), want, double(kStep)) << k << " at " << s;
        }
    }
}

// A short underrun the device does not run dry over (the server played
// 33 ms of silence and goes on): from then on the device is heard, and
// asks, that much later. Within a second the estimate follows, whatever the
// device's period: the old phase is kept for a time, not for a count of
// asks (64 asks of a 120 ms period would keep it eight seconds, every sync
// point that much early).
TEST(HeardClock, FollowsAShortUnderrunWithinASecondAtAnyPeriod)
{
    const double stallAt = 2.0, stall = 0.033;
    for (int period : {512, 5292}) {
        SCOPED_TRACE(period);
        HeardClock clock;
        clock.Reset(kRate, period);
        auto truly = [&](double t) {
            double playing = t < stallAt ? t : std::max(stallAt, t - stall);
            return uint64_t(playing * kRate);
        };
        uint64_t handed = 0;
        double worst = 0.0;
        const double p = double(period) / kRate;
        for (int k = 0; double(k - 1) * p < 6.0; ++k) {
            double due = std::max(0.0, double(k - 1) * p);
            double asked = due + (due >= stallAt ? stall : 0.0);
            clock.Asked(asked, handed, uint64_t(period));
            handed += uint64_t(period);
            double next = double(k) * p + (double(k) * p >= stallAt ? stall : 0.0);
            for (double t = asked; t < next; t += 0.002)
                if (t >= stallAt + 1.0 + p)
                    worst = std::max(worst, std::fabs(double(clock.HeardAt(t)) - double(std::min(truly(t), handed))));
        }
        EXPECT_LT(worst, double(kStep)) << "frames off at worst, a second after the underrun";
    }
}

TEST(HeardClock, NothingHeardBeforeTheFirstAskOrOnTheSilentOutput)
{
    HeardClock clock;
    clock.Reset(kRate, kPeriod);
    EXPECT_EQ(clock.HeardAt(5.0), 0u);
    // The silent output holds nothing: what it took is heard at once.
    clock.Reset(kRate, 0);
    clock.Asked(2.0, 88200, 0);
    EXPECT_NEAR(double(clock.HeardAt(2.0)), 88200.0, 1.0);
    EXPECT_NEAR(double(clock.HeardAt(2.005)), 88200.0, 1.0) << "not past what it took";
    clock.Asked(2.01, 88200 + 441, 0);
    EXPECT_NEAR(double(clock.HeardAt(2.01)), 88641.0, 1.0);
}

// A device that stops asking (a suspended sink) once stopped the listener's
// time, and every sync point with it, for good. Once it has not asked for
// longer than it holds and a period more, it has stalled; the stand-in
// hands frames at the device's pace and the listener's time goes on as the
// device's would have, and the device's next ask takes its own phase again.
TEST(HeardClock, AStalledDeviceIsStoodInForUntilItAsksAgain)
{
    const double period = double(kPeriod) / kRate;
    const int64_t latency = kPeriod * 2 / 3;
    HeardClock clock;
    clock.Reset(kRate, latency);
    clock.Expect(1.0);
    EXPECT_FALSE(clock.Stalled(1.0 + period, kPeriod)) << "a device is given time for its first ask";

    // The device asks on time for 20 periods from t = 1 s, then stops.
    uint64_t handed = 0;
    double t = 1.0;
    for (int k = 0; k < 20; ++k, t += period) {
        clock.Asked(t, handed, kPeriod);
        handed += kPeriod;
        EXPECT_FALSE(clock.Stalled(t + period * 0.99, kPeriod)) << k;
    }
    const double lastAsk = t - period;
    const uint64_t asks = clock.Asks();
    // Heard at the pace it had: what the listener hears before the stall.
    auto paced = [&](double s) { return (s - 1.0) * kRate - double(latency); };
    // It still holds what it was handed, and a late ask gets slack.
    EXPECT_FALSE(clock.Stalled(lastAsk + period + double(latency) / kRate + 0.9 * period, kPeriod));
    double stalled = lastAsk + period + double(latency) / kRate + 1.1 * period;
    EXPECT_TRUE(clock.Stalled(stalled, kPeriod));
    EXPECT_EQ(clock.HeardAt(stalled), handed) << "held to what the device was handed";

    // The stand-in hands what is due every 10 ms for two seconds: the
    // listener's time goes on at the device's pace.
    double s = stalled;
    for (; s < stalled + 2.0; s += 0.010) {
        uint64_t due = clock.DueAt(s);
        EXPECT_NEAR(double(due), paced(s), 1.0);
        handed = std::max(handed, due);
        clock.Extend(handed);
        EXPECT_NEAR(double(clock.HeardAt(s)), paced(s), 1.0) << s;
        EXPECT_FALSE(clock.Stalled(s, kPeriod)) << s;
    }
    EXPECT_EQ(clock.Asks(), asks);

    // The device asks again (its sink resumed): it fills its buffer and
    // plays from then on; the listener is the device's again, one buffer
    // behind what it was handed, not the stand-in's.
    const double resumed = s;
    const uint64_t from = handed;
    for (int k = 0; k < 10; ++k) {
        double at = resumed + double(k) * period;
        clock.Asked(at, handed, kPeriod);
        handed += kPeriod;
        for (double u = at; u < at + period; u += 0.005)
            EXPECT_NEAR(double(clock.HeardAt(u)), double(from) + (u - resumed) * kRate - double(latency),
                        double(kStep))
                << k << " at " << u;
    }
    EXPECT_EQ(clock.Asks(), asks + 10);
}

// A device that never asks at all (its sink suspended before the show
// started) is found stalled too, and the stand-in keeps time from its start.
TEST(HeardClock, ADeviceThatNeverAsksIsStoodInFor)
{
    const double period = double(kPeriod) / kRate;
    HeardClock clock;
    clock.Reset(kRate, kPeriod);
    clock.Expect(3.0);
    EXPECT_EQ(clock.HeardAt(3.5), 0u);
    EXPECT_FALSE(clock.Stalled(3.0 + 1.9 * period, kPeriod));
    EXPECT_TRUE(clock.Stalled(3.0 + 2.1 * period, kPeriod));
    for (double s = 3.0 + 2.1 * period; s < 5.0; s += 0.010) {
        clock.Extend(clock.DueAt(s));
        EXPECT_NEAR(double(clock.HeardAt(s)), (s - 3.0) * kRate - kPeriod, 1.0) << s;
    }
}
