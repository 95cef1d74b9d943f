// The fixed clock's music: sync points fire in the frame whose time first
// reaches them, on the calling thread, and the levels come from the frame's
// own block. No device, no window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "audio/frame_stepper.h"
#include "audio/fsound.h"
#include "ogg_fixture.h"
#include "support/test_support.h"

namespace {

struct Fired {
    std::string name;
    int64_t frame;
};

std::vector<Fired> fired;
int64_t currentFrame = 0;
std::thread::id mainThread;

signed char Record(FSOUND_STREAM*, void* name, int, void*)
{
    EXPECT_EQ(std::this_thread::get_id(), mainThread) << "fired off the calling thread";
    fired.push_back({static_cast<const char*>(name), currentFrame});
    return 1;
}

// A non-realtime output with one playing stream of the given file.
class Music {
public:
    explicit Music(const std::string& path)
    {
        FSOUND_SetNonRealtime(1);
        EXPECT_TRUE(FSOUND_Init(44100, 2, 0));
        EXPECT_STREQ(FSOUND_GetDriverName(FSOUND_GetDriver()), "nonrealtime");
        stream = FSOUND_Stream_Open(path.c_str(), FSOUND_LOOP_OFF, 0, 0);
        EXPECT_NE(stream, nullptr);
    }
    ~Music()
    {
        FSOUND_Stream_Close(stream);
        FSOUND_Close();
        FSOUND_SetNonRealtime(0);
    }
    int Play()
    {
        FSOUND_Stream_SetSyncCallback(stream, Record, nullptr);
        return FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, 0);
    }
    FSOUND_STREAM* stream = nullptr;
};

// First frame k with k / fps >= offset / rate.
int64_t ExpectedFrame(uint32_t offset, int rate, int fps)
{
    return (int64_t(offset) * fps + rate - 1) / rate;
}

TEST(FixedClock, SyncPointsFireInTheFrameThatFirstReachesThem)
{
    mainThread = std::this_thread::get_id();
    for (int rate : {44100, 48000}) {
        std::string path = WriteOgg(MakeTempDir("music") + "/tone.ogg", rate, 2, 3 * rate);
        for (int fps : {24, 30, 60}) {
            SCOPED_TRACE("rate " + std::to_string(rate) + ", fps " + std::to_string(fps));
            const uint32_t perFrame = uint32_t(rate / fps);
            // At a frame's exact time, just before and just after it, whole
            // seconds, and two points within one frame.
            const std::vector<uint32_t> offsets = {0,         1,          perFrame - 1, perFrame,
                                                   perFrame + 1, uint32_t(rate), uint32_t(rate) + 1,
                                                   uint32_t(2 * rate) + 5, uint32_t(2 * rate) + 6};
            Music music(path);
            for (size_t i = 0; i < offsets.size(); ++i)
                FSOUND_Stream_AddSyncPoint(music.stream, offsets[i], ("p" + std::to_string(i)).c_str());
            // Past the end of the music: never reached.
            FSOUND_Stream_AddSyncPoint(music.stream, uint32_t(10 * rate), "late");
            ASSERT_GE(music.Play(), 0);

            fired.clear();
            FrameStepper stepper(music.stream, fps);
            std::vector<float> audio;
            for (int64_t k = 0; k < 3 * fps; ++k) {
                currentFrame = k;
                stepper.BeginFrame(k, &audio);
                // A catch-up begins the start frame before the export draws
                // it: begun again, it gives the same samples and fires no
                // point twice (the counts below).
                if (k % 7 == 3) {
                    std::vector<float> again;
                    stepper.BeginFrame(k, &again);
                    EXPECT_EQ(again, audio) << "frame " << k;
                }
            }
            ASSERT_EQ(fired.size(), offsets.size());
            for (size_t i = 0; i < offsets.size(); ++i) {
                EXPECT_EQ(fired[i].name, "p" + std::to_string(i)) << "in stream order, once each";
                EXPECT_EQ(fired[i].frame, ExpectedFrame(offsets[i], rate, fps)) << "offset " << offsets[i];
            }
            // The two points within one frame reach the controller together,
            // which then handles the later one.
            EXPECT_EQ(fired[7].frame, fired[8].frame);
            EXPECT_EQ(stepper.Rendered(), uint64_t(3 * 44100)) << "the frames' audio adds up to the run";
        }
    }
}

// Left at 0.25 in the first second and 0.75 in the second; right at half.
float SteppedSample(int ch, long i, int rate)
{
    float amplitude = i < rate ? 0.25f : 0.75f;
    if (ch == 1)
        amplitude *= 0.5f;
    return amplitude * float(std::sin(2.0 * 3.14159265358979 * 440.0 * double(i) / rate));
}

TEST(FixedClock, LevelsComeFromTheFramesOwnBlock)
{
    mainThread = std::this_thread::get_id();
    std::string path = WriteOgg(MakeTempDir("music") + "/steps.ogg", 48000, 2, 2 * 48000, SteppedSample);
    Music music(path);
    int channel = music.Play();
    ASSERT_GE(channel, 0);
    const int fps = 30;
    FrameStepper stepper(music.stream, fps);
    std::vector<float> audio;
    for (int64_t k = 0; k < 2 * fps; ++k) {
        stepper.BeginFrame(k, &audio);
        float left = 0.0f, right = 0.0f;
        FSOUND_GetCurrentLevels(channel, &left, &right);
        float peakLeft = 0.0f, peakRight = 0.0f;
        for (size_t i = 0; i + 1 < audio.size(); i += 2) {
            peakLeft = std::max(peakLeft, std::fabs(audio[i]));
            peakRight = std::max(peakRight, std::fabs(audio[i + 1]));
        }
        SCOPED_TRACE("frame " + std::to_string(k));
        EXPECT_EQ(audio.size(), size_t(2 * 44100 / fps)) << "the frame's span at the output rate";
        EXPECT_NEAR(left, peakLeft, 1e-6);
        EXPECT_NEAR(right, peakRight, 1e-6);
        // Away from the step, the block's level is the music's at that time
        // (lossy coding moves peaks by a few percent).
        if (k >= 2 && k <= 27) {
            EXPECT_NEAR(left, 0.25f, 0.04f);
            EXPECT_NEAR(right, 0.125f, 0.03f);
        } else if (k >= 32) {
            EXPECT_NEAR(left, 0.75f, 0.06f);
            EXPECT_NEAR(right, 0.375f, 0.04f);
        }
    }
}

TEST(FixedClock, NothingHappensOnARealtimeOutput)
{
    // The device output plays by itself: rendering by hand does nothing.
    std::string path = WriteOgg(MakeTempDir("music") + "/tone.ogg", 44100, 2, 44100);
    FSOUND_SetNonRealtime(0);
    ASSERT_TRUE(FSOUND_Init(44100, 2, 0));
    float out[64];
    EXPECT_EQ(FSOUND_RenderNonRealtime(out, 32), 0);
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), FSOUND_LOOP_OFF, 0, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(FSOUND_Stream_FireSyncsBefore(stream, 44100), 0);
    FSOUND_Stream_Close(stream);
    FSOUND_Close();
}

} // namespace
