// Plays a click track through the audio layer with a sync point on each
// click and tells how far each report came from the moment its click was
// heard (median and largest, in ms).
//
//   heard_sync_bench pulse   the default output (a PulseAudio server must be
//                            running); what is heard is recorded from the
//                            null sink "out" with parec, in this process,
//                            so reports and recording share one clock
//   heard_sync_bench dummy   SDL's silent output: a click counts as heard at
//                            its nominal time after play
//
// Exit 0 when every click was reported (and, with pulse, found in the
// recording); with --check, also when the median is under 10 ms and the
// largest under 25 ms.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "audio/fsound.h"
#include "bench_support.h"
#include "ogg_fixture.h"

namespace {

typedef std::chrono::steady_clock Clock;

const int kRate = 44100;
const int kClicks = 24;
const double kFirstClick = 1.0;    // seconds into the track
const double kClickSpacing = 0.37; // off any period grid
const double kClickLength = 0.004;

double ClickTime(int i)
{
    return kFirstClick + kClickSpacing * i;
}

// A 2 kHz burst at 0.9 on both sides at each click; silence between.
float ClickSample(int, long i, int rate)
{
    for (int k = 0; k < kClicks; ++k) {
        long start = long(std::lround(ClickTime(k) * rate));
        if (i >= start && i < start + long(kClickLength * rate))
            return 0.9f * float(std::sin(2.0 * M_PI * 2000.0 * double(i - start) / rate + M_PI / 2));
    }
    return 0.0f;
}

std::vector<Clock::time_point> reports;
std::mutex reportLock;

signed char OnSync(FSOUND_STREAM*, void*, int, void*)
{
    std::lock_guard<std::mutex> hold(reportLock);
    reports.push_back(Clock::now());
    return 1;
}

// The null sink's monitor, read as it arrives: each read's arrival time
// bounds when its last frame was played.
struct Recording {
    FILE* pipe = nullptr;
    std::thread reader;
    std::atomic<bool> stop{false};
    std::vector<float> samples; // interleaved stereo
    // For each read: frames recorded by its end, and when it arrived.
    std::vector<std::pair<uint64_t, Clock::time_point>> arrivals;

    bool Start()
    {
        // At the raised priority a test's sound server offers, if any.
        pipe = popen("exec ${PULSE_SESSION_RAISE:-} parec -d out.monitor --raw --format=float32le --rate=44100 "
                     "--channels=2 --latency-msec=2 2> /dev/null",
                     "r");
        if (!pipe)
            return false;
        reader = std::thread([this]() {
            // Each read's arrival time is the measure: where the test's
            // session raised its recorder, this reader goes with it.
            const char* raise = getenv("PULSE_SESSION_RAISE");
            if (raise && *raise) {
                sched_param param{};
                param.sched_priority = 5;
                pthread_setschedparam(pthread_self(), SCHED_RR, &param);
            }
            std::vector<float> chunk(2 * 256);
            std::vector<unsigned char> carry; // a partial frame carried over
            while (!stop.load()) {
                size_t got = fread(chunk.data(), 1, chunk.size() * sizeof(float), pipe);
                if (got == 0)
                    break;
                Clock::time_point now = Clock::now();
                const unsigned char* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
                carry.insert(carry.end(), bytes, bytes + got);
                size_t whole = carry.size() / (2 * sizeof(float)) * (2 * sizeof(float));
                size_t before = samples.size();
                samples.resize(before + whole / sizeof(float));
                memcpy(samples.data() + before, carry.data(), whole);
                carry.erase(carry.begin(), carry.begin() + std::ptrdiff_t(whole));
                arrivals.push_back({samples.size() / 2, now});
            }
        });
        return true;
    }

    void Stop()
    {
        stop.store(true);
        if (pipe)
            pclose(pipe); // parec ends; the reader sees the end
        if (reader.joinable())
            reader.join();
    }

    // When frame `frame` was played. The monitor runs at the rate, so every
    // read bounds it: its last frame was played before it arrived. The read
    // that came quickest gives the tightest bound. Only the reads within a
    // quarter second of the frame are taken while there are any: a recorder
    // that fell behind on a busy machine loses frames, and every read past
    // the loss would misplace the frame by that much.
    Clock::time_point PlayedAt(uint64_t frame) const
    {
        const double soon = 0.25;
        Clock::time_point best = Clock::time_point::max(), bestSoon = best;
        for (const auto& a : arrivals) {
            double before = (double(a.first) - double(frame)) / kRate;
            auto at = a.second - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(before));
            best = std::min(best, at);
            if (std::fabs(before) <= soon)
                bestSoon = std::min(bestSoon, at);
        }
        return bestSoon != Clock::time_point::max() ? bestSoon : best;
    }
};

