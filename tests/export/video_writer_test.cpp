// The export's video writer, read back with ffprobe and ffmpeg. No GL.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/video_writer.h"
#include "media_probe.h"
#include "support/test_support.h"

namespace {

const double kPi = 3.14159265358979;

// Fills one frame: bottom row first, BGR, rows stride bytes apart.
using Painter = std::function<void(int frame, int width, int height, int stride, unsigned char* bgr)>;

struct Clip {
    int width = 64;
    int height = 36;
    int fps = 30;
    int frames = 60;
    int rate = 44100;
    int channels = 2;
    int padding = 0;          // extra bytes at the end of each row
    bool bottomUp = true;
    Painter paint;
    // Sample value of channel c at sample i; a 440 Hz tone by default.
    std::function<float(long i, int c)> sound;
};

// Frame k is one flat colour that encodes k.
void PaintIndex(int frame, int width, int height, int stride, unsigned char* bgr)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = bgr + size_t(y) * stride + size_t(x) * 3;
            p[0] = (unsigned char)(16 + 3 * frame);
            p[1] = (unsigned char)(200 - 2 * frame);
            p[2] = (unsigned char)(frame % 2 ? 180 : 60);
        }
}

float Tone(long i, int c, int rate)
{
    return float(0.5 * std::sin(2.0 * kPi * (440.0 + 110.0 * c) * double(i) / rate));
}

// Writes the clip with one reused frame buffer (so a writer that kept the
// caller's pointer instead of copying would show it) and one video frame's
// worth of audio per frame.
bool WriteClip(const std::string& path, const Clip& clip, std::string* error,
               VideoWriter* writer = nullptr)
{
    VideoWriter own;
    VideoWriter& w = writer ? *writer : own;
    if (!w.Open(path.c_str(), clip.width, clip.height, clip.fps, clip.rate, clip.channels, error))
        return false;
    int stride = clip.width * 3 + clip.padding;
    std::vector<unsigned char> frame(size_t(stride) * clip.height, 0xEE);
    long sent = 0;
    for (int k = 0; k < clip.frames; ++k) {
        if (clip.channels > 0) {
            long until = long((k + 1) * int64_t(clip.rate) / clip.fps);
            std::vector<float> sound;
            for (long i = sent; i < until; ++i)
                for (int c = 0; c < clip.channels; ++c)
                    sound.push_back(clip.sound ? clip.sound(i, c) : Tone(i, c, clip.rate));
            if (!w.AddAudio(sound.data(), int(until - sent)))
                break;
            sent = until;
        }
        (clip.paint ? clip.paint : Painter(PaintIndex))(k, clip.width, clip.height, stride, frame.data());
        if (!w.AddFrame(frame.data(), stride, clip.bottomUp))
            break;
    }
    return w.Finish(error);
}

// The temporary file sits in the final name's folder (so the rename stays
// within one file system) and its name does not grow with the final name:
// the longest name a folder takes works.
TEST(VideoWriter, TemporaryFileSitsBesideAnyFinalName)
{
    std::string dir = MakeTempDir("beside");
    Shell("mkdir '" + dir + "/sub'");
    const std::string longest = std::string(251, 'n') + ".mp4"; // NAME_MAX
    struct Case {
        std::string folder, name;
    } cases[] = {{dir, "out.mp4"}, {dir + "/sub", "show.mp4"}, {dir, longest}, {dir + "/sub", longest}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + "/" + c.name.substr(0, 20));
        std::string path = c.folder + "/" + c.name;
        VideoWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(path.c_str(), 64, 36, 30, 44100, 0, &error)) << error;
        std::string partial = writer.PartialPath();
        ASSERT_EQ(partial.substr(0, c.folder.size() + 1), c.folder + "/");
        std::string name = partial.substr(c.folder.size() + 1);
        EXPECT_EQ(name.find('/'), std::string::npos) << partial;
        EXPECT_EQ(name[0], '.') << "hidden while it is written";
        EXPECT_TRUE(FileExists(partial));
        std::vector<unsigned char> frame(64 * 36 * 3, 90);
        ASSERT_TRUE(writer.AddFrame(frame.data(), 64 * 3, true));
        ASSERT_TRUE(writer.Finish(&error)) << error;
        EXPECT_FALSE(FileExists(partial));
        EXPECT_EQ(Probe(path).size(), 1u);
        Shell("rm '" + path + "'");
    }
    EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"sub"});
    EXPECT_TRUE(ListFolder(dir + "/sub").empty());
}

