// What the real program says on the terminal where a newcomer needs a word:
// why it could not play, why F1 saved nothing, how the show ended, and
// what an export is about to make before its first frame. Each run is the
// built binary in a folder of its own; its standard output and error
// stream are kept apart and read back with its exit code.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ogg_fixture.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

struct ProgramRun {
    ChildResult result;
    std::string out, err, seen; // the program's two streams; the driver's own output
};

bool Has(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// The show time in a closing line "vorlix: the show ended at T s: ...";
// -1 when there is none.
double EndedAt(const std::string& line)
{
    double at = -1.0;
    return sscanf(line.c_str(), "vorlix: the show ended at %lf s:", &at) == 1 ? at : -1.0;
}

class Terminal : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_FALSE(SharedShowData().empty()); }

    // A folder whose data is the generated show's, each file a link, so
    // that one can be replaced.
    static std::string RunDir(const std::string& stem)
    {
        std::string dir = MakeTempDir(stem);
        EXPECT_EQ(system(("cp -rs " + ShellQuote(SharedShowData() + "/data") + " " + ShellQuote(dir + "/data"))
                             .c_str()),
                  0);
        return dir;
    }

    // The timeline text compiled into the folder's data for its music.
    static void UseTimeline(const std::string& dir, const std::string& text)
    {
        PlatformDeleteFile((dir + "/data/syncpoints.rys").c_str());
        WriteBytes(dir + "/own.timeline", std::vector<unsigned char>(text.begin(), text.end()));
        std::string output;
        ChildResult r = RunCommand(dir,
                                   ShellQuote(BinaryDir() + "/vorlix-data") +
                                       " sync compile own.timeline data/syncpoints.rys data/melva.ogg",
                                   60.0, &output);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << output;
    }

    // Music of the given length in place of the show's.
    static void UseShortMusic(const std::string& dir, double seconds)
    {
        PlatformDeleteFile((dir + "/data/melva.ogg").c_str());
        WriteOgg(dir + "/data/melva.ogg", 44100, 2, long(seconds * 44100), NoisyToneSample);
    }

    // Runs the program with the given environment and options; the script
    // between its start and its end drives it ($pid is the program).
    static ProgramRun Drive(const std::string& dir, const std::string& env, const std::string& options,
                     const std::string& action = "")
    {
        std::string script = env + " " + ShellQuote(DemoBinary()) + " " + options +
                             " >out.txt 2>err.txt & pid=$!\n" + action + "\nreap $pid\n";
        ProgramRun run;
        run.result = RunWaitingScript(dir, script, kStartLimitSeconds + 3 * kStepLimitSeconds, &run.seen);
        run.out = ReadText(dir + "/out.txt");
        run.err = ReadText(dir + "/err.txt");
        return run;
    }

    // The exit code the driver saw ("exit N"), -1 when it saw none.
    static int ExitCode(const ProgramRun& run)
    {
        for (const std::string& line : Lines(run.seen))
            if (line.compare(0, 5, "exit ") == 0)
                return atoi(line.c_str() + 5);
        return -1;
    }
};

