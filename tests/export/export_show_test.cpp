// The real program's export and start-time options, run as a user runs
// them on the generated show, read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "audio/ogg_decoder.h"
#include "media_probe.h"
#include "ogg_fixture.h"
#include "support/test_support.h"
#include "timeline/sync_file.h"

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

    // An export runs as long as it needs: the limit only ends one that hangs.
    static ChildResult Vorlix(const std::string& dir, const std::string& args, std::string* output,
                              double timeout = kStartLimitSeconds + 3 * kStepLimitSeconds)
    {
        return RunCommand(dir, "exec " + ShellQuote(DemoBinary()) + " " + args, timeout, output);
    }
};

// A live run's script waits for its start and a few steps, each with its
// own limit; this only ends a script that hangs.
const double kLiveLimitSeconds = kStartLimitSeconds + 4 * kStepLimitSeconds;

// Per frame: the darkest and the mean grey level of a small decoded copy.
struct Brightness {
    int darkest;
    double mean;
};

// Per frame of a video (or of a single picture file): a 64 x 36 grey copy,
// top row first.
const int kThumbWidth = 64, kThumbHeight = 36;
typedef std::vector<unsigned char> Thumbnail;

std::vector<Thumbnail> GreyThumbnails(const std::string& path)
{
    const size_t size = size_t(kThumbWidth * kThumbHeight);
    std::string raw = path + ".gray";
    Shell("ffmpeg -v error -y -i " + ShellQuote(path) + " -vf scale=" + std::to_string(kThumbWidth) + ":" +
          std::to_string(kThumbHeight) + ":flags=area -f rawvideo -pix_fmt gray " + ShellQuote(raw));
    std::vector<unsigned char> bytes = ReadBytes(raw);
    std::vector<Thumbnail> frames;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        frames.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + size));
    return frames;
}

std::vector<Brightness> FrameBrightness(const std::string& path)
{
    std::vector<Brightness> frames;
    for (const Thumbnail& t : GreyThumbnails(path)) {
        Brightness b{255, 0.0};
        for (unsigned char v : t) {
            b.darkest = std::min<int>(b.darkest, v);
            b.mean += v;
        }
        b.mean /= double(t.size());
        frames.push_back(b);
    }
    return frames;
}