// Frame count, codecs, sizes, exact frame times and the sound's length,
// for the rates and channel counts the music may have.
TEST(VideoWriter, StreamsHaveTheGivenFramesAndSoundLength)
{
    struct Case {
        int fps, frames, rate, channels;
    };
    const Case cases[] = {{30, 60, 44100, 2}, {24, 50, 48000, 1}, {60, 90, 48000, 2}};
    std::string dir = MakeTempDir("streams");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps, " + std::to_string(c.rate) + " Hz, " +
                     std::to_string(c.channels) + " channels");
        Clip clip;
        clip.fps = c.fps;
        clip.frames = c.frames;
        clip.rate = c.rate;
        clip.channels = c.channels;
        std::string path = dir + "/clip" + std::to_string(c.fps) + ".mp4";
        std::string error;
        ASSERT_TRUE(WriteClip(path, clip, &error)) << error;

        auto streams = Probe(path);
        ASSERT_EQ(streams.size(), 2u);
        auto& v = streams[0]["codec_type"] == "video" ? streams[0] : streams[1];
        auto& a = streams[0]["codec_type"] == "video" ? streams[1] : streams[0];
        EXPECT_EQ(v["codec_name"], "h264");
        EXPECT_EQ(v["pix_fmt"], "yuv420p");
        EXPECT_EQ(v["width"], "64");
        EXPECT_EQ(v["height"], "36");
        EXPECT_EQ(v["nb_read_frames"], std::to_string(c.frames));
        EXPECT_EQ(v["r_frame_rate"], std::to_string(c.fps) + "/1");
        EXPECT_EQ(v["color_space"], "bt709");
        EXPECT_EQ(a["codec_name"], "aac");
        EXPECT_EQ(a["sample_rate"], std::to_string(c.rate));
        EXPECT_EQ(a["channels"], std::to_string(c.channels));

        // Frame k is shown at k / fps.
        std::string times = Shell("ffprobe -v error -select_streams v -show_entries frame=pts_time "
                                "-of csv=p=0 '" + path + "'");
        std::istringstream lines(times);
        std::vector<double> shown;
        // One time per line, some with a trailing comma; blank lines between.
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line != ",")
                shown.push_back(atof(line.c_str()));
        ASSERT_EQ(int(shown.size()), c.frames);
        for (int k = 0; k < c.frames; ++k)
            EXPECT_NEAR(shown[size_t(k)], double(k) / c.fps, 0.5e-3) << "frame " << k;

        // As much sound as was given, within one frame.
        double seconds = double(DecodeAudio(path, 0).size()) / c.rate;
        EXPECT_NEAR(seconds, double(c.frames) / c.fps, 1.0 / c.fps);
    }
    EXPECT_EQ(ListFolder(dir).size(), 3u) << "no temporary file is left";
}

// Sample 0 plays with frame 0: the encoder's start-up delay is not heard.
// Silence until 0.5 s, then a tone; the decoded tone starts at 0.5 s.
TEST(VideoWriter, SoundStartsAtTheFirstFramesTime)
{
    std::string dir = MakeTempDir("onset");
    Clip clip;
    clip.rate = 48000;
    clip.sound = [](long i, int) { return i < 24000 ? 0.0f : Tone(i, 0, 48000); };
    std::string error;
    ASSERT_TRUE(WriteClip(dir + "/onset.mp4", clip, &error)) << error;
    std::vector<float> left = DecodeAudio(dir + "/onset.mp4", 0);
    long onset = -1;
    for (size_t i = 0; i < left.size() && onset < 0; ++i)
        if (std::fabs(left[i]) > 0.1f)
            onset = long(i);
    // AAC smears a sharp start over part of one 1,024-sample block.
    EXPECT_NEAR(double(onset), 24000.0, 1024.0);
    // And the tone plays at its level after that.
    double sum = 0;
    for (size_t i = 30000; i < 40000 && i < left.size(); ++i)
        sum += double(left[i]) * left[i];
    EXPECT_NEAR(std::sqrt(sum / 10000), 0.5 / std::sqrt(2.0), 0.03);
}

