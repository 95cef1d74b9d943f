// The real program's export and start-time options, run as a user runs
// them on the generated show, read back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "media_probe.h"
#include "ogg_fixture.h"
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
        ChildResult r = Vorlix(dir, args, &output, 120.0);
        ASSERT_TRUE(r.exited) << output;
        EXPECT_EQ(r.exitCode, 1) << output;
        EXPECT_NE(output.find("nothing to export: ./data/melva.ogg holds no sound"), std::string::npos) << output;
        EXPECT_EQ(output.find("ended before"), std::string::npos) << output;
        EXPECT_EQ(LeftBehind(dir), std::vector<std::string>{"data"});
    }
    Shell("rm -rf " + ShellQuote(dir));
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
// alone, says so in one line and exits with 128 + the signal's number.
TEST_F(ExportShow, SignalsAndAClosedOutputStopTheExportCleanly)
{
    struct Case {
        const char* what;
        int signal;         // sent, or for a closed output the one expected
        bool closeOutput;   // standard output is a pipe whose reader leaves
        bool ignorePipe;    // started with SIGPIPE ignored: a write fails with EPIPE
        bool existingFile;  // the target holds an older file
    } cases[] = {
        {"SIGINT", SIGINT, false, false, true},
        {"SIGTERM", SIGTERM, false, false, false},
        {"SIGHUP", SIGHUP, false, false, true},
        {"closed output", SIGPIPE, true, false, true},
        {"closed output, SIGPIPE ignored", SIGPIPE, true, true, false},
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
            if (c.ignorePipe)
                signal(SIGPIPE, SIG_IGN);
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
            for (int i = 0; i < 1200 && !underWay; ++i) {
                underWay = !ReadText(outPath).empty() && PartialFiles(dir).size() == 1;
                if (!underWay)
                    usleep(100000);
            }
            kill(pid, c.signal);
        }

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
            ADD_FAILURE() << "still running";
            continue;
        }
        std::string errors = ReadText(errPath);
        EXPECT_TRUE(underWay) << errors;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << errors;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << errors;

        EXPECT_TRUE(PartialFiles(dir).empty()) << "the temporary file is removed";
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
        EXPECT_NE(line.find(std::string("stopped by SIG") + (c.signal == SIGPIPE ? "PIPE" : c.what + 3)),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(c.existingFile ? "out.mp4 is left as it was" : "out.mp4 was not written"),
                  std::string::npos)
            << line;
        Shell("rm -rf " + ShellQuote(dir) + " " + ShellQuote(io));
    }
}

} // namespace
