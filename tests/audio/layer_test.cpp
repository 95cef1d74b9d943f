// The audio layer on the output this machine has (the silent fallback when
// there is no sound card): open states, sync points and levels while playing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/fsound.h"
#include "ogg_fixture.h"
#include "support/test_support.h"

namespace {

const unsigned kMode = FSOUND_NONBLOCKING | FSOUND_MPEGACCURATE | FSOUND_LOOP_OFF;

struct Fired {
    std::string name;
    unsigned position;
    std::thread::id thread;
};

struct Recorder {
    std::mutex lock;
    std::vector<Fired> fired;
};

signed char Record(FSOUND_STREAM* stream, void* name, int, void* userdata)
{
    Recorder* r = static_cast<Recorder*>(userdata);
    std::lock_guard<std::mutex> hold(r->lock);
    r->fired.push_back({static_cast<const char*>(name), FSOUND_Stream_GetPosition(stream),
                        std::this_thread::get_id()});
    return 1;
}

int WaitOpen(FSOUND_STREAM* stream, std::vector<int>* seen = nullptr)
{
    int state = FSOUND_Stream_GetOpenState(stream);
    for (int i = 0; i < 2000 && state == FSOUND_OPENSTATE_OPENING; ++i) {
        if (seen && (seen->empty() || seen->back() != state))
            seen->push_back(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state = FSOUND_Stream_GetOpenState(stream);
    }
    if (seen)
        seen->push_back(state);
    return state;
}

// A named pipe whose writer shows up late: the open cannot finish before.
std::thread SlowWriter(const std::string& path, std::vector<unsigned char> bytes, int delayMs)
{
    mkfifo(path.c_str(), 0600);
    return std::thread([path, bytes, delayMs]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        FILE* f = fopen(path.c_str(), "wb");
        if (f) {
            if (!bytes.empty())
                fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
    });
}

float LeftSixRightEight(int ch, long i, int rate)
{
    return (ch == 0 ? 0.6f : 0.8f) * float(std::sin(2.0 * M_PI * 441.0 * double(i) / rate));
}

class AudioLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSOUND_SetBufferSize(80);
        ASSERT_TRUE(FSOUND_Init(44100, 2, FSOUND_INIT_GLOBALFOCUS));
    }
    void TearDown() override { FSOUND_Close(); }
};

} // namespace

TEST_F(AudioLayer, ReportsTheDriverAndASmallPeriod)
{
    EXPECT_STRNE(FSOUND_GetDriverName(FSOUND_GetDriver()), "");
    EXPECT_EQ(FSOUND_GetOutputRate(), 44100);
    EXPECT_GT(FSOUND_GetPeriodFrames(), 0);
    EXPECT_LE(FSOUND_GetPeriodFrames(), 1024);
}

TEST(AudioLayerFallback, UnknownDriverFallsBackToDummy)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_TRUE(FSOUND_Init(44100, 2, FSOUND_INIT_GLOBALFOCUS));
    EXPECT_STREQ(FSOUND_GetDriverName(FSOUND_GetDriver()), "dummy");
    FSOUND_Close();
    unsetenv("SDL_AUDIODRIVER");
}

TEST_F(AudioLayer, OpenStatesGoFromOpeningToReadyOrFailed)
{
    std::string dir = MakeTempDir("states");
    std::vector<unsigned char> good = EncodeOgg(44100, 2, 22050, ToneSample);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        int want;
    } cases[] = {
        {"good", good, FSOUND_OPENSTATE_READY},
        {"text", std::vector<unsigned char>(3000, 'x'), FSOUND_OPENSTATE_FAILED},
        {"empty", {}, FSOUND_OPENSTATE_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir + "/" + c.what + ".ogg";
        std::thread writer = SlowWriter(path, c.bytes, 250);
        FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), kMode, 0, 0);
        ASSERT_NE(stream, nullptr);
        std::vector<int> seen;
        WaitOpen(stream, &seen);
        writer.join();
        EXPECT_EQ(seen, (std::vector<int>{FSOUND_OPENSTATE_OPENING, c.want}));
        FSOUND_Stream_Close(stream);
    }
    FSOUND_STREAM* missing = FSOUND_Stream_Open((dir + "/missing.ogg").c_str(), kMode, 0, 0);
    EXPECT_EQ(WaitOpen(missing), FSOUND_OPENSTATE_FAILED);
    EXPECT_EQ(FSOUND_Stream_PlayEx(FSOUND_FREE, missing, nullptr, 0), -1);
    FSOUND_Stream_Close(missing);
}

TEST_F(AudioLayer, SetTimeSeeksToTheMillisecond)
{
    std::string dir = MakeTempDir("settime");
    std::string path = WriteOgg(dir + "/music.ogg", 48000, 2, 48000 * 3);
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), kMode, 0, 0);
    ASSERT_EQ(WaitOpen(stream), FSOUND_OPENSTATE_READY);
    ASSERT_TRUE(FSOUND_Stream_SetTime(stream, 1250));
    EXPECT_EQ(FSOUND_Stream_GetTime(stream), 1250);
    EXPECT_EQ(FSOUND_Stream_GetPosition(stream), 60000u);
    FSOUND_Stream_Close(stream);
}

