// The real program's export and start-time options, run as a user runs
// them on the generated show, read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "media_probe.h"
#include "support/test_support.h"

namespace {

// What the program left in its folder (not the test's own output capture).
std::vector<std::string> LeftBehind(const std::string& dir)
{
    std::vector<std::string> names = ListFolder(dir);
    names.erase(std::remove(names.begin(), names.end(), ".command-output"), names.end());
    std::sort(names.begin(), names.end());
    return names;
}

class ExportShow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_FALSE(SharedShowData().empty()); }

    static std::string RunDir(const char* stem)
    {
        std::string dir = RunDirWithShowData(stem);
        EXPECT_FALSE(dir.empty());
        return dir;
    }

    static ChildResult Vorlix(const std::string& dir, const std::string& args, std::string* output,
                              double timeout = 400.0)
    {
        return RunCommand(dir, "exec " + ShellQuote(DemoBinary()) + " " + args, timeout, output);
    }
};

// Per frame: the darkest and the mean grey level of a small decoded copy.
struct Brightness {
    int darkest;
    double mean;
};

std::vector<Brightness> FrameBrightness(const std::string& path)
{
    const int w = 64, h = 36;
    std::string raw = path + ".gray";
    Shell("ffmpeg -v error -y -i " + ShellQuote(path) + " -vf scale=" + std::to_string(w) + ":" + std::to_string(h) +
          ":flags=area -f rawvideo -pix_fmt gray " + ShellQuote(raw));
    std::vector<unsigned char> bytes = ReadBytes(raw);
    std::vector<Brightness> frames;
    for (size_t at = 0; at + size_t(w * h) <= bytes.size(); at += size_t(w * h)) {
        Brightness b{255, 0.0};
        for (size_t i = at; i < at + size_t(w * h); ++i) {
            b.darkest = std::min<int>(b.darkest, bytes[i]);
            b.mean += bytes[i];
        }
        b.mean /= w * h;
        frames.push_back(b);
    }
    return frames;
}

// "Start at 30.000 s: scene 1, 0 sync points in it, its start time 10.700 s"
struct StartState {
    bool found = false;
    double at = 0, startTime = 0;
    int scene = -1, syncs = -1;
};

StartState ReadStartState(const std::string& log)
{
    StartState s;
    size_t at = log.find("Start at ");
    if (at == std::string::npos)
        return s;
    s.found = sscanf(log.c_str() + at, "Start at %lf s: scene %d, %d sync points in it, its start time %lf s",
                     &s.at, &s.scene, &s.syncs, &s.startTime) == 4;
    return s;
}

TEST_F(ExportShow, FirstTwelveSecondsAtThirtyFrames)
{
    std::string dir = RunDir("twelve");
    std::string output;
    ChildResult r = Vorlix(dir, "--export twelve.mp4 --fps 30 --size 640x360 --to 12", &output);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << output << ReadText(dir + "/demo.log");
    std::string file = dir + "/twelve.mp4";
    auto streams = Probe(file);
    ASSERT_EQ(streams.size(), 2u);
    for (auto& s : streams) {
        if (s["codec_type"] == "video") {
            EXPECT_EQ(s["codec_name"], "h264");
            EXPECT_EQ(s["pix_fmt"], "yuv420p");
            EXPECT_EQ(s["nb_read_frames"], "360") << "exactly 12 s of frames";
            EXPECT_EQ(s["width"], "640");
        } else {
            EXPECT_EQ(s["codec_name"], "aac");
            EXPECT_NEAR(std::stod(s["duration"]), 12.0, 1.0 / 30) << "the sound lasts as long as the frames";
        }
    }
    EXPECT_EQ(LeftBehind(dir), (std::vector<std::string>{"data", "demo.log", "twelve.mp4"})) << "no partial file";

    std::vector<Brightness> frames = FrameBrightness(file);
    ASSERT_EQ(frames.size(), 360u);
    // Scene 00's flash keys: white at 0.5 s, half added at 2.0 s, nothing
    // from 3.0 to 9.2 s, rising again to white at the cut at 10.692 s.
    EXPECT_GE(frames[15].darkest, 245) << "0.5 s is white";
    EXPECT_GE(frames[60].darkest, 115) << "2.0 s adds half of white";
    for (int k = 90; k <= 270; k += 30) {
        EXPECT_LT(frames[size_t(k)].darkest, frames[60].darkest - 20) << "frame " << k << " shows the scene";
        EXPECT_LT(frames[size_t(k)].mean, frames[15].mean) << "frame " << k;
    }
    EXPECT_GE(frames[300].darkest, 120) << "10.0 s adds about 0.536";
    // The cut: the first frame at or after 10.692 s is 321 (10.7 s); the
    // new scene opens on white and its flash is gone by 0.2 s.
    EXPECT_GE(frames[321].darkest, 245);
    EXPECT_LT(frames[328].darkest, 245) << "0.23 s into scene 01 the flash is clear";
    EXPECT_GT(frames[322].mean, frames[325].mean) << "scene 01's flash fades";
}