// Where the program cannot play, it says why on the standard error stream
// and ends with 1; the standard output stays empty.
TEST_F(Terminal, SaysWhyItCannotPlay)
{
    char missing[256];
    PlatformErrorText(ENOENT, missing, sizeof missing);
    const std::string noWindowEnd =
        ": playing live needs a display; without one, --export FILE.mp4 makes a video of the show\n";
    struct Case {
        const char* what;
        const char* env;
        const char* options;
        const char* damage; // shell command run in the folder first
        std::string err;    // the whole standard error stream, or its start when prefix
        bool prefix;
    } cases[] = {
        {"no display, fullscreen", "env -u DISPLAY -u WAYLAND_DISPLAY", "", "true",
         "vorlix: no window could be opened (", true},
        {"no display, a window", "env -u DISPLAY -u WAYLAND_DISPLAY", "--window", "true",
         "vorlix: no window could be opened (", true},
        {"no music", "", "", "rm data/melva.ogg",
         "vorlix: Cant find ./data/melva.ogg!\nGetLastError: " + std::string(missing) + "\n", false},
        {"no music, a window", "", "--window 320x180", "rm data/melva.ogg",
         "vorlix: Cant find ./data/melva.ogg!\nGetLastError: " + std::string(missing) + "\n", false},
        {"damaged music", "", "",
         "rm data/melva.ogg && head -c 20000 /dev/zero | tr '\\0' 'a' > data/melva.ogg",
         "vorlix: Cant find ./data/melva.ogg!\nGetLastError: not an Ogg Vorbis stream\n", false},
        {"a timeline that is a folder", "", "", "rm data/syncpoints.rys && mkdir data/syncpoints.rys",
         "vorlix: Sync file ./data/syncpoints.rys is a directory, not a file\nGetLastError: it is a directory\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = RunDir("cannot");
        ASSERT_EQ(system(("cd " + ShellQuote(dir) + " && " + c.damage).c_str()), 0);
        ProgramRun run = Drive(dir, std::string("SDL_AUDIODRIVER=dummy ") + c.env, c.options);
        ASSERT_TRUE(run.result.exited) << run.seen;
        EXPECT_EQ(ExitCode(run), 1) << run.seen << run.err;
        EXPECT_EQ(run.out, "");
        if (c.prefix) {
            EXPECT_EQ(run.err.compare(0, c.err.size(), c.err), 0) << run.err;
            ASSERT_GE(run.err.size(), noWindowEnd.size());
            EXPECT_EQ(run.err.substr(run.err.size() - noWindowEnd.size()), noWindowEnd) << run.err;
            EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        } else {
            EXPECT_EQ(run.err, c.err);
            // The log keeps its lines as they always were: a message
            // without a line end runs into the reason.
            std::string log = ReadText(dir + "/demo.log");
            std::string firstLine = c.err.substr(8, c.err.find('\n') - 8);
            std::string logged = c.err.substr(c.err.find('\n') + 1);
            EXPECT_TRUE(Has(log, firstLine + (firstLine.back() == '!' ? "" : "\n") + logged)) << log;
        }
    }
}

// F1 without a capture folder, or on a disk that takes no whole frame: one
// line saying why no frame is saved, however long it is held, on the
// terminal and in the log; no folder made, no frame cut short left behind.
TEST_F(Terminal, F1SaysOnceWhyNoFrameIsSaved)
{
    char missing[256];
    PlatformErrorText(ENOENT, missing, sizeof missing);
    char tooLarge[256];
    PlatformErrorText(EFBIG, tooLarge, sizeof tooLarge);
    struct Case {
        const char* what;
        bool folder;
        const char* env;
        std::string said;
    } cases[] = {
        {"no capture folder", false, "SDL_AUDIODRIVER=dummy",
         "F1: no frame saved: ./capture/a00000000.bmp: " + std::string(missing) +
             " (make the folder ./capture first: the program does not create it)"},
        // Files of at most 50 KB (a frame is 169 KB), as on a disk that is
        // full but for that; the signal that would end the program is
        // ignored, as a full disk sends none.
        {"a disk that takes no whole frame", true,
         "SDL_AUDIODRIVER=dummy sh -c 'trap \"\" XFSZ; ulimit -f 100; exec \"$0\" \"$@\"'",
         "F1: frame not saved: ./capture/a00000000.bmp: " + std::string(tooLarge) + " (the part written is removed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = RunDir("f1");
        if (c.folder) {
            ASSERT_EQ(mkdir((dir + "/capture").c_str(), 0755), 0);
        }
        // F1 held from the first frame until the show has run on for a
        // second of show time after the line (many frames at this size).
        ProgramRun run = Drive(dir, c.env, "--window 320x180",
                               "if started $pid; then\n"
                               "  focus_window\n"
                               "  xdotool keydown F1\n"
                               "  wait_until $step_limit 'the line about F1' grep -q 'F1:' err.txt\n"
                               "  t=$(shown_time); playing_past $pid $(awk -v t=\"$t\" 'BEGIN { print t + 1 }')\n"
                               "  xdotool keyup F1\n"
                               "  escape_until_ended $pid\n"
                               "fi");
        ASSERT_TRUE(run.result.exited) << run.seen;
        EXPECT_FALSE(Has(run.seen, "timeout")) << run.seen;
        EXPECT_EQ(ExitCode(run), 0) << run.seen;
        std::vector<std::string> said;
        for (const std::string& line : Lines(run.err))
            if (Has(line, "F1"))
                said.push_back(line);
        EXPECT_EQ(said, std::vector<std::string>{"vorlix: " + c.said}) << run.err;
        std::vector<std::string> logged;
        for (const std::string& line : Lines(ReadText(dir + "/demo.log")))
            if (Has(line, "F1"))
                logged.push_back(line);
        EXPECT_EQ(logged, std::vector<std::string>{c.said});
        std::string left;
        if (c.folder) {
            EXPECT_EQ(RunCommand(dir, "ls capture | head -n 3", 60, &left).exitCode, 0);
            EXPECT_EQ(left, "") << "frames cut short are removed";
        } else {
            EXPECT_FALSE(FileExists(dir + "/capture"));
        }
    }
}

// A show that ends by itself is only waited for.
const char kOnItsOwn[] = "started $pid || true";

// A run with options ends with one line on the standard output saying how
// and when the show ended; a plain run says nothing.
TEST_F(Terminal, LiveRunSaysHowTheShowEnded)
{
    const char* sendClose = getenv("VORLIX_SEND_CLOSE");
    ASSERT_NE(sendClose, nullptr);
    struct Case {
        const char* what;
        const char* timeline;
        const char* options;
        const char* action;
        const char* said; // after "vorlix: the show ended at T s: "; "" for none
        double notBefore; // T at least
    } cases[] = {
        {"finish", "1s <scene01 a\n2s finish\n", "--window 320x180", kOnItsOwn, "the sync point \"finish\"", 2.0},
        {"endproduct", "1s the endproduct\n", "--window 320x180", kOnItsOwn, "the sync point \"the endproduct\"",
         1.0},
        {"Escape", "140s finish\n", "--window 320x180",
         "if started $pid; then focus_window; escape_until_ended $pid; fi", "Escape", 0.0},
        // Fullscreen, where the title stays "vorlix", with an option.
        {"the window closed", "140s finish\n", "--models auto", "if started $pid; then __CLOSE__ vorlix; fi",
         "the window was closed", 0.0},
        {"a plain run at its finish", "1s finish\n", "", kOnItsOwn, "", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = RunDir("ended");
        UseTimeline(dir, c.timeline);
        std::string action = c.action;
        size_t close = action.find("__CLOSE__");
        if (close != std::string::npos)
            action.replace(close, 9, ShellQuote(sendClose));
        ProgramRun run = Drive(dir, "SDL_AUDIODRIVER=dummy", c.options, action);
        ASSERT_TRUE(run.result.exited) << run.seen;
        EXPECT_FALSE(Has(run.seen, "timeout")) << run.seen;
        EXPECT_EQ(ExitCode(run), 0) << run.seen << run.err;
        if (!*c.said) {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "");
            continue;
        }
        std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 1u) << run.out;
        double at = EndedAt(lines[0]);
        EXPECT_GE(at, c.notBefore) << lines[0];
        char prefix[64];
        snprintf(prefix, sizeof prefix, "vorlix: the show ended at %.3f s: ", at);
        EXPECT_EQ(lines[0], prefix + std::string(c.said));
    }
}

// With --loop the end of the music starts the show over, said each time;
// Escape then ends it.
TEST_F(Terminal, LoopSaysEachEndOfTheMusic)
{
    std::string dir = RunDir("loop");
    UseShortMusic(dir, 3.0);
    UseTimeline(dir, "0.5s a mark\n");
    ProgramRun run = Drive(dir, "SDL_AUDIODRIVER=dummy", "--window 320x180 --loop",
                    "if started $pid; then\n"
                    "  focus_window\n"
                    "  wait_until $step_limit 'two ends of the music' eval '[ $(grep -c \"end of the music\" out.txt) "
                    "-ge 2 ]'\n"
                    "  escape_until_ended $pid\n"
                    "fi");
    ASSERT_TRUE(run.result.exited) << run.seen;
    EXPECT_FALSE(Has(run.seen, "timeout")) << run.seen;
    EXPECT_EQ(ExitCode(run), 0) << run.seen;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 3u) << run.out;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        double at = EndedAt(lines[i]);
        EXPECT_GE(at, 2.5);
        char line[128];
        snprintf(line, sizeof line, "vorlix: the show ended at %.3f s: the end of the music; --loop starts it again",
                 at);
        EXPECT_EQ(lines[i], line);
    }
    char last[64];
    snprintf(last, sizeof last, "vorlix: the show ended at %.3f s: Escape", EndedAt(lines.back()));
    EXPECT_EQ(lines.back(), last);
}