// Mean of a channel (0 blue, 1 green, 2 red) over a rectangle.
double Mean(const std::vector<unsigned char>& bgr, int width, int x0, int y0, int x1, int y1, int channel)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += bgr[(size_t(y) * width + x) * 3 + channel];
    return sum / ((x1 - x0) * (y1 - y0));
}

// Tolerance for a flat area: video range has 220 luma and 225 chroma
// levels for 256, so a colour can come back a level or two off, and the
// encoder at this quality adds a little more.
const double kFlatTolerance = 4.0;

TEST(VideoWriter, DecodedFramesKeepTheirColourAndOrder)
{
    // Rows padded or not, bottom row first or top row first: the picture
    // comes out the right way up either way.
    struct Case {
        int padding;
        bool bottomUp;
    };
    const Case cases[] = {{0, true}, {5, true}, {7, false}};
    std::string dir = MakeTempDir("colour");
    for (const Case& c : cases) {
        SCOPED_TRACE("padding " + std::to_string(c.padding) + (c.bottomUp ? " bottom-up" : " top-down"));
        Clip clip;
        // The halves meet on a macroblock edge, so that the encoder does not
        // share one block's colour between them.
        clip.width = 64;
        clip.height = 64;
        clip.frames = 40;
        clip.padding = c.padding;
        clip.bottomUp = c.bottomUp;
        // Frame index colour in the top half of the picture, a fixed dark
        // blue in the bottom half.
        clip.paint = [&](int k, int w, int h, int stride, unsigned char* bgr) {
            PaintIndex(k, w, h, stride, bgr);
            for (int row = 0; row < h / 2; ++row) {
                int y = c.bottomUp ? row : h - 1 - row;  // memory row of a bottom picture row
                for (int x = 0; x < w; ++x) {
                    unsigned char* p = bgr + size_t(y) * stride + size_t(x) * 3;
                    p[0] = 120;
                    p[1] = 20;
                    p[2] = 10;
                }
            }
        };
        std::string path = dir + "/colour" + std::to_string(c.padding) + ".mp4";
        std::string error;
        ASSERT_TRUE(WriteClip(path, clip, &error)) << error;
        auto frames = DecodeVideo(path, 64, 64);
        ASSERT_EQ(frames.size(), 40u);
        for (int k = 0; k < 40; ++k) {
            const auto& f = frames[size_t(k)];
            EXPECT_NEAR(Mean(f, 64, 4, 4, 60, 28, 0), 16 + 3 * k, kFlatTolerance) << "frame " << k;
            EXPECT_NEAR(Mean(f, 64, 4, 4, 60, 28, 1), 200 - 2 * k, kFlatTolerance) << "frame " << k;
            EXPECT_NEAR(Mean(f, 64, 4, 4, 60, 28, 2), k % 2 ? 180 : 60, kFlatTolerance) << "frame " << k;
            EXPECT_NEAR(Mean(f, 64, 4, 36, 60, 60, 0), 120, kFlatTolerance) << "frame " << k;
            EXPECT_NEAR(Mean(f, 64, 4, 36, 60, 60, 1), 20, kFlatTolerance) << "frame " << k;
            EXPECT_NEAR(Mean(f, 64, 4, 36, 60, 60, 2), 10, kFlatTolerance) << "frame " << k;
        }
    }
}