// Every point fires once, in order, on the audio thread, and only once the
// device has played its sample; points past the end never fire.
TEST_F(AudioLayer, SyncPointsFireWhenHeard)
{
    for (int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        std::string dir = MakeTempDir("play");
        const long length = rate * 3 / 2;
        std::string path = WriteOgg(dir + "/music.ogg", rate, 2, length);
        FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), kMode, 0, 0);
        ASSERT_EQ(WaitOpen(stream), FSOUND_OPENSTATE_READY);
        ASSERT_TRUE(FSOUND_Stream_SetTime(stream, 0));
        struct Point {
            unsigned offset;
            const char* name;
        } points[] = {
            {unsigned(rate / 10), "a"}, {unsigned(rate * 3 / 10), "b1"}, {unsigned(rate * 3 / 10), "b2"},
            {unsigned(rate * 9 / 10), "c"}, {unsigned(length + 100), "past-end"},
        };
        for (const Point& p : points)
            FSOUND_Stream_AddSyncPoint(stream, p.offset, p.name);
        Recorder recorder;
        FSOUND_Stream_SetSyncCallback(stream, Record, &recorder);

        int channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0);
        ASSERT_GE(channel, 0);
        // Until the end of the stream and a little more.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500 + 400));
        FSOUND_Stream_Close(stream);

        std::lock_guard<std::mutex> hold(recorder.lock);
        ASSERT_EQ(recorder.fired.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(recorder.fired[i].name, points[i].name);
            EXPECT_GT(recorder.fired[i].position, points[i].offset) << points[i].name;
            EXPECT_NE(recorder.fired[i].thread, std::this_thread::get_id());
        }
    }
}

TEST_F(AudioLayer, LevelsFollowTheChannelPlayed)
{
    std::string dir = MakeTempDir("levels");
    struct Case {
        const char* what;
        SampleFunction sample;
        float left, right;
    } cases[] = {
        {"silence", SilentSample, 0.0f, 0.0f},
        {"left 0.6 right 0.8", LeftSixRightEight, 0.6f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = WriteOgg(dir + "/" + c.what + ".ogg", 44100, 2, 44100 * 2, c.sample);
        FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), kMode, 0, 0);
        ASSERT_EQ(WaitOpen(stream), FSOUND_OPENSTATE_READY);
        int channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0);
        ASSERT_GE(channel, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        float left = -1.0f, right = -1.0f;
        EXPECT_TRUE(FSOUND_GetCurrentLevels(channel, &left, &right));
        EXPECT_NEAR(left, c.left, 0.04f);
        EXPECT_NEAR(right, c.right, 0.04f);
        FSOUND_Stream_Close(stream);
    }
}

// An output said to be heard later (--audio-offset) holds the reports back
// by that much: each comes no sooner than its sample's time after play plus
// the delay, and not much later.
TEST(AudioLayerDelay, ReportsWaitForTheDelayedListener)
{
    struct Case {
        int delayMs;
    } cases[] = {{0}, {150}};
    std::string dir = MakeTempDir("delay");
    std::string path = WriteOgg(dir + "/music.ogg", 44100, 2, 44100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delayMs);
        FSOUND_SetOutputDelay(c.delayMs);
        ASSERT_TRUE(FSOUND_Init(44100, 2, FSOUND_INIT_GLOBALFOCUS));
        if (strcmp(FSOUND_GetDriverName(FSOUND_GetDriver()), "dummy") != 0) {
            FSOUND_Close();
            FSOUND_SetOutputDelay(0);
            GTEST_SKIP() << "needs the silent output, whose latency is known to be 0";
        }
        EXPECT_EQ(FSOUND_GetLatencyMs(), c.delayMs);
        FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), kMode, 0, 0);
        ASSERT_EQ(WaitOpen(stream), FSOUND_OPENSTATE_READY);
        FSOUND_Stream_AddSyncPoint(stream, 44100 / 5, "at 0.2 s");
        Recorder recorder;
        FSOUND_Stream_SetSyncCallback(stream, Record, &recorder);
        auto played = std::chrono::steady_clock::now();
        FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0);
        double firedAfter = -1.0;
        auto since = [played]() { return std::chrono::duration<double>(std::chrono::steady_clock::now() - played).count(); };
        while (firedAfter < 0.0 && since() < 3.0) {
            {
                std::lock_guard<std::mutex> hold(recorder.lock);
                if (!recorder.fired.empty())
                    firedAfter = since();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FSOUND_Stream_Close(stream);
        FSOUND_Close();
        FSOUND_SetOutputDelay(0);
        ASSERT_GE(firedAfter, 0.0) << "never reported";
        EXPECT_GE(firedAfter, 0.2 + c.delayMs / 1000.0 - 0.002);
        // A busy machine may be late; it is never a whole delay late.
        EXPECT_LT(firedAfter, 0.2 + c.delayMs / 1000.0 + 0.1);
    }
}