TEST_F(ExportShow, TwoExportsOfOneRangeDecodeToTheSameFrames)
{
    std::string dir = RunDir("twice");
    std::string checksums[2];
    for (int i = 0; i < 2; ++i) {
        std::string name = "range" + std::to_string(i) + ".mp4";
        std::string output;
        ChildResult r = Vorlix(dir, "--export " + name + " --fps 30 --size 320x180 --from 9 --to 10", &output);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << output;
        checksums[i] = FrameChecksums(dir + "/" + name);
    }
    EXPECT_FALSE(checksums[0].empty());
    EXPECT_EQ(checksums[0], checksums[1]);
}

TEST_F(ExportShow, StartingLaterPutsTheTimelineWhereAFullRunHasIt)
{
    // From the timeline: scene 01 runs from 10.692 s; scene 02 from 30.192 s
    // with a plain sync point at 39.942 s.
    struct Case {
        double from;
        int scene, syncs;
        double sceneStart;
    } cases[] = {{30.0, 1, 0, 10.692}, {45.0, 2, 1, 30.192}};
    for (const Case& c : cases) {
        SCOPED_TRACE("--from " + std::to_string(c.from));
        std::string from = std::to_string(c.from);

        // The export: frame-exact, so a scene starts on the first frame at
        // or after its cut.
        std::string dir = RunDir("from-export");
        std::string output;
        ChildResult r = Vorlix(dir,
                               "--export from.mp4 --fps 30 --size 320x180 --from " + from + " --to " +
                                   std::to_string(c.from + 0.5),
                               &output);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << output;
        StartState exported = ReadStartState(ReadText(dir + "/demo.log"));
        ASSERT_TRUE(exported.found) << ReadText(dir + "/demo.log");
        EXPECT_EQ(exported.scene, c.scene);
        EXPECT_EQ(exported.syncs, c.syncs);
        EXPECT_NEAR(exported.startTime, std::ceil(c.sceneStart * 30) / 30, 1e-3);
        std::vector<Brightness> frames = FrameBrightness(dir + "/from.mp4");
        ASSERT_EQ(frames.size(), 15u);
        if (c.scene == 1) {
            EXPECT_GE(frames[0].darkest, 245) << "19.3 s into scene 01 its closing flash is white";
        }

        // Live play in a window, ended with Escape once it has started.
        std::string live = RunDir("from-live");
        std::string script =
            ShellQuote(DemoBinary()) + " --window 640x360 --from " + from + " & pid=$!\n"
            "for i in $(seq 1 600); do grep -q 'FMOD: Unpausing' demo.log 2>/dev/null && break; sleep 0.1; done\n"
            "sleep 1; xdotool keydown Escape; sleep 2; xdotool keyup Escape\n"
            "for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
            "kill -9 $pid 2>/dev/null; wait $pid; echo \"exit $?\"\n";
        r = RunCommand(live, script, 180.0, &output);
        ASSERT_TRUE(r.exited) << output;
        EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
        StartState played = ReadStartState(ReadText(live + "/demo.log"));
        ASSERT_TRUE(played.found) << ReadText(live + "/demo.log");
        EXPECT_EQ(played.scene, c.scene);
        EXPECT_EQ(played.syncs, c.syncs);
        EXPECT_NEAR(played.startTime, c.sceneStart, 1e-3);
    }
}