// Mean grey-level difference over the first rows of two thumbnails.
double MeanDifference(const Thumbnail& a, const Thumbnail& b, int rows = kThumbHeight)
{
    double sum = 0.0;
    const size_t n = size_t(rows * kThumbWidth);
    for (size_t i = 0; i < n; ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(n);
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

// A working directory whose data is the generated show's with a timeline
// of its own (times in seconds, at the music's own rate).
std::string RunDirWithTimeline(const char* stem, const std::vector<std::pair<double, std::string>>& points)
{
    std::string dir = MakeTempDir(stem);
    std::string shared = SharedShowData() + "/data";
    Shell("mkdir " + ShellQuote(dir + "/data") + " && ln -s " + ShellQuote(shared) + "/* " +
          ShellQuote(dir + "/data/") + " && rm " + ShellQuote(dir + "/data/syncpoints.rys"));
    OggDecoder music;
    EXPECT_EQ(music.Open((shared + "/melva.ogg").c_str()), OggDecoder::OpenResult::Ok);
    int rate = music.SampleRate();
    EXPECT_GT(rate, 0);
    std::vector<SyncPoint> records(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        snprintf(records[i].name, sizeof records[i].name, "%s", points[i].second.c_str());
        records[i].offset = uint32_t(std::llround(points[i].first * rate));
    }
    WriteBytes(dir + "/data/syncpoints.rys", EncodeSyncFile(records));
    return dir;
}

// Mean absolute difference of two decoded pictures, 0 to 255.
double MeanPixelDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    EXPECT_EQ(a.size(), b.size());
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return a.empty() ? 255.0 : sum / double(a.size());
}

TEST_F(ExportShow, FirstTwelveSecondsAtThirtyFrames)
{
    std::string dir = RunDir("twelve");
    std::string io = MakeTempDir("twelve-io");
    std::string output;
    ChildResult r =
        Vorlix(dir, "--export twelve.mp4 --fps 30 --size 640x360 --to 12 >" + ShellQuote(io + "/stdout"), &output);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << output << ReadText(dir + "/demo.log");
    // Its first line, once the file is begun: the target, what it makes and
    // how it draws (on this GL the fastest path of each); then the
    // progress, a line every 30 frames (the 30th is drawn at 29/30 s), how
    // the show ended and the closing line.
    std::string printed = ReadText(io + "/stdout");
    const std::string first =
        "twelve.mp4: exporting 640x360 at 30 fps, 360 frames, with glow shader, layers shader, models auto, on an offscreen GL context\n";
    EXPECT_EQ(printed.substr(0, first.size()), first) << printed;
    EXPECT_EQ(printed.find("exporting", first.size()), std::string::npos) << "said once\n" << printed;
    EXPECT_NE(printed.find("\nframe 30/360  show 0.97 s  "), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nvorlix: the show ended at 12.000 s: the end of the range (--to 12)\n"
                           "twelve.mp4: 360 frames, 12.000 s of show time from 0.000 s\n"),
              std::string::npos)
        << printed;
    Shell("rm -rf " + ShellQuote(io));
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
        std::string script = ShellQuote(DemoBinary()) + " --window 640x360 --from " + from +
                             " & pid=$!\n"
                             "started $pid && focus_window && escape_until_ended $pid\n"
                             "reap $pid\n";
        r = RunWaitingScript(live, script, kLiveLimitSeconds, &output);
        ASSERT_TRUE(r.exited) << Outcome(r) << "\n" << output;
        EXPECT_EQ(output.find("timeout"), std::string::npos) << output;
        EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
        StartState played = ReadStartState(ReadText(live + "/demo.log"));
        ASSERT_TRUE(played.found) << ReadText(live + "/demo.log");
        EXPECT_EQ(played.scene, c.scene);
        EXPECT_EQ(played.syncs, c.syncs);
        EXPECT_NEAR(played.startTime, c.sceneStart, 1e-3);
    }
}