// The export says what it makes before its first frame, and how the show
// ended before its closing line.
TEST_F(Terminal, ExportSaysItsPlanFirstAndHowItEnded)
{
    struct Case {
        const char* what;
        const char* timeline;
        const char* options;
        int frames;
        const char* said; // after "vorlix: the show ended at T s: "
        double at;
    } cases[] = {
        {"the end of the music", "0.5s a mark\n", "", 3, "the end of the music", 3.0},
        {"finish", "1.5s finish\n", "", 2, "the sync point \"finish\"", 2.0},
        {"endproduct", "0.5s endproduct\n", "", 1, "the sync point \"endproduct\"", 1.0},
        {"--to", "0.5s a mark\n", "--to 2", 2, "the end of the range (--to 2)", 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = RunDir("export");
        UseShortMusic(dir, 3.0);
        UseTimeline(dir, c.timeline);
        // At one frame a second the progress says every frame.
        ProgramRun run = Drive(dir, "", std::string("--export out.mp4 --fps 1 --size 320x180 ") + c.options);
        ASSERT_TRUE(run.result.exited) << run.seen;
        ASSERT_EQ(ExitCode(run), 0) << run.seen << run.err;
        std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), size_t(c.frames) + 3) << run.out;
        std::string plan = "out.mp4: exporting 320x180 at 1 fps, " + std::to_string(c.frames) + " frame" +
                           (c.frames == 1 ? "" : "s") + ", with glow ";
        EXPECT_EQ(lines[0].compare(0, plan.size(), plan), 0) << lines[0];
        for (int k = 1; k <= c.frames; ++k)
            EXPECT_EQ(lines[size_t(k)].compare(0, 6 + std::to_string(k).size(), "frame " + std::to_string(k)), 0)
                << lines[size_t(k)];
        char ended[128];
        snprintf(ended, sizeof ended, "vorlix: the show ended at %.3f s: %s", c.at, c.said);
        EXPECT_EQ(lines[size_t(c.frames) + 1], ended);
        EXPECT_EQ(lines[size_t(c.frames) + 2].compare(0, 9 + std::to_string(c.frames).size(),
                                                       "out.mp4: " + std::to_string(c.frames)),
                  0)
            << lines.back();
    }
}

} // namespace