// A white flash stays white and a soft full-width gradient comes back
// smooth: no pixel far off, and no step between neighbours that would show
// as a band.
TEST(VideoWriter, WhiteAndSoftGradientsDoNotBand)
{
    std::string dir = MakeTempDir("band");
    const int w = 320, h = 180;
    Clip clip;
    clip.width = w;
    clip.height = h;
    clip.frames = 30;
    // Even frames white, odd frames a grey ramp from 40 to 200 across the
    // picture, warm-tinted like the clouds.
    auto ramp = [](int x, int channel) {
        double v = 40.0 + 160.0 * x / (w - 1);
        return channel == 0 ? v * 0.8 : channel == 1 ? v * 0.9 : v;
    };
    clip.paint = [&](int k, int, int, int stride, unsigned char* bgr) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    bgr[size_t(y) * stride + size_t(x) * 3 + c] =
                        k % 2 ? (unsigned char)std::lround(ramp(x, c)) : 255;
    };
    std::string error;
    ASSERT_TRUE(WriteClip(dir + "/band.mp4", clip, &error)) << error;
    auto frames = DecodeVideo(dir + "/band.mp4", w, h);
    ASSERT_EQ(frames.size(), 30u);
    for (int k = 0; k < 30; ++k) {
        const auto& f = frames[size_t(k)];
        if (k % 2 == 0) {
            int darkest = 255;
            for (unsigned char v : f)
                darkest = std::min(darkest, int(v));
            EXPECT_GE(darkest, 252) << "white frame " << k;
            continue;
        }
        // The ramp rises by half a level per column; a band would show as
        // a run of equal columns followed by a jump of several levels. One
        // luma step is 1.16 levels of RGB and one chroma step moves red or
        // blue by up to 2, and both may fall on one column: 3.5 allows that
        // and no more. The same sums bound each column's error.
        double worst = 0, biggestStep = 0;
        for (int c = 0; c < 3; ++c) {
            std::vector<double> column(w);
            for (int x = 0; x < w; ++x)
                column[size_t(x)] = Mean(f, w, x, 8, x + 1, h - 8, c);
            for (int x = 0; x < w; ++x) {
                worst = std::max(worst, std::fabs(column[size_t(x)] - ramp(x, c)));
                if (x > 0)
                    biggestStep = std::max(biggestStep, std::fabs(column[size_t(x)] - column[size_t(x) - 1]));
            }
        }
        EXPECT_LE(worst, 3.0) << "ramp frame " << k;
        EXPECT_LE(biggestStep, 3.5) << "ramp frame " << k;
    }
}

TEST(VideoWriter, SameInputDecodesToTheSameFrames)
{
    std::string dir = MakeTempDir("repeat");
    Clip clip;
    clip.width = 320;
    clip.height = 180;
    // Enough detail that the encoder makes real decisions.
    clip.paint = [](int k, int w, int h, int stride, unsigned char* bgr) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    bgr[size_t(y) * stride + size_t(x) * 3 + c] =
                        (unsigned char)((x * (c + 1) + y * 3 + k * 5 + ((x * 7919 + y * 104729) % 13)) & 255);
    };
    std::string error;
    ASSERT_TRUE(WriteClip(dir + "/one.mp4", clip, &error)) << error;
    ASSERT_TRUE(WriteClip(dir + "/two.mp4", clip, &error)) << error;
    std::string one = FrameChecksums(dir + "/one.mp4");
    std::string two = FrameChecksums(dir + "/two.mp4");
    EXPECT_GT(one.size(), 60u * 20u) << one;
    EXPECT_EQ(one, two);
}

TEST(VideoWriter, FileWithoutSound)
{
    std::string dir = MakeTempDir("silent");
    Clip clip;
    clip.channels = 0;
    clip.frames = 12;
    std::string error;
    ASSERT_TRUE(WriteClip(dir + "/silent.mp4", clip, &error)) << error;
    auto streams = Probe(dir + "/silent.mp4");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]["codec_type"], "video");
    EXPECT_EQ(streams[0]["nb_read_frames"], "12");
}