TEST_F(ExportShow, AStartExactlyOnASyncPointHandlesItOnce)
{
    // The cut to scene 03 sits at 49.692 s, exactly where --from 49.692
    // seeks the music. The start handles the points up to and including it;
    // the music's own report of the cut after the seek is not handled again.
    const std::string cut = "49.692";
    std::string dir = RunDir("on-cut");
    std::string output;

    // A run that passes the cut, for its pictures: at 5 frames a second,
    // frames 243 to 248 are scene 02 and 249 (49.8 s, the first at or after
    // the cut) onwards scene 03.
    ChildResult r = Vorlix(dir, "--export through.mp4 --fps 5 --size 320x180 --from 48.6 --to 54.6", &output);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << output;
    std::vector<Thumbnail> through = GreyThumbnails(dir + "/through.mp4");
    ASSERT_EQ(through.size(), 30u);
    const size_t firstOfScene03 = 6;
    EXPECT_GT(MeanDifference(through[firstOfScene03 - 1], through[firstOfScene03]), 20.0)
        << "the two scenes look alike: the pictures below could not tell them apart";

    // The export from the cut: the same pictures from its first frame on.
    r = Vorlix(dir, "--export on.mp4 --fps 5 --size 320x180 --from " + cut + " --to 50.6", &output);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << output;
    StartState exported = ReadStartState(ReadText(dir + "/demo.log"));
    ASSERT_TRUE(exported.found) << ReadText(dir + "/demo.log");
    // The start line names the scene that starts on the cut, just begun,
    // at the first frame at or after the cut (the controller's time: scene
    // 03's Start keeps no start time of its own).
    EXPECT_EQ(exported.scene, 3);
    EXPECT_EQ(exported.syncs, 0);
    EXPECT_NEAR(exported.startTime, 49.8, 1e-3);
    std::vector<Thumbnail> on = GreyThumbnails(dir + "/on.mp4");
    ASSERT_EQ(on.size(), 4u);
    for (size_t j = 0; j < on.size(); ++j)
        EXPECT_LT(MeanDifference(on[j], through[firstOfScene03 + j]), 2.0) << "frame " << j;

    // Live play from the cut, fullscreen so that F1 captures the whole
    // frame. The first frame may be drawn before the music has played the
    // cut; F1 goes down a second in and is held for two captures, so the
    // second one's frame began at least a second after the start and must
    // show scene 03.
    std::string live = RunDir("on-cut-live");
    ASSERT_EQ(mkdir((live + "/capture").c_str(), 0755), 0);
    // (The second's pause is the behaviour itself: music heard past the cut.)
    std::string script =
        ShellQuote(DemoBinary()) + " --from " + cut + " & pid=$!\n"
        "if started $pid; then\n"
        "  sleep 1; xdotool keydown F1\n"
        "  wait_until $step_limit 'two captures' test -e capture/a00000001.bmp\n"
        "  xdotool keyup F1; escape_until_ended $pid\n"
        "fi\n"
        "reap $pid\n";
    r = RunWaitingScript(live, script, kLiveLimitSeconds, &output);
    ASSERT_TRUE(r.exited) << Outcome(r) << "\n" << output;
    EXPECT_EQ(output.find("timeout"), std::string::npos) << output;
    EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
    StartState played = ReadStartState(ReadText(live + "/demo.log"));
    ASSERT_TRUE(played.found) << ReadText(live + "/demo.log");
    EXPECT_EQ(played.scene, 3);
    EXPECT_EQ(played.syncs, 0);
    EXPECT_NEAR(played.startTime, 49.692, 1e-3);

    std::vector<std::string> captures = ListFolder(live + "/capture");
    ASSERT_GE(captures.size(), 2u) << output;
    std::sort(captures.begin(), captures.end());
    std::vector<Thumbnail> shot = GreyThumbnails(live + "/capture/" + captures.back());
    ASSERT_EQ(shot.size(), 1u);
    // The nearest picture of the run that passed the cut, compared above the
    // floor (whose smoke follows the music level of the moment).
    size_t nearest = 0;
    double nearestDistance = 1e9;
    std::string distances;
    for (size_t k = 0; k < through.size(); ++k) {
        double d = MeanDifference(shot[0], through[k], kThumbHeight / 2);
        distances += " " + std::to_string(int(d + 0.5));
        if (d < nearestDistance) {
            nearest = k;
            nearestDistance = d;
        }
    }
    EXPECT_GE(nearest, firstOfScene03) << "live play shows scene 02 after the cut; distances" << distances;
}

TEST_F(ExportShow, StartingLaterDrawsTheFramesOfAFullExport)
{
    // 12 s is 1.3 s into scene 01, whose model moves a good deal from one
    // frame to the next at 5 frames per second.
    std::string dir = RunDir("same-frames");
    std::string output;
    ChildResult r = Vorlix(dir, "--export full.mp4 --fps 5 --size 320x180 --to 12.4", &output);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << output;
    r = Vorlix(dir, "--export from.mp4 --fps 5 --size 320x180 --from 12 --to 12.4", &output);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << output;
    auto full = DecodeVideo(dir + "/full.mp4", 320, 180);
    auto from = DecodeVideo(dir + "/from.mp4", 320, 180);
    ASSERT_EQ(full.size(), 62u);
    ASSERT_EQ(from.size(), 2u);
    double step = MeanPixelDifference(full[59], full[60]);
    EXPECT_GT(step, 5.0) << "the picture moves between frames, so a wrong pose shows";
    // The rendered pictures are equal; what differs is the encoder's noise
    // (the first frame of a file is coded on its own, not from the one
    // before).
    for (size_t i = 0; i < from.size(); ++i)
        EXPECT_LT(MeanPixelDifference(from[i], full[60 + i]), 2.0) << "frame " << 60 + i << " (one frame's step " << step
                                                              << ")";
}

