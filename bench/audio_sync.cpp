// Plays a generated 30 s stream with 100 sync points and prints how far each
// callback came from its point's nominal time (offset / rate after play),
// and the CPU time the audio thread spent.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "audio/fsound.h"
#include "bench_support.h"
#include "ogg_fixture.h"

namespace {

const int kRate = 44100;
const int kSeconds = 30;
const int kPoints = 100;

// cpu is the running total of the thread that made the callback, so two hits can be subtracted
// only when the same thread reported both.
struct Hit {
    std::chrono::steady_clock::time_point when;
    double cpu;
};

std::vector<Hit> hits(kPoints);
std::atomic<int> hitCount{0};

double ThreadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Fills the slot before raising hitCount, so main, which reads the count first, finds each hit
// below it complete. The separate load and store suffice only while one callback runs at a time;
// calls past kPoints are dropped.
signed char OnSync(FSOUND_STREAM*, void*, int, void*)
{
    int i = hitCount.load();
    if (i < kPoints) {
        hits[size_t(i)] = {std::chrono::steady_clock::now(), ThreadCpuSeconds()};
        hitCount.store(i + 1);
    }
    return 1;
}

} // namespace

int main()
{
    const std::string path = "/tmp/vorlix_audio_sync_bench.ogg";
    WriteOgg(path, kRate, 2, long(kRate) * kSeconds, NoisyToneSample);

    FSOUND_SetBufferSize(80);
    if (!FSOUND_Init(44100, 2, FSOUND_INIT_GLOBALFOCUS)) {
        fprintf(stderr, "no audio output\n");
        return 1;
    }
    FSOUND_STREAM* stream = OpenBenchStream(path.c_str());
    if (!stream)
        return 1;
    // Spread over the stream, off the period grid.
    std::vector<unsigned> offsets;
    for (int i = 0; i < kPoints; ++i) {
        // One step is 44100 * 29.5 / 100 = 13009.5 samples and the added term stays below 511, so
        // offsets strictly rise: point 0 lies at 6504, point 1 at 19514 + 37 = 19551. Hit i can
        // then be paired with offset i if callbacks come in stream order and none is missed.
        unsigned offset = unsigned((i + 0.5) * (double(kRate) * (kSeconds - 0.5) / kPoints)) + unsigned(i * 37 % 511);
        offsets.push_back(offset);
        FSOUND_Stream_AddSyncPoint(stream, offset, "point");
    }
    FSOUND_Stream_SetSyncCallback(stream, OnSync, nullptr);

    // Taken before the play call, so any start-up delay counts in the distances.
    auto start = std::chrono::steady_clock::now();
    FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds + 1));
    int count = hitCount.load();

    std::vector<double> distances;
    for (int i = 0; i < count; ++i) {
        double nominal = double(offsets[size_t(i)]) / kRate;
        double actual = std::chrono::duration<double>(hits[size_t(i)].when - start).count();
        distances.push_back(std::fabs(actual - nominal) * 1000.0);
    }
    // Sorts a copy, since distances must stay in point order for the list printed below. With 100
    // hits the median is element 50, the upper of the middle two.
    std::vector<double> sorted = distances;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    double worst = sorted.empty() ? 0.0 : sorted.back();
    double cpuShare = 0.0;
    // A single hit spans no time to divide by; the share then stays 0.
    if (count >= 2) {
        double wall = std::chrono::duration<double>(hits[size_t(count - 1)].when - hits[0].when).count();
        cpuShare = (hits[size_t(count - 1)].cpu - hits[0].cpu) / wall * 100.0;
    }
    printf("driver: %s, period %d frames\n", FSOUND_GetDriverName(FSOUND_GetDriver()), FSOUND_GetPeriodFrames());
    printf("callbacks: %d of %d\n", count, kPoints);
    printf("distance from nominal time: median %.2f ms, max %.2f ms\n", median, worst);
    for (int i = 0; i < count; ++i)
        if (distances[size_t(i)] > 23.0)
            printf("  point %d at %.3f s: %.2f ms\n", i, double(offsets[size_t(i)]) / kRate, distances[size_t(i)]);
    printf("reporting thread CPU: %.2f %% of one core\n", cpuShare);
    FSOUND_Stream_Close(stream);
    FSOUND_Close();
    remove(path.c_str());
    // Missing callbacks fail the run, large distances do not.
    return count == kPoints ? 0 : 1;
}
