// The export and play.sh with no display at all (CTest runs this with
// neither DISPLAY nor WAYLAND_DISPLAY set, and no X server for it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "media_probe.h"
#include "support/test_support.h"

namespace {

const double kRunLimit = kStartLimitSeconds + 3 * kStepLimitSeconds;

TEST(Headless, NoDisplayIsSet)
{
    EXPECT_EQ(getenv("DISPLAY"), nullptr);
    EXPECT_EQ(getenv("WAYLAND_DISPLAY"), nullptr);
}

// Where EGL cannot make the offscreen context and there is no display for
// the hidden window either, the export says both and makes nothing.
TEST(Headless, WithoutEglOrADisplayTheExportSaysWhy)
{
    ASSERT_FALSE(SharedShowData().empty());
    std::string dir = RunDirWithShowData("no-gl");
    std::string output;
    ChildResult r = RunCommand(dir,
                               "VORLIX_TEST_NO_EGL=1 exec " + ShellQuote(DemoBinary()) +
                                   " --export none.mp4 --to 1 2>stderr.txt",
                               kRunLimit, &output);
    EXPECT_TRUE(r.exited && r.exitCode == 1) << Outcome(r) << output;
    EXPECT_EQ(ReadText(dir + "/stderr.txt"),
              "vorlix: no OpenGL context could be made (offscreen: EGL turned off for a test (VORLIX_TEST_NO_EGL); "
              "a window needs a display: try xvfb-run)\n");
    EXPECT_FALSE(FileExists(dir + "/none.mp4"));
}

// play.sh as a user without a screen runs it, from a folder of their own;
// its build step is left out (a stand-in build.sh, the test build's
// binaries in place of build/).
class PlayScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = MakeTempDir("checkout");
        here = MakeTempDir("here");
        Shell("mkdir -p " + ShellQuote(root + "/scripts") + " " + ShellQuote(root + "/build") + " && cp " +
              ShellQuote(SourceDir() + "/scripts/play.sh") + " " + ShellQuote(root + "/scripts/") +
              " && printf 'exit 0\\n' > " + ShellQuote(root + "/scripts/build.sh") + " && ln -s " +
              ShellQuote(DemoBinary()) + " " + ShellQuote(root + "/build/vorlix") + " && ln -s " +
              ShellQuote(BinaryDir() + "/vorlix-data") + " " + ShellQuote(root + "/build/vorlix-data"));
    }

    ChildResult Play(const std::string& args, std::string* out, std::string* err)
    {
        std::string o = here + "/.out", e = here + "/.err";
        ChildResult r = RunCommand(here,
                                   "exec bash " + ShellQuote(root + "/scripts/play.sh") + " " + args + " >" +
                                       ShellQuote(o) + " 2>" + ShellQuote(e),
                                   kRunLimit);
        *out = ReadText(o);
        *err = ReadText(e);
        Shell("rm -f " + ShellQuote(o) + " " + ShellQuote(e));
        return r;
    }

    std::string root, here;
};

TEST_F(PlayScript, MakesAPlayableVideoWhereItWasStarted)
{
    std::string out, err;
    ChildResult r = Play("--from 1 --to 3", &out, &err);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << Outcome(r) << out << err;
    const std::string video = here + "/vorlix-show.mp4";
    EXPECT_NE(err.find("play: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)"), std::string::npos)
        << err;
    // The data tool's line, the export's own lines, then where the video is
    // and how to play it.
    EXPECT_NE(("\n" + out).find("\n" + video + ": exporting 1280x720 at 30 fps, 60 frames, with "), std::string::npos) << out;
    EXPECT_NE(out.find("\nframe 30/60  show "), std::string::npos) << out;
    const std::string last = "play: the show is in " + video +
                             "; play it with any video player, for example: ffplay '" + video + "'\n";
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;

    auto streams = Probe(video);
    ASSERT_EQ(streams.size(), 2u);
    for (auto& s : streams) {
        if (s["codec_type"] != "video")
            continue;
        EXPECT_EQ(s["width"], "1280");
        EXPECT_EQ(s["height"], "720");
        EXPECT_EQ(s["r_frame_rate"], "30/1");
        EXPECT_EQ(s["nb_read_frames"], "60");
        EXPECT_NEAR(std::stod(s["duration"]), 2.0, 1.0 / 30);
    }
    // Scene 00's flash has gone by 3 s: the last frame shows the scene, not
    // a blank picture of one colour.
    std::vector<std::vector<unsigned char>> frames = DecodeVideo(video, 1280, 720);
    ASSERT_EQ(frames.size(), 60u);
    const std::vector<unsigned char>& last_frame = frames.back();
    int lowest = 255, highest = 0;
    for (unsigned char v : last_frame) {
        lowest = std::min<int>(lowest, v);
        highest = std::max<int>(highest, v);
    }
    EXPECT_GT(highest - lowest, 64) << "the picture is not one flat colour";
    EXPECT_TRUE(FileExists(root + "/demo.log")) << "the show ran in the checkout, beside its data";
}

TEST_F(PlayScript, ItsArgumentsGoToTheExportAndPlayingOnesAreRefused)
{
    std::string out, err;
    ChildResult r = Play("--to 1 --size 320x180 --fps 10", &out, &err);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << Outcome(r) << out << err;
    auto streams = Probe(here + "/vorlix-show.mp4");
    ASSERT_EQ(streams.size(), 2u);
    for (auto& s : streams) {
        if (s["codec_type"] != "video")
            continue;
        EXPECT_EQ(s["width"], "320");
        EXPECT_EQ(s["r_frame_rate"], "10/1");
        EXPECT_EQ(s["nb_read_frames"], "10");
    }
    Shell("rm -f " + ShellQuote(here + "/vorlix-show.mp4"));

    for (const char* option : {"--window", "--watch", "--loop"}) {
        r = Play(std::string("--to 1 ") + option, &out, &err);
        EXPECT_TRUE(r.exited && r.exitCode == 2) << option << ": " << Outcome(r) << out << err;
        EXPECT_EQ(err, std::string("play: ") + option +
                           " needs a display to play on; without one play makes a video, and " + option +
                           " does not apply to it.\n");
        EXPECT_FALSE(FileExists(here + "/vorlix-show.mp4")) << option;
    }
}

} // namespace