TEST_F(ExportShow, LateStartsHandleEverySyncPointAsTheShowDoes)
{
    // Two cuts 5 ms apart (one export frame at 30 frames per second), a
    // plain point, cuts on whole seconds and the end far later.
    const std::vector<std::pair<double, std::string>> timeline = {
        {1.005, "<scene01"}, {1.010, "<scene02"}, {2.0, "plain"}, {3.0, "<scene03"}, {4.0, "<scene04"},
        {60.0, "finish"}};
    struct Case {
        const char* what;
        double from;
        int scene, syncs;
        double exportStart, liveStart;
    } cases[] = {
        // The export handles both cuts in the frame at 31/30 s; live catch-up
        // handles each at its own time.
        {"two cuts in one frame", 2.5, 2, 1, 31.0 / 30, 1.010},
        // The cut on the start time starts its scene in the first frame and
        // is handled once: handled again, the next report would read as
        // "finish" and end the show at once.
        {"a cut exactly at the start", 4.0, 4, 0, 4.0, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char from[32];
        snprintf(from, sizeof from, "%.3f", c.from);

        std::string dir = RunDirWithTimeline("edges-export", timeline);
        std::string output;
        ChildResult r = Vorlix(dir,
                               std::string("--export e.mp4 --fps 30 --size 320x180 --from ") + from + " --to " +
                                   std::to_string(c.from + 0.5),
                               &output);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << output;
        EXPECT_NE(output.find("e.mp4: 15 frames"), std::string::npos) << output;
        StartState exported = ReadStartState(ReadText(dir + "/demo.log"));
        ASSERT_TRUE(exported.found) << ReadText(dir + "/demo.log");
        EXPECT_EQ(exported.scene, c.scene);
        EXPECT_EQ(exported.syncs, c.syncs);
        EXPECT_NEAR(exported.startTime, c.exportStart, 1e-3);

        std::string live = RunDirWithTimeline("edges-live", timeline);
        // Still running once the show has gone on a second past the start:
        // a cut handled twice would have ended it at "finish".
        std::string script = ShellQuote(DemoBinary()) + " --window 640x360 --from " + from +
                             " & pid=$!\n"
                             "if started $pid && focus_window; then\n"
                             "  playing_past $pid " + std::to_string(c.from + 1.0) + "\n"
                             "  ended $pid || echo 'running before Escape'\n"
                             "  escape_until_ended $pid\n"
                             "fi\n"
                             "reap $pid\n";
        r = RunWaitingScript(live, script, kLiveLimitSeconds, &output);
        ASSERT_TRUE(r.exited) << Outcome(r) << "\n" << output;
        EXPECT_EQ(output.find("timeout"), std::string::npos) << output;
        EXPECT_NE(output.find("running before Escape"), std::string::npos) << output;
        EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
        StartState played = ReadStartState(ReadText(live + "/demo.log"));
        ASSERT_TRUE(played.found) << ReadText(live + "/demo.log");
        EXPECT_EQ(played.scene, c.scene);
        EXPECT_EQ(played.syncs, c.syncs);
        EXPECT_NEAR(played.startTime, c.liveStart, 1e-3);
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

// The drawing paths of a run are said once in the log and in the export's
// first line; a path asked for that the GL lacks is named with what is
// drawn instead. Mesa's extension override takes the fragment shaders away.
TEST_F(ExportShow, TheFirstLineNamesThePathsAndTheirFallbacks)
{
    struct Case {
        const char* environment;
        const char* options;
        const char* paths;
    } cases[] = {
        {"", "--glow reference --layers reference --models reference",
         "glow reference, layers reference, models reference"},
        {"MESA_EXTENSION_OVERRIDE=-GL_ARB_fragment_shader", "",
         "glow combiner, layers reference, models auto"},
        {"MESA_EXTENSION_OVERRIDE=-GL_ARB_fragment_shader", "--glow shader --layers shader",
         "glow combiner (shader asked; this GL lacks it), layers reference (shader asked; this GL lacks it), "
         "models auto"},
    };
    std::string dir = RunDir("paths");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.environment) + " " + c.options);
        std::string output;
        ChildResult r = RunCommand(dir,
                                   std::string("exec env ") + c.environment + " " + ShellQuote(DemoBinary()) +
                                       " --export p.mp4 --fps 5 --size 320x180 --to 0.4 " + c.options +
                                       " 2>/dev/null",
                                   400.0, &output);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << output;
        EXPECT_EQ(output.substr(0, output.find('\n') + 1),
                  std::string("p.mp4: exporting 320x180 at 5 fps, 2 frames, with ") + c.paths + ", on an offscreen GL context\n")
            << output;
        std::string log = ReadText(dir + "/demo.log");
        const std::string line = std::string("Drawing paths: ") + c.paths + "\n";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find("Drawing paths:"), log.rfind("Drawing paths:")) << "said once\n" << log;
    }
    Shell("rm -rf " + ShellQuote(dir));
}