TEST_F(ExportShow, TheExportEndsWhereTheShowEnds)
{
    // "finish" is at 147.192 s: the first frame at or after it (4416 at
    // 30 fps) is the one the show ends in, so the video stops at 4415.
    std::string dir = RunDir("finish");
    std::string output;
    ChildResult r = Vorlix(dir, "--export end.mp4 --fps 30 --size 320x180 --from 146", &output);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << output;
    auto streams = Probe(dir + "/end.mp4");
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams[0]["nb_read_frames"], std::to_string(4416 - 4380));
    std::vector<Brightness> frames = FrameBrightness(dir + "/end.mp4");
    ASSERT_FALSE(frames.empty());
    EXPECT_GE(frames.back().darkest, 245) << "scene 07 closes on its white flash";
}

TEST_F(ExportShow, BadOptionsAndPathsEndWithAMessage)
{
    struct Case {
        std::string args;
        int exitCode;
        const char* message;
    } cases[] = {
        {"--export a.mp4 --fps 0", 2, "--fps: '0'"},
        {"--export a.mp4 --size 12", 2, "--size: '12'"},
        {"--export a.mp4 --from 999", 2, "past the end of the music"},
        {"--from 999", 2, "past the end of the music"},
        {"--export a.mp4 --from 20 --to 10", 2, "--from must come before --to"},
        {"--sparkle", 2, "unknown option '--sparkle'"},
        {"--export no/such/folder/a.mp4 --to 1", 1, "no/such/folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string dir = RunDir("bad");
        std::string output;
        ChildResult r = Vorlix(dir, c.args, &output, 120.0);
        ASSERT_TRUE(r.exited) << output;
        EXPECT_EQ(r.exitCode, c.exitCode) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        std::vector<std::string> left = LeftBehind(dir);
        if (c.exitCode == 2) {
            EXPECT_EQ(left, std::vector<std::string>{"data"}) << "nothing opened, nothing written";
        } else {
            EXPECT_EQ(left, (std::vector<std::string>{"data", "demo.log"})) << "no partial file";
        }
    }
}

TEST_F(ExportShow, UnreadableImagesAreNamedOnceAndCountedAndTheExportGoesOn)
{
    // The generated show, but for two images: one whose header claims
    // 60000 x 60000 pixels, one that is no picture at all. Each is loaded
    // by two scenes.
    std::string dir = MakeTempDir("images");
    ASSERT_FALSE(dir.empty());
    std::string data = SharedShowData() + "/data";
    Shell("mkdir " + ShellQuote(dir + "/data") + " && ln -s " + ShellQuote(data) + "/* " + ShellQuote(dir + "/data") +
          " && rm " + ShellQuote(dir + "/data/cloud.png") + " " + ShellQuote(dir + "/data/tyxlogo.jpg"));
    std::vector<unsigned char> claims = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                         0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60, 8, 6, 0, 0, 0};
    claims.resize(400, 0x5A);
    WriteBytes(dir + "/data/cloud.png", claims);
    WriteBytes(dir + "/data/tyxlogo.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'});

    std::string output;
    ChildResult r = Vorlix(dir, "--export img.mp4 --fps 10 --size 320x180 --to 0.5 2>stderr.txt", &output);
    std::string errors = ReadText(dir + "/stderr.txt");
    ASSERT_TRUE(r.exited && r.exitCode == 0) << output << errors;
    const std::string cloud = "vorlix: image ./data/cloud.png not read: image too large: 60000 x 60000";
    const std::string logo =
        "vorlix: image ./data/tyxlogo.jpg not read: cannot read the image size (not a JPEG file)\n";
    EXPECT_NE(errors.find(cloud), std::string::npos) << errors;
    EXPECT_EQ(errors.find(cloud), errors.rfind(cloud)) << "said once\n" << errors;
    EXPECT_NE(errors.find(logo), std::string::npos) << errors;
    EXPECT_EQ(errors.find(logo), errors.rfind(logo)) << "said once\n" << errors;
    EXPECT_NE(output.find("img.mp4: 5 frames, 0.500 s of show time from 0.000 s; 2 images could not be read\n"),
              std::string::npos)
        << output;
    std::string log = ReadText(dir + "/demo.log");
    EXPECT_NE(log.find("ERROR: image too large: 60000 x 60000"), std::string::npos) << log;
    auto streams = Probe(dir + "/img.mp4");
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["nb_read_frames"], "5");
}

} // namespace