// Every way Open can be refused: a message naming the cause, and the folder
// as it was.
TEST(VideoWriter, OpenRefusesWhatCannotBeWritten)
{
    std::string dir = MakeTempDir("refuse");
    WriteBytes(dir + "/afile", {'x'});
    struct Case {
        std::string path;
        int width, height, fps, rate, channels;
        const char* videoEncoder;
        const char* audioEncoder;
        const char* expect;  // part of the message
    };
    const Case cases[] = {
        {dir + "/missing/out.mp4", 64, 36, 30, 44100, 2, "libx264", "aac", "missing/out.mp4: No such file"},
        // A regular file as the folder stops root too.
        {dir + "/afile/out.mp4", 64, 36, 30, 44100, 2, "libx264", "aac", "Not a directory"},
        {dir + "/", 64, 36, 30, 44100, 2, "libx264", "aac", "no file name"},
        {"", 64, 36, 30, 44100, 2, "libx264", "aac", "no file name"},
        {dir + "/odd.mp4", 65, 36, 30, 44100, 2, "libx264", "aac", "65x36"},
        {dir + "/odd.mp4", 64, 35, 30, 44100, 2, "libx264", "aac", "64x35"},
        {dir + "/odd.mp4", 0, 0, 30, 44100, 2, "libx264", "aac", "0x0"},
        {dir + "/fps.mp4", 64, 36, 0, 44100, 2, "libx264", "aac", "frame rate 0"},
        {dir + "/rate.mp4", 64, 36, 30, 44101, 2, "libx264", "aac", "44101 Hz"},
        {dir + "/ch.mp4", 64, 36, 30, 44100, 3, "libx264", "aac", "3 channels"},
        {dir + "/codec.mp4", 64, 36, 30, 44100, 2, "no-such-h264", "aac", "\"no-such-h264\" is not available"},
        {dir + "/codec.mp4", 64, 36, 30, 44100, 2, "libx264", "no-such-aac", "\"no-such-aac\" is not available"},
        // Found, but it cannot take this picture: the encoder's own refusal.
        {dir + "/codec.mp4", 64, 36, 30, 44100, 2, "libx264rgb", "aac", "cannot open video encoder \"libx264rgb\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                     c.videoEncoder + "/" + c.audioEncoder);
        VideoWriter writer;
        writer.UseEncoders(c.videoEncoder, c.audioEncoder);
        std::string error;
        EXPECT_FALSE(writer.Open(c.path.c_str(), c.width, c.height, c.fps, c.rate, c.channels, &error));
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        // A refused writer takes nothing and finishes nothing.
        unsigned char pixel[3] = {};
        EXPECT_FALSE(writer.AddFrame(pixel, 3, true));
        EXPECT_FALSE(writer.Finish(&error));
        EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"afile"});
    }
}

// Two exports to one name at once each write a file of their own: the one
// that finishes last takes the name with its whole, undamaged video.
TEST(VideoWriter, TwoWritersToOneNameDoNotShareAFile)
{
    std::string dir = MakeTempDir("twice");
    std::string path = dir + "/show.mp4";
    VideoWriter first, second;
    std::string error;
    ASSERT_TRUE(first.Open(path.c_str(), 64, 36, 30, 44100, 0, &error)) << error;
    ASSERT_TRUE(second.Open(path.c_str(), 64, 36, 30, 44100, 0, &error)) << error;
    EXPECT_NE(first.PartialPath(), second.PartialPath());
    // Interleaved, with different pictures and lengths.
    std::vector<unsigned char> a(64 * 36 * 3), b(64 * 36 * 3);
    for (int k = 0; k < 30; ++k) {
        PaintIndex(k, 64, 36, 64 * 3, a.data());
        PaintIndex(29 - k, 64, 36, 64 * 3, b.data());
        ASSERT_TRUE(first.AddFrame(a.data(), 64 * 3, true));
        if (k < 20) {
            ASSERT_TRUE(second.AddFrame(b.data(), 64 * 3, true));
        }
    }
    ASSERT_TRUE(first.Finish(&error)) << error;
    ASSERT_TRUE(second.Finish(&error)) << error;
    EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"show.mp4"});
    auto frames = DecodeVideo(path, 64, 36);
    ASSERT_EQ(frames.size(), 20u) << "the second writer's video, whole";
    for (int k = 0; k < 20; k += 5)
        EXPECT_NEAR(Mean(frames[size_t(k)], 64, 0, 0, 64, 36, 0), 16 + 3 * (29 - k), kFlatTolerance) << k;
}