// Small colour copies of every frame, 64 x 36, RGB.
std::vector<std::vector<unsigned char>> Thumbnails(const std::string& path)
{
    const size_t size = 64 * 36 * 3;
    std::string raw = path + ".rgb";
    Shell("ffmpeg -v error -y -i " + ShellQuote(path) + " -vf scale=64:36:flags=area -f rawvideo -pix_fmt rgb24 " +
          ShellQuote(raw));
    std::vector<unsigned char> bytes = ReadBytes(raw);
    std::vector<std::vector<unsigned char>> frames;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        frames.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + size));
    return frames;
}

TEST_F(ExportShow, RowsThatAreNotAMultipleOfFourBytesAreNotSheared)
{
    // Scene 00 at 5 s (rings, bars, a planet under clouds) at a size whose
    // rows are whole words, then at sizes whose rows are not: each must be
    // the same picture. A sheared one slants every row further and swaps
    // colour channels, tens of levels off on average.
    std::string dir = RunDir("widths");
    std::vector<std::vector<unsigned char>> reference;
    for (const char* size : {"640x360", "642x362", "854x480"}) {
        SCOPED_TRACE(size);
        std::string name = std::string("w") + size + ".mp4";
        std::string output;
        ChildResult r = Vorlix(dir, "--export " + name + " --size " + size + " --fps 10 --from 5 --to 5.1", &output);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << output;
        std::vector<std::vector<unsigned char>> frames = Thumbnails(dir + "/" + name);
        ASSERT_EQ(frames.size(), 1u);
        if (reference.empty()) {
            reference = frames;
            continue;
        }
        double sum = 0;
        for (size_t i = 0; i < frames[0].size(); ++i)
            sum += std::abs(int(frames[0][i]) - int(reference[0][i]));
        EXPECT_LT(sum / double(frames[0].size()), 3.0) << "mean difference from 640x360, in levels";
    }
    Shell("rm -rf " + ShellQuote(dir));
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
        // Targets the rename must not replace: refused before anything opens.
        {"--export /dev/null --to 1", 2, "'/dev/null' is a character device"},
        {"--export data/melva.ogg --to 1", 2, "'data/melva.ogg' is inside the show's data folder"},
        {"--export data/../data/new.mp4 --to 1", 2, "is inside the show's data folder"},
        // No frame between the two times at 10 fps (5.0 and 5.1 are frames).
        {"--export a.mp4 --fps 10 --from 5.01 --to 5.1", 2, "no frame falls between --from 5.010 and --to 5.100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string dir = RunDir("bad");
        std::string output;
        ChildResult r = Vorlix(dir, c.args, &output);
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

// A run folder with the shared show's data but for its music.
std::string RunDirWithMusic(const std::string& stem, const std::vector<unsigned char>& music)
{
    std::string dir = MakeTempDir(stem);
    std::string data = dir + "/data";
    Shell("mkdir " + ShellQuote(data) + " && ln -s " + ShellQuote(SharedShowData()) + "/data/* " + ShellQuote(data) +
          " && rm " + ShellQuote(data + "/melva.ogg"));
    WriteBytes(data + "/melva.ogg", music);
    return dir;
}

// The pages of an Ogg stream before its first page of sound: a valid file
// that holds no sound.
std::vector<unsigned char> HeadersOnly(std::vector<unsigned char> ogg)
{
    size_t at = 0;
    while (at + 27 <= ogg.size()) {
        uint64_t granule = 0;
        for (int i = 7; i >= 0; --i)
            granule = granule << 8 | ogg[at + 6 + size_t(i)];
        if (granule != 0)
            break;
        size_t segments = ogg[at + 26], body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += ogg[at + 27 + i];
        at += 27 + segments + body;
    }
    ogg.resize(at);
    return ogg;
}

TEST_F(ExportShow, MusicWithOnlyHeadersSaysSo)
{
    std::vector<unsigned char> music = HeadersOnly(EncodeOgg(44100, 2, 44100, ToneSample));
    ASSERT_GT(music.size(), 0u);
    std::string dir = RunDirWithMusic("headers", music);
    for (const char* args : {"--export a.mp4", "--export a.mp4 --from 1 --to 2"}) {
        SCOPED_TRACE(args);
        std::string output;
        ChildResult r = Vorlix(dir, args, &output);
        ASSERT_TRUE(r.exited) << output;
        EXPECT_EQ(r.exitCode, 1) << output;
        EXPECT_NE(output.find("nothing to export: ./data/melva.ogg holds no sound"), std::string::npos) << output;
        EXPECT_EQ(output.find("ended before"), std::string::npos) << output;
        EXPECT_EQ(LeftBehind(dir), std::vector<std::string>{"data"});
    }
    Shell("rm -rf " + ShellQuote(dir));
}

const char* StopName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "SIGPIPE";
    }
}

