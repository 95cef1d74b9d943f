// The export and play.sh with no display at all (CTest runs this with
// neither DISPLAY nor WAYLAND_DISPLAY set, and no X server for it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

    // Runs play.sh in from (here when empty).
    ChildResult Play(const std::string& args, std::string* out, std::string* err, std::string from = "")
    {
        if (from.empty())
            from = here;
        std::string o = here + "/.out", e = here + "/.err";
        ChildResult r = RunCommand(from,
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

// The last line names the video only when this run wrote it, as a command
// that opens it when pasted into a shell, whatever the folder's name; the
// program's own --help and --version come through as they are.
TEST_F(PlayScript, NamesTheVideoOnlyWhenThisRunWroteIt)
{
    const std::string named = "play: the show is in ";
    const std::string old = "an older video";
    struct Case {
        const char* what;
        const char* args;
        const char* printed; // the start of the standard output, or ""
        bool writes;         // the video where play.sh was started
    } cases[] = {
        {"--help", "--help", "usage: vorlix [options]\n", false},
        {"--version", "--to 1 --version", "vorlix ", false},
        {"a video of the user's own", "--to 0.5 --size 320x180 --fps 10 --export other.mp4", "", false},
        {"from a folder with a single quote in its name", "--to 0.5 --size 320x180 --fps 10", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string from = MakeTempDir("started") + "/it's \"mine\"";
        Shell("mkdir " + ShellQuote(from));
        const std::string video = from + "/vorlix-show.mp4";
        WriteBytes(video, std::vector<unsigned char>(old.begin(), old.end()));
        std::string out, err;
        ChildResult r = Play(c.args, &out, &err, from);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << Outcome(r) << out << err;
        EXPECT_EQ(out.substr(0, strlen(c.printed)), c.printed) << out;
        if (!c.writes) {
            EXPECT_EQ(out.find(named), std::string::npos) << out;
            EXPECT_EQ(ReadText(video), old);
            if (*c.printed) {
                EXPECT_EQ(err, "") << "the program's answer alone";
            }
            continue;
        }
        std::vector<std::string> lines = Lines(out);
        ASSERT_FALSE(lines.empty());
        const std::string& last = lines.back();
        const std::string example = "; play it with any video player, for example: ";
        ASSERT_EQ(last.substr(0, named.size() + video.size() + example.size()), named + video + example) << last;
        // The suggested command, pasted into a shell whose ffplay says
        // what it was given.
        std::string pasted = last.substr(named.size() + video.size() + example.size());
        std::string heard;
        ChildResult shell = RunCommand(here, "ffplay() { printf '%s' \"$1\"; }; " + pasted, 30, &heard);
        EXPECT_EQ(shell.exitCode, 0) << pasted;
        EXPECT_EQ(heard, video) << pasted;
        EXPECT_NE(ReadText(video), old);
        // The prober's command line takes no quote in a path.
        Shell("cp " + ShellQuote(video) + " " + ShellQuote(here + "/written.mp4"));
        EXPECT_EQ(Probe(here + "/written.mp4").size(), 2u);
    }
}

} // namespace
