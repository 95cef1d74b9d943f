// RyMusicStream over the audio layer, each case in its own child process
// because Fatal ends the process; results come back through demo.log and a
// small result file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "audio/music_stream.h"
#include "platform/platform.h"
#include "ogg_fixture.h"
#include "support/test_support.h"

namespace {

const char* const kWait = "FMOD: Stream is openning... waiting 80ms\n";

void WriteResult(const std::string& text)
{
    FILE* f = fopen("result.txt", "w");
    if (f) {
        fputs(text.c_str(), f);
        fclose(f);
    }
}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

float LeftSixRightEight(int ch, long i, int rate)
{
    return (ch == 0 ? 0.6f : 0.8f) * float(std::sin(2.0 * M_PI * 441.0 * double(i) / rate));
}

float LeftThreeRightFour(int ch, long i, int rate)
{
    return 0.5f * LeftSixRightEight(ch, i, rate);
}

struct SlowOpen {
    std::vector<unsigned char> bytes;
    int delayMs;
};

// Opens "./data/melva.ogg" as a named pipe whose writer comes late.
void OpenSlowly(void* context)
{
    SlowOpen* slow = static_cast<SlowOpen*>(context);
    mkdir("data", 0700);
    mkfifo("data/melva.ogg", 0600);
    std::thread writer([slow]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(slow->delayMs));
        FILE* f = fopen("data/melva.ogg", "wb");
        if (f) {
            fwrite(slow->bytes.data(), 1, slow->bytes.size(), f);
            fclose(f);
        }
    });
    writer.detach();
    RyMusicStream music;
    LoadFailure failure = music.Open("./data/melva.ogg", FSOUND_OUTPUT_DSOUND);
    if (failure.Failed())
        Fatal(failure);
    WriteResult("state " + std::to_string(FSOUND_Stream_GetOpenState(music.stream)) + "\n");
}

} // namespace