// The export's temporary files in a folder.
std::vector<std::string> PartialFiles(const std::string& dir)
{
    std::vector<std::string> found;
    for (const std::string& name : ListFolder(dir))
        if (name.rfind(".vorlix-", 0) == 0 && name.size() > 8 && name.substr(name.size() - 8) == ".partial")
            found.push_back(name);
    return found;
}

// Stopped part way from outside, as Ctrl-C, a closing terminal, a system
// shutting down or a reader of the progress closing its pipe do it: the
// program removes its temporary file, leaves a file already at the target
// alone, says so in one line and exits with 128 + the signal's number. A
// signal it was started with ignored (as nohup starts it) stays ignored:
// the export goes on to its end.
TEST_F(ExportShow, SignalsAndAClosedOutputStopTheExportCleanly)
{
    struct Case {
        const char* what;
        int signal;         // sent, or for a closed output the one expected
        bool closeOutput;   // standard output is a pipe whose reader leaves
        int ignored;        // started with this signal ignored, or 0
        bool existingFile;  // the target holds an older file
        bool finishes;      // the export ends complete, as if nothing came
    } cases[] = {
        {"SIGINT", SIGINT, false, 0, true, false},
        {"SIGTERM", SIGTERM, false, 0, false, false},
        {"SIGHUP", SIGHUP, false, 0, true, false},
        {"closed output", SIGPIPE, true, 0, true, false},
        // A write then fails with EPIPE, which stops it all the same.
        {"closed output, SIGPIPE ignored", SIGPIPE, true, SIGPIPE, false, false},
        {"SIGHUP ignored", SIGHUP, false, SIGHUP, true, true},
    };
    const std::string binary = DemoBinary();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = RunDir("stop");
        std::string io = MakeTempDir("stop-io");
        if (c.existingFile)
            WriteBytes(dir + "/out.mp4", {'o', 'l', 'd'});
        std::string outPath = io + "/stdout", errPath = io + "/stderr";
        int pipeEnds[2] = {-1, -1};
        ASSERT_EQ(pipe(pipeEnds), 0);

        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            if (chdir(dir.c_str()) != 0)
                _exit(111);
            int out = c.closeOutput ? pipeEnds[1] : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
                _exit(112);
            close(pipeEnds[0]);
            for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
                signal(s, SIG_DFL);
            if (c.ignored)
                signal(c.ignored, SIG_IGN);
            execl(binary.c_str(), "vorlix", "--export", "out.mp4", "--size", "320x180", "--fps", "2", "--to", "60",
                  static_cast<char*>(nullptr));
            _exit(113);
        }
        ASSERT_GT(pid, 0);
        close(pipeEnds[1]);

        // Under way: a line of progress (one per second of show, two frames
        // at this rate) is out and the temporary file is there.
        bool underWay = false;
        if (c.closeOutput) {
            char ch = 0;
            while (read(pipeEnds[0], &ch, 1) == 1 && ch != '\n') {
            }
            underWay = ch == '\n' && PartialFiles(dir).size() == 1;
            close(pipeEnds[0]); // the next line meets a closed pipe
        } else {
            close(pipeEnds[0]);
            underWay = WaitUntil(kStartLimitSeconds,
                                 [&] { return !ReadText(outPath).empty() && PartialFiles(dir).size() == 1; });
            kill(pid, c.signal);
        }

        int status = 0;
        if (!WaitUntil(kStepLimitSeconds, [&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "still running " << kStepLimitSeconds << " s after the signal (killed)\n"
                          << ReadText(errPath);
            continue;
        }
        std::string errors = ReadText(errPath);
        EXPECT_TRUE(underWay) << "no progress line and temporary file within " << kStartLimitSeconds << " s\n"
                              << errors;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << errors;
        EXPECT_TRUE(PartialFiles(dir).empty()) << "the temporary file is removed";
        if (c.finishes) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << errors;
            EXPECT_EQ(errors.find("stopped by"), std::string::npos) << errors;
            EXPECT_EQ(LeftBehind(dir), (std::vector<std::string>{"data", "demo.log", "out.mp4"}));
            auto streams = Probe(dir + "/out.mp4");
            ASSERT_FALSE(streams.empty()) << "no video in out.mp4";
            EXPECT_EQ(streams[0]["nb_read_frames"], "120") << "60 s at 2 frames a second";
            Shell("rm -rf " + ShellQuote(dir) + " " + ShellQuote(io));
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << errors;
        std::vector<std::string> expected = {"data", "demo.log"};
        if (c.existingFile) {
            expected.push_back("out.mp4");
            EXPECT_EQ(ReadText(dir + "/out.mp4"), "old");
        }
        EXPECT_EQ(LeftBehind(dir), expected);

        // One line, naming the signal and what became of the target.
        size_t first = errors.find("vorlix: export stopped by ");
        ASSERT_NE(first, std::string::npos) << errors;
        EXPECT_EQ(errors.find("stopped", first + 20), std::string::npos) << errors;
        std::string line = errors.substr(first, errors.find('\n', first) - first);
        EXPECT_NE(line.find(std::string("stopped by ") + StopName(c.signal)), std::string::npos) << line;
        EXPECT_NE(line.find(c.existingFile ? "out.mp4 is left as it was" : "out.mp4 was not written"),
                  std::string::npos)
            << line;
        Shell("rm -rf " + ShellQuote(dir) + " " + ShellQuote(io));
    }
}