// A seek while a point's report is on its way to the listener drops the
// report: the point is heard again only when the music reaches it again,
// not at the old report's time, which would make every later cut one point
// early. A delayed listener (1 s) keeps the report on its way long enough
// to seek under it.
TEST(AudioLayerDelay, ASeekDropsTheReportOnItsWay)
{
    const int kDelayMs = 1000;
    const unsigned kPoint = 44100 / 2;
    std::string path = WriteOgg(MakeTempDir("seek") + "/music.ogg", 44100, 2, 44100);
    FSOUND_SetOutputDelay(kDelayMs);
    ASSERT_TRUE(FSOUND_Init(44100, 2, FSOUND_INIT_GLOBALFOCUS));
    if (strcmp(FSOUND_GetDriverName(FSOUND_GetDriver()), "dummy") != 0) {
        FSOUND_Close();
        FSOUND_SetOutputDelay(0);
        GTEST_SKIP() << "needs the silent output, whose latency is the delay alone";
    }
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), kMode, 0, 0);
    ASSERT_EQ(WaitOpen(stream), FSOUND_OPENSTATE_READY);
    FSOUND_Stream_AddSyncPoint(stream, kPoint, "at 0.5 s");
    Recorder recorder;
    FSOUND_Stream_SetSyncCallback(stream, Record, &recorder);
    // 20 ms before the point: it is mixed at once and heard a second later.
    ASSERT_TRUE(FSOUND_Stream_SetTime(stream, 480));
    using Clock = std::chrono::steady_clock;
    FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // (Not under the recorder's lock: a report being delivered holds the
    // layer's lock while it waits for the recorder's.)
    ASSERT_TRUE(FSOUND_Stream_SetTime(stream, 0));
    const Clock::time_point seek = Clock::now();
    size_t before;
    {
        std::lock_guard<std::mutex> hold(recorder.lock);
        before = recorder.fired.size();
    }
    auto since = [seek]() { return std::chrono::duration<double>(Clock::now() - seek).count(); };
    // Heard again 0.5 s of music and the delay after the seek.
    const double again = kPoint / 44100.0 + kDelayMs / 1000.0;
    std::vector<std::pair<double, unsigned>> after; // seconds after the seek, heard position
    while (since() < again + 0.3 || (after.empty() && since() < 10.0)) {
        {
            std::lock_guard<std::mutex> hold(recorder.lock);
            for (size_t i = before + after.size(); i < recorder.fired.size(); ++i)
                after.push_back({since(), recorder.fired[i].position});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FSOUND_Stream_Close(stream);
    FSOUND_Close();
    FSOUND_SetOutputDelay(0);
    if (before > 0)
        GTEST_SKIP() << "the machine was too slow: the point was heard before the seek";
    ASSERT_EQ(after.size(), 1u) << "first after " << (after.empty() ? -1.0 : after[0].first) << " s at "
                                << (after.empty() ? 0u : after[0].second);
    // The silent output hears a block from the start of its period, up to
    // one period (512 frames) before the seek; the old report would come
    // 0.6 s sooner.
    EXPECT_GE(after[0].first, again - 0.02);
    EXPECT_GE(after[0].second, kPoint);
}

// A timeline read again clears the stream's points before adding its own:
// a point added before the clear never fires, though playback passes it.
TEST(AudioLayerNonRealtime, ClearedSyncPointsNeverFire)
{
    struct Output {
        Output()
        {
            FSOUND_SetNonRealtime(1);
            ready = FSOUND_Init(44100, 2, 0);
        }
        ~Output()
        {
            FSOUND_Close();
            FSOUND_SetNonRealtime(0);
        }
        bool ready;
    } output;
    ASSERT_TRUE(output.ready);
    std::string path = WriteOgg(MakeTempDir("clear") + "/music.ogg", 44100, 2, 44100);
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), FSOUND_LOOP_OFF, 0, 0);
    ASSERT_NE(stream, nullptr);
    Recorder recorder;
    FSOUND_Stream_SetSyncCallback(stream, Record, &recorder);
    FSOUND_Stream_AddSyncPoint(stream, 1000, "old");
    EXPECT_TRUE(FSOUND_Stream_ClearSyncPoints(stream));
    FSOUND_Stream_AddSyncPoint(stream, 2000, "new");
    ASSERT_GE(FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0), 0);

    // Past frame 3000 in blocks of 500, each block's points fired after it.
    std::vector<float> block(2 * 500);
    for (unsigned rendered = 0; rendered < 3500;) {
        ASSERT_EQ(FSOUND_RenderNonRealtime(block.data(), 500), 500);
        rendered += 500;
        FSOUND_Stream_FireSyncsBefore(stream, rendered);
    }
    FSOUND_Stream_Close(stream);
    std::vector<std::string> names;
    for (const Fired& f : recorder.fired)
        names.push_back(f.name);
    EXPECT_EQ(names, std::vector<std::string>{"new"});
}