TEST(MusicStream, OpenSetTimePlayAndReopen)
{
    std::string dir = MakeTempDir("play");
    mkdir((dir + "/data").c_str(), 0700);
    WriteOgg(dir + "/data/melva.ogg", 44100, 2, 44100 * 3);
    ChildResult result = RunInChild(dir, [](void*) {
        RyMusicStream music;
        music.Open("./data/melva.ogg", FSOUND_OUTPUT_DSOUND);
        music.SetTime(1.9f);
        int time = FSOUND_Stream_GetTime(music.stream);
        music.Play();
        FSOUND_STREAM* before = music.stream;
        // After Play, Open does nothing: no fatal for a missing file, no log.
        music.Open("./data/missing.ogg", FSOUND_OUTPUT_DSOUND);
        WriteResult("time " + std::to_string(time) + "\nsame " + std::to_string(before == music.stream) +
                    "\nplaying " + std::to_string(music.playing) + "\nchannel " + std::to_string(music.channel) +
                    "\n");
    }, nullptr);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    std::string log = ReadText(dir + "/demo.log");
    EXPECT_EQ(ReadText(dir + "/result.txt"), "time 1000\nsame 1\nplaying 1\nchannel 0\n");
    EXPECT_EQ(log.find("FMOD: Using "), 0u) << log;
    EXPECT_EQ(CountOf(log, "FMOD: Using "), 1) << log;
    EXPECT_EQ(CountOf(log, "FMOD: Unpausing...\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "Cant find"), 0) << log;
}

// The fatal message's second line says why: the open's own error, or what
// the decoder found wrong with the file.
TEST(MusicStream, MissingOrBadMusicIsFatalWithItsReason)
{
    char missing[256], directory[256];
    PlatformErrorText(ENOENT, missing, sizeof missing);
    PlatformErrorText(EISDIR, directory, sizeof directory);
    // The second page holds the comment and codebook headers.
    std::vector<unsigned char> headerless = EncodeOgg(44100, 2, 44100, ToneSample);
    WipePage(headerless, OggPages(headerless)[1]);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool create;
        std::string reason;
        bool folder = false;
    } cases[] = {
        {"missing", {}, false, missing},
        {"a folder", {}, false, directory, true},
        {"empty", {}, true, "not an Ogg Vorbis stream"},
        {"not ogg", std::vector<unsigned char>(5000, 'z'), true, "not an Ogg Vorbis stream"},
        {"codebooks wiped", headerless, true, "damaged Vorbis headers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = MakeTempDir("fatal");
        mkdir((dir + "/data").c_str(), 0700);
        if (c.create)
            WriteBytes(dir + "/data/melva.ogg", c.bytes);
        if (c.folder)
            mkdir((dir + "/data/melva.ogg").c_str(), 0700);
        ChildResult result = RunInChild(dir, [](void*) {
            RyMusicStream music;
            // The show ends on a failed Open as its start-up does.
            LoadFailure failure = music.Open("./data/melva.ogg", FSOUND_OUTPUT_DSOUND);
            if (failure.Failed())
                Fatal(failure);
            WriteResult("returned\n");
        }, nullptr);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, 1) << "a fatal error is a failure";
        EXPECT_FALSE(FileExists(dir + "/result.txt")) << "Open returned";
        std::string log = ReadText(dir + "/demo.log");
        // The last line of the log, whatever waiting lines came before.
        std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
        EXPECT_EQ(last, "Cant find ./data/melva.ogg!GetLastError: " + c.reason + "\n");
    }
}

// While the stream opens, one waiting line per 80 ms; then it is ready, or,
// when the late file turns out not to be music, the show stops there.
TEST(MusicStream, WaitLoopLogsEachStepAndCatchesLateFailure)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool fatal;
    } cases[] = {
        {"good", EncodeOgg(44100, 2, 44100, ToneSample), false},
        {"not ogg", std::vector<unsigned char>(5000, 'z'), true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = MakeTempDir("wait");
        SlowOpen slow{c.bytes, 500};
        ChildResult result = RunInChild(dir, OpenSlowly, &slow);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, c.fatal ? 1 : 0);
        std::string log = ReadText(dir + "/demo.log");
        int waits = CountOf(log, kWait);
        EXPECT_GE(waits, 3) << log;
        EXPECT_LE(waits, 500 / 80 + 3) << log;
        if (c.fatal) {
            EXPECT_FALSE(FileExists(dir + "/result.txt"));
            EXPECT_NE(log.find(std::string(kWait) +
                               "Cant find ./data/melva.ogg!GetLastError: not an Ogg Vorbis stream\n"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_EQ(ReadText(dir + "/result.txt"), "state 0\n");
            EXPECT_EQ(CountOf(log, "Cant find"), 0) << log;
        }
    }
}

TEST(MusicStream, GetLevelIsTheLengthOfTheLevelPair)
{
    struct Case {
        const char* what;
        SampleFunction sample;
        float want;
        float tolerance;
    } cases[] = {
        {"silence", SilentSample, 0.0f, 0.0f},
        {"left 0.6 right 0.8", LeftSixRightEight, 1.0f, 0.05f},
        // Here the sum of squares (0.25) and its root (0.5) differ.
        {"left 0.3 right 0.4", LeftThreeRightFour, 0.5f, 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = MakeTempDir("level");
        mkdir((dir + "/data").c_str(), 0700);
        WriteOgg(dir + "/data/melva.ogg", 44100, 2, 44100 * 2, c.sample);
        ChildResult result = RunInChild(dir, [](void*) {
            RyMusicStream music;
            music.Open("./data/melva.ogg", FSOUND_OUTPUT_DSOUND);
            music.SetTime(0.0f);
            float before = music.GetLevel();
            music.Play();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            char text[64];
            snprintf(text, sizeof text, "%.6f %.6f\n", double(before), double(music.GetLevel()));
            WriteResult(text);
        }, nullptr);
        ASSERT_TRUE(result.exited);
        float before = -1.0f, level = -1.0f;
        ASSERT_EQ(sscanf(ReadText(dir + "/result.txt").c_str(), "%f %f", &before, &level), 2);
        EXPECT_EQ(before, 0.0f);
        EXPECT_NEAR(level, c.want, c.tolerance);
    }
}