// Frames where a click begins: a sample above half scale after at least
// 0.1 s below it.
std::vector<uint64_t> FindClicks(const std::vector<float>& samples)
{
    std::vector<uint64_t> found;
    uint64_t quietSince = 0;
    bool quiet = true;
    for (uint64_t f = 0; f < samples.size() / 2; ++f) {
        float v = std::max(std::fabs(samples[2 * f]), std::fabs(samples[2 * f + 1]));
        if (v > 0.45f) {
            if (quiet && f - quietSince > uint64_t(0.1 * kRate))
                found.push_back(f);
            quiet = false;
            quietSince = f;
        } else if (!quiet && f - quietSince > uint64_t(0.01 * kRate)) {
            quiet = true;
        }
    }
    return found;
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || (strcmp(argv[1], "pulse") && strcmp(argv[1], "dummy"))) {
        fprintf(stderr, "usage: heard_sync_bench pulse|dummy [--check]\n");
        return 2;
    }
    const bool pulse = !strcmp(argv[1], "pulse");
    const bool check = argc > 2 && !strcmp(argv[2], "--check");
    setenv("SDL_AUDIODRIVER", pulse ? "pulseaudio" : "dummy", 1);

    char path[] = "/tmp/vorlix_heard_sync_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return 1;
    close(fd);
    const long length = long((ClickTime(kClicks - 1) + 1.0) * kRate);
    WriteOgg(path, kRate, 2, length, ClickSample);

    FSOUND_SetBufferSize(80);
    if (!FSOUND_Init(kRate, 2, FSOUND_INIT_GLOBALFOCUS)) {
        fprintf(stderr, "no audio output\n");
        return 1;
    }
    const std::string driver = FSOUND_GetDriverName(FSOUND_GetDriver());
    if (pulse && driver != "pulseaudio") {
        fprintf(stderr, "the output is %s, not pulseaudio\n", driver.c_str());
        return 1;
    }
    FSOUND_STREAM* stream = OpenBenchStream(path);
    if (!stream)
        return 1;
    for (int i = 0; i < kClicks; ++i)
        FSOUND_Stream_AddSyncPoint(stream, unsigned(std::lround(ClickTime(i) * kRate)), "click");
    FSOUND_Stream_SetSyncCallback(stream, OnSync, nullptr);

    Recording recording;
    if (pulse && !recording.Start()) {
        fprintf(stderr, "parec did not start\n");
        return 1;
    }
    // The recorder settles before the music starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Clock::time_point played = Clock::now();
    FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0);
    // Until every click was reported and heard, within a generous limit.
    const double limit = double(length) / kRate + 30.0;
    while (Ms(Clock::now() - played) < limit * 1000.0) {
        size_t count;
        {
            std::lock_guard<std::mutex> hold(reportLock);
            count = reports.size();
        }
        if (count >= size_t(kClicks) && Ms(Clock::now() - played) > (ClickTime(kClicks - 1) + 0.5) * 1000.0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const int period = FSOUND_GetPeriodFrames();
    const int latency = FSOUND_GetLatencyMs();
    FSOUND_Stream_Close(stream);
    FSOUND_Close();
    if (pulse)
        recording.Stop();
    remove(path);

    std::vector<double> distances; // report minus heard, ms
    if (pulse) {
        std::vector<uint64_t> clicks = FindClicks(recording.samples);
        if (clicks.size() != size_t(kClicks)) {
            fprintf(stderr, "found %zu clicks in the recording, not %d\n", clicks.size(), kClicks);
            return 1;
        }
        for (size_t i = 0; i < reports.size() && i < clicks.size(); ++i)
            distances.push_back(Ms(reports[i] - recording.PlayedAt(clicks[i])));
    } else {
        for (size_t i = 0; i < reports.size() && i < size_t(kClicks); ++i)
            distances.push_back(Ms(reports[i] - played) - ClickTime(int(i)) * 1000.0);
    }
    std::vector<double> sizes;
    for (double d : distances)
        sizes.push_back(std::fabs(d));
    std::sort(sizes.begin(), sizes.end());
    double median = sizes.empty() ? 0.0 : sizes[sizes.size() / 2];
    double worst = sizes.empty() ? 0.0 : sizes.back();
    double mean = 0.0;
    for (double d : distances)
        mean += d / double(distances.size());

    printf("output: %s, device period %d frames, estimated latency %d ms\n", driver.c_str(), period, latency);
    printf("reports: %zu of %d clicks\n", reports.size(), kClicks);
    printf("report minus heard: median %.1f ms, largest %.1f ms (mean %+.1f ms)\n", median, worst, mean);
    for (size_t i = 0; i < distances.size(); ++i)
        printf("  click %2zu at %.2f s: %+.1f ms\n", i, ClickTime(int(i)), distances[i]);
    if (reports.size() != size_t(kClicks))
        return 1;
    if (check && (median >= 10.0 || worst >= 25.0)) {
        fprintf(stderr, "sync reports not where the clicks are heard: median %.1f ms, largest %.1f ms\n", median,
                worst);
        return 1;
    }
    return 0;
}
