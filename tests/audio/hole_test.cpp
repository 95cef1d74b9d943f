// Music with a damaged page in its middle. The audio the page held is lost;
// what follows it must keep its place in the stream, both when the export
// renders the music frame by frame and when the layer plays it in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/frame_stepper.h"
#include "audio/fsound.h"
#include "ogg_fixture.h"
#include "support/test_support.h"

namespace {

const int kRate = 44100;
const long kLength = 3 * kRate;
// Loud, then silent from 1.5 s to 2.0 s, then loud again: where the sound
// comes back marks one known place in the stream.
const double kQuietFrom = 1.5;
const double kReturn = 2.0;
// How far the return may move.
const double kTolerance = 0.050;

float Marked(int ch, long i, int rate)
{
    double t = double(i) / rate;
    return t >= kQuietFrom && t < kReturn ? 0.0f : NoisyToneSample(ch, i, rate);
}

struct Files {
    std::string intact;
    std::string damaged;
    double from = 0.0; // where the wiped page's music began, in seconds
    double lost = 0.0; // and how long it lasted
};

// The same music twice, the second with garbage over a page well before
// the quiet part.
Files MakeFiles(const std::string& dir)
{
    Files files;
    std::vector<unsigned char> bytes = EncodeOgg(kRate, 2, kLength, Marked);
    files.intact = dir + "/intact.ogg";
    WriteBytes(files.intact, bytes);
    std::vector<OggPage> pages = OggPages(bytes);
    long long before = 0;
    for (const OggPage& page : pages) {
        if (page.granule <= 0)
            continue;
        if (before >= kRate * 3 / 10 && page.granule <= kRate * 14 / 10) {
            files.from = double(before) / kRate;
            files.lost = double(page.granule - before) / kRate;
            WipePage(bytes, page);
            break;
        }
        before = page.granule;
    }
    files.damaged = dir + "/damaged.ogg";
    WriteBytes(files.damaged, bytes);
    return files;
}

// Where the sound first comes back after at least 0.3 s of quiet, in
// seconds; -1 when it never does.
double SoundReturns(const std::vector<float>& stereo)
{
    const float loud = 0.2f;
    long quiet = 0;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        float peak = std::max(std::fabs(stereo[i]), std::fabs(stereo[i + 1]));
        if (peak > loud && quiet >= kRate * 3 / 10)
            return double(i / 2) / kRate;
        quiet = peak <= loud ? quiet + 1 : 0;
    }
    return -1.0;
}

// The export's way: a non-realtime output stepped frame by frame.
std::vector<float> Export(const std::string& path)
{
    const int fps = 30;
    FSOUND_SetNonRealtime(1);
    EXPECT_TRUE(FSOUND_Init(kRate, 2, 0));
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), FSOUND_LOOP_OFF, 0, 0);
    EXPECT_NE(stream, nullptr);
    std::vector<float> all;
    if (stream) {
        EXPECT_GE(FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0), 0);
        FrameStepper stepper(stream, fps);
        std::vector<float> frame;
        for (int64_t k = 0; k < int64_t(kLength) * fps / kRate + fps / 2; ++k) {
            stepper.BeginFrame(k, &frame);
            all.insert(all.end(), frame.begin(), frame.end());
        }
        FSOUND_Stream_Close(stream);
    }
    FSOUND_Close();
    FSOUND_SetNonRealtime(0);
    return all;
}

// The layer's way: played on the silent real-time output while the levels
// and the heard position are watched. Returns the heard position, in
// seconds, at which the level first rises again after the quiet part.
double PlayAndWatch(const std::string& path)
{
    FSOUND_SetBufferSize(80);
    if (!FSOUND_Init(kRate, 2, FSOUND_INIT_GLOBALFOCUS))
        return -2.0;
    const unsigned mode = FSOUND_NONBLOCKING | FSOUND_MPEGACCURATE | FSOUND_LOOP_OFF;
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), mode, 0, 0);
    for (int i = 0; i < 2000 && FSOUND_Stream_GetOpenState(stream) == FSOUND_OPENSTATE_OPENING; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    double returned = -1.0;
    int channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0);
    if (channel >= 0) {
        bool quietSeen = false;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (returned < 0.0 && std::chrono::steady_clock::now() < until) {
            float left = 0.0f, right = 0.0f;
            FSOUND_GetCurrentLevels(channel, &left, &right);
            // Read after the level: the block that gave it was heard by then.
            double heard = double(FSOUND_Stream_GetPosition(stream)) / kRate;
            float level = std::max(left, right);
            if (heard > kQuietFrom && heard < kReturn - 0.05 && level < 0.02f)
                quietSeen = true;
            if (quietSeen && level > 0.2f)
                returned = heard;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    FSOUND_Stream_Close(stream);
    FSOUND_Close();
    return returned;
}

class MusicHole : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The silent output that keeps real time, whatever the machine has.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        files = new Files(MakeFiles(MakeTempDir("hole")));
    }
    static void TearDownTestSuite()
    {
        delete files;
        files = nullptr;
    }
    void SetUp() override
    {
        // Only a page long enough to show a shift beyond the tolerance says
        // anything.
        ASSERT_GT(files->lost, 4 * kTolerance);
    }
    static Files* files;
};

Files* MusicHole::files = nullptr;

TEST_F(MusicHole, ExportKeepsWhatFollowsTheHoleInPlace)
{
    std::vector<float> intact = Export(files->intact);
    std::vector<float> damaged = Export(files->damaged);
    double expected = SoundReturns(intact);
    ASSERT_NEAR(expected, kReturn, 0.03) << "the intact file";
    double got = SoundReturns(damaged);
    EXPECT_NEAR(got, expected, kTolerance) << "the page held " << files->lost << " s";

    // The music before the hole is untouched, the hole itself is silence.
    size_t hole = size_t((files->from - 0.05) * kRate) * 2;
    for (size_t i = 0; i < hole; ++i)
        ASSERT_EQ(damaged[i], intact[i]) << "sample " << i / 2;
    size_t middle = size_t((files->from + files->lost / 2) * kRate) * 2;
    for (size_t i = middle - kRate / 50; i < middle + kRate / 50; ++i)
        ASSERT_EQ(damaged[i], 0.0f) << "sample " << i / 2;
}

TEST_F(MusicHole, RealTimePlaybackKeepsWhatFollowsTheHoleInPlace)
{
    double expected = SoundReturns(Export(files->intact));
    double got = PlayAndWatch(files->damaged);
    ASSERT_GE(got, 0.0) << "the sound never came back";
    // The level is the peak of the last block played and the heard position
    // is read after it, so the position may run a few blocks past the
    // return when the output's thread is late; it cannot run before it by
    // more than a block.
    EXPECT_GE(got, expected - kTolerance) << "plays early by the page's " << files->lost << " s";
    EXPECT_LE(got, expected + kTolerance + 0.1);
}

} // namespace