// Abandoned or failed exports leave nothing under the final name, and do
// not touch a file already there; a finished one replaces it.
TEST(VideoWriter, OnlyACompleteFileTakesTheFinalName)
{
    std::string dir = MakeTempDir("final");
    std::string path = dir + "/show.mp4";
    WriteBytes(path, {'o', 'l', 'd'});
    Clip clip;
    clip.frames = 6;
    {
        VideoWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(path.c_str(), 64, 36, 30, 44100, 2, &error)) << error;
        std::vector<unsigned char> frame(64 * 36 * 3, 200);
        for (int k = 0; k < 20; ++k)
            ASSERT_TRUE(writer.AddFrame(frame.data(), 64 * 3, true));
        EXPECT_TRUE(FileExists(writer.PartialPath()));
        EXPECT_EQ(ReadText(path), "old") << "not renamed before Finish";
        // Destroyed without Finish.
    }
    EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"show.mp4"});
    EXPECT_EQ(ReadText(path), "old");

    {
        // A frame with rows shorter than the picture fails the export.
        VideoWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(path.c_str(), 64, 36, 30, 44100, 2, &error)) << error;
        std::vector<unsigned char> frame(64 * 36 * 3, 200);
        EXPECT_TRUE(writer.AddFrame(frame.data(), 64 * 3, true));
        EXPECT_FALSE(writer.AddFrame(frame.data(), 64 * 3 - 1, true));
        EXPECT_FALSE(writer.AddFrame(frame.data(), 64 * 3, true)) << "stays failed";
        EXPECT_FALSE(writer.Finish(&error));
        EXPECT_NE(error.find("rows of 191 bytes"), std::string::npos) << error;
    }
    EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"show.mp4"});
    EXPECT_EQ(ReadText(path), "old");

    {
        // Nothing given: no empty video pretends to be the show.
        VideoWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Open(path.c_str(), 64, 36, 30, 44100, 2, &error)) << error;
        float sound[2] = {0, 0};
        EXPECT_TRUE(writer.AddAudio(sound, 1));
        EXPECT_FALSE(writer.Finish(&error));
        EXPECT_NE(error.find("no frames"), std::string::npos) << error;
    }
    EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"show.mp4"});
    EXPECT_EQ(ReadText(path), "old");

    std::string error;
    ASSERT_TRUE(WriteClip(path, clip, &error)) << error;
    EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"show.mp4"});
    EXPECT_EQ(Probe(path).size(), 2u);

    // The final name is a folder: everything encodes, the rename fails.
    std::string folder = dir + "/taken.mp4";
    Shell("mkdir '" + folder + "'");
    EXPECT_FALSE(WriteClip(folder, clip, &error));
    EXPECT_NE(error.find("cannot rename"), std::string::npos) << error;
    EXPECT_EQ(ListFolder(folder).size(), 0u);
    EXPECT_EQ(ListFolder(dir).size(), 2u) << "show.mp4 and taken.mp4, no temporary file";
}

// A full disk, made with a file size limit in a child process (works for
// root and needs no mount): the write error comes back and no file stays.
struct FullDiskRun {
    std::string dir;
};

void WriteUntilFull(void* context)
{
    const FullDiskRun* run = static_cast<const FullDiskRun*>(context);
    // Past the limit, writes fail with EFBIG instead of killing the process.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit = {64 * 1024, 64 * 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(10);
    Clip clip;
    clip.width = 320;
    clip.height = 180;
    clip.frames = 90;
    // Noise does not compress: well past the limit.
    clip.paint = [](int k, int w, int h, int stride, unsigned char* bgr) {
        unsigned seed = unsigned(k) * 2654435761u + 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x) {
                seed = seed * 1664525u + 1013904223u;
                bgr[size_t(y) * stride + x] = (unsigned char)(seed >> 24);
            }
    };
    std::string error;
    if (WriteClip(run->dir + "/full.mp4", clip, &error))
        _exit(11);
    if (error.find("File too large") == std::string::npos) {
        fprintf(stderr, "unexpected message: %s\n", error.c_str());
        _exit(12);
    }
    if (!ListFolder(run->dir).empty())
        _exit(13);
}

TEST(VideoWriter, FullDiskFailsAndLeavesNothing)
{
    FullDiskRun run{MakeTempDir("full")};
    ChildResult r = RunInChild(run.dir, WriteUntilFull, &run, 120.0);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0) << "10 no limit, 11 reported success, 12 unclear message, 13 files left";
    EXPECT_TRUE(ListFolder(run.dir).empty());
}

} // namespace