// Before its temporary file exists the export has nothing to clean up, and
// a load may never return: here cloud.png is a FIFO that nobody writes, so
// opening it waits for good. A stop signal ends the export at once, with
// its one line and 128 + the signal's number; one it was started with
// ignored stays ignored.
TEST_F(ExportShow, ASignalDuringALoadThatNeverEndsEndsTheExportAtOnce)
{
    struct Case {
        const char* what;
        std::vector<int> sent;  // in this order
        bool ignoreInt;         // started with SIGINT ignored
        bool existingFile;      // the target holds an older file
        int acted;              // the signal that ends it
    } cases[] = {
        {"SIGINT", {SIGINT}, false, true, SIGINT},
        {"SIGTERM", {SIGTERM}, false, false, SIGTERM},
        {"SIGHUP", {SIGHUP}, false, true, SIGHUP},
        {"SIGINT started ignored, then SIGTERM", {SIGINT, SIGTERM}, true, false, SIGTERM},
    };
    const std::string binary = DemoBinary();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = MakeTempDir("blocked");
        Shell("mkdir " + ShellQuote(dir + "/data") + " && ln -s " + ShellQuote(SharedShowData()) + "/data/* " +
              ShellQuote(dir + "/data/") + " && rm " + ShellQuote(dir + "/data/cloud.png") + " && mkfifo " +
              ShellQuote(dir + "/data/cloud.png"));
        if (c.existingFile)
            WriteBytes(dir + "/out.mp4", {'o', 'l', 'd'});
        std::string io = MakeTempDir("blocked-io");
        std::string outPath = io + "/stdout", errPath = io + "/stderr";

        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            if (chdir(dir.c_str()) != 0)
                _exit(111);
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
                _exit(112);
            for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
                signal(s, SIG_DFL);
            if (c.ignoreInt)
                signal(SIGINT, SIG_IGN);
            execl(binary.c_str(), "vorlix", "--export", "out.mp4", "--size", "320x180", "--fps", "2", "--to", "60",
                  static_cast<char*>(nullptr));
            _exit(113);
        }
        ASSERT_GT(pid, 0);

        // Waits for the load of the FIFO to begin (the line before it opens).
        bool loading = false;
        for (int i = 0; i < 3000 && !loading && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
            std::string log = ReadText(dir + "/demo.log");
            loading = log.find("RyDevILTexture: Loading->./data/cloud.png") != std::string::npos;
            if (!loading)
                usleep(100000);
        }
        EXPECT_TRUE(loading) << "waited 300 s for the line before cloud.png is opened\n" << ReadText(errPath);
        for (int s : c.sent)
            kill(pid, s);

        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 1200 && ended == 0; ++i) {
            ended = waitpid(pid, &status, WNOHANG);
            if (ended == 0)
                usleep(100000);
        }
        if (ended == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "still running 120 s after the signal: it was not acted on";
            Shell("rm -rf " + ShellQuote(dir) + " " + ShellQuote(io));
            continue;
        }
        std::string errors = ReadText(errPath);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << errors;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.acted) << errors;
        EXPECT_EQ(ReadText(outPath), "") << "no progress: no frame was made";

        std::vector<std::string> expected = {"data", "demo.log"};
        if (c.existingFile) {
            expected.push_back("out.mp4");
            EXPECT_EQ(ReadText(dir + "/out.mp4"), "old");
        }
        EXPECT_EQ(LeftBehind(dir), expected) << "no temporary file, nothing written";
        const char* name = c.acted == SIGINT ? "SIGINT" : c.acted == SIGTERM ? "SIGTERM" : "SIGHUP";
        std::string line = std::string("vorlix: export stopped by ") + name + " before the video was begun: out.mp4 " +
                           (c.existingFile ? "is left as it was" : "was not written") + "\n";
        EXPECT_EQ(errors, line) << "its one line, and nothing else";
        Shell("rm -rf " + ShellQuote(dir) + " " + ShellQuote(io));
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
        "vorlix: image ./data/tyxlogo.jpg not read: cannot read the image size (not a PNG, JPEG or BMP file)\n";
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
