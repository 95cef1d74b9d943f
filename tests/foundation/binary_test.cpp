// The real program as a user runs it: built binary, its own working
// directory, keys and window requests sent from outside, its log read back.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/capture.h"
#include "support/test_support.h"

namespace {


// The build tree's program has no installed data beside it: with no
// ./data either, it names each folder it looked in, in its log and on the
// standard error stream, and opens nothing.
TEST(Binary, NoDataFolderAnywhereEndsWithAMessageNamingEachFolderTried)
{
    std::string dir = MakeTempDir("empty");
    std::string out;
    ChildResult r = RunCommand(dir, "exec " + ShellQuote(DemoBinary()) + " 2> err.txt", kStartLimitSeconds, &out);
    ASSERT_TRUE(r.exited) << Outcome(r);
    EXPECT_EQ(r.exitCode, 1);
    char installed[4096];
    std::string binDir = DemoBinary().substr(0, DemoBinary().rfind('/'));
    ASSERT_TRUE(realpath((binDir + "/..").c_str(), installed));
    const std::string message = std::string("no data folder found: no syncpoints.rys in ./data and ") + installed +
                                "/share/vorlix/data (name the data folder with --data DIR)\n";
    EXPECT_EQ(ReadText(dir + "/demo.log"), message);
    EXPECT_EQ(ReadText(dir + "/err.txt"), "vorlix: " + message);
    EXPECT_FALSE(FileExists(dir + "/capture")) << "the program creates no folders";
}

TEST(Binary, MissingMultitextureShowsTheErrorBoxAndExitsNormally)
{
    // A data folder by name only: the box comes before anything is read.
    std::string dir = MakeTempDir("noext");
    ASSERT_EQ(0, RunCommand(dir, "mkdir data && touch data/syncpoints.rys", 60).exitCode);
    // Start the program, wait for its box, press the box's button until the
    // program has ended (a press before the box takes keys is lost).
    std::string script =
        "MESA_EXTENSION_OVERRIDE=-GL_ARB_multitexture " + ShellQuote(DemoBinary()) + " & pid=$!\n"
        "box() { id=$(xwininfo -root -tree | grep '\"ERROR!\"' | awk '{print $1}' | head -n 1); [ -n \"$id\" ]; }\n"
        "wait_until $start_limit 'the ERROR! box' box || { kill $pid; exit 10; }\n"
        "echo \"box $id\"\n"
        "wait_until $step_limit 'the end on the button of the box' "
        "eval 'xdotool key --window $id Return 2>/dev/null; ended $pid'\n"
        "reap $pid\n";
    std::string output;
    ChildResult r = RunWaitingScript(dir, script, kStartLimitSeconds + 3 * kStepLimitSeconds, &output);
    ASSERT_TRUE(r.exited) << output;
    EXPECT_EQ(r.exitCode, 0) << output;
    EXPECT_NE(output.find("box 0x"), std::string::npos) << output;
    EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
    // The box comes before any loading: nothing was logged.
    EXPECT_EQ(ReadText(dir + "/demo.log"), "");
}

// Runs on the generated show, made once and shared by the runs below.
class BinaryWithData : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_FALSE(SharedShowData().empty()); }

    std::string RunDir(const char* stem)
    {
        std::string dir = RunDirWithShowData(stem);
        EXPECT_FALSE(dir.empty());
        return dir;
    }

    // Starts the show, waits until it plays and its window has the keyboard
    // focus (a window that is not fullscreen is clicked into first), runs
    // the given commands against it, then waits for the program to end.
    // A wait that runs out prints "timeout: " and what it waited for.
    ChildResult Play(const std::string& dir, const std::string& action, std::string* output,
                     const std::string& options = "")
    {
        std::string focus = options.find("--window") != std::string::npos
                                ? "focus_window\n"
                                : "wait_until $step_limit 'the keyboard focus on the window' focused '^vorlix'\n";
        std::string script = ShellQuote(DemoBinary()) + " " + options + " & pid=$!\n"
                             "if started $pid; then\n" + focus +
                             action + "\n"
                             "fi\n"
                             "reap $pid\n";
        return RunWaitingScript(dir, script, kStartLimitSeconds + 3 * kStepLimitSeconds, output);
    }
};

TEST_F(BinaryWithData, EscapeEndsTheShow)
{
    struct Case {
        const char* what;
        const char* keys;
    } cases[] = {
        {"held", "escape_until_ended $pid"},
        // Fullscreen frames take a few hundred milliseconds here: the tap
        // begins and ends between two of them.
        {"tapped between two frames", "xdotool keydown Escape keyup Escape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = RunDir("escape");
        std::string output;
        ChildResult r = Play(dir, c.keys, &output);
        ASSERT_TRUE(r.exited) << Outcome(r) << "\n" << output;
        EXPECT_NE(output.find("exit 0"), std::string::npos) << output << ReadText(dir + "/demo.log");
        EXPECT_EQ(output.find("still running"), std::string::npos) << output;
        EXPECT_EQ(output.find("timeout"), std::string::npos) << output;
    }
}

TEST_F(BinaryWithData, PointerHiddenOverTheFullscreenShowOnly)
{
    const char* pointerState = getenv("VORLIX_POINTER_STATE");
    ASSERT_NE(pointerState, nullptr);
    struct Case {
        const char* options;
        const char* expected;
    } cases[] = {{"", "hidden"}, {"--window 640x360", "visible"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("options '") + c.options + "'");
        std::string dir = RunDir("pointer");
        std::string output;
        // The pointer over the middle of the picture, until the X server
        // shows it as expected or the limit runs out; then the show ended.
        // ("hidden WxH" or "visible WxH").
        ChildResult r = Play(dir,
                             "pointer() { " + ShellQuote(pointerState) + "; }\n"
                             "xdotool mousemove 320 180\n"
                             "wait_until $step_limit 'the pointer " + std::string(c.expected) +
                                 "' eval '[[ \"$(pointer)\" == " + c.expected + "* ]]'\n"
                                 "echo \"pointer $(pointer)\"\n"
                                 "escape_until_ended $pid",
                             &output, c.options);
        ASSERT_TRUE(r.exited) << Outcome(r) << "\n" << output;
        EXPECT_NE(output.find(std::string("pointer ") + c.expected), std::string::npos) << output;
        EXPECT_EQ(output.find("timeout"), std::string::npos) << output;
        EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
    }
}

TEST_F(BinaryWithData, ClosingTheWindowEndsTheShow)
{
    std::string dir = RunDir("close");
    std::string output;
    const char* sendClose = getenv("VORLIX_SEND_CLOSE");
    ASSERT_NE(sendClose, nullptr);
    ChildResult r = Play(dir, ShellQuote(sendClose) + " vorlix", &output);
    ASSERT_TRUE(r.exited) << Outcome(r) << "\n" << output;
    EXPECT_EQ(output.find("timeout"), std::string::npos) << output;
    EXPECT_NE(output.find("exit 0"), std::string::npos) << output << ReadText(dir + "/demo.log");
    EXPECT_EQ(output.find("still running"), std::string::npos) << output;
    EXPECT_EQ(output.find("no window"), std::string::npos) << output;
}

// Something other than a file at the timeline's place, at start-up: the
// show ends at once with the reason in its log, whatever reads the timeline
// first (a late start reads it before loading). A FIFO no one writes to
// would hold an open() for good.
TEST_F(BinaryWithData, TimelineThatIsNotAFileEndsTheStartWithItsReason)
{
    struct Case {
        const char* make;
        const char* options;
        const char* logged;
    } cases[] = {
        {"mkdir", "--window 320x180 --watch",
         "Sync file ./data/syncpoints.rys is a directory, not a file\nGetLastError: it is a directory\n"},
        {"mkfifo", "--window 320x180 --watch",
         "Sync file ./data/syncpoints.rys is not a regular file\nGetLastError: it is a FIFO\n"},
        {"mkfifo", "--window 320x180 --from 5",
         "Sync file ./data/syncpoints.rys is not a regular file\nGetLastError: it is a FIFO\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.make) + " " + c.options);
        std::string dir = MakeTempDir("odd-timeline");
        std::string shared = SharedShowData() + "/data";
        std::string output;
        ChildResult r = RunCommand(dir,
                                   "mkdir data && ln -s " + ShellQuote(shared) + "/* data/ && rm data/syncpoints.rys && " +
                                       c.make + " data/syncpoints.rys && SDL_AUDIODRIVER=dummy exec " +
                                       ShellQuote(DemoBinary()) + " " + c.options,
                                   120.0, &output);
        ASSERT_TRUE(r.exited) << (r.timedOut ? "still running after 120 s" : "killed by a signal") << "\n"
                              << ReadText(dir + "/demo.log");
        EXPECT_EQ(r.exitCode, 1) << output;
        std::string log = ReadText(dir + "/demo.log");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

// A late start at or after the show's own end, and an export onto the
// run's own log, are refused before anything is opened: one line, exit
// code 2, no log made or changed, no video.
TEST_F(BinaryWithData, RefusedBeforeAnythingIsOpened)
{
    struct Case {
        const char* options;
        const char* said;
    } cases[] = {
        {"--window --from 150", "vorlix: --from 150 is at or after the end of the show (finish at 147.192 s)\n"},
        {"--from 147.192", "vorlix: --from 147.192 is at or after the end of the show (finish at 147.192 s)\n"},
        {"--export out.mp4 --from 150",
         "vorlix: --from 150 is at or after the end of the show (finish at 147.192 s)\n"},
        {"--export out.mp4 --from 147.19",
         "vorlix: no frame falls between --from 147.19 and the end of the show (finish at 147.192 s) at 60 fps\n"},
        {"--export demo.log",
         "vorlix: --export: 'demo.log' is the run's own log (demo.log): the export does not write there\n"},
        {"--export capture/show.mp4",
         "vorlix: --export: 'capture/show.mp4' is inside the capture folder (./capture): the export does not "
         "write there\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string dir = RunDir("refused");
        ASSERT_EQ(system(("mkdir " + ShellQuote(dir + "/capture") + " && echo earlier > " +
                          ShellQuote(dir + "/demo.log"))
                             .c_str()),
                  0);
        std::string output;
        ChildResult r = RunCommand(dir, "exec " + ShellQuote(DemoBinary()) + " " + c.options, 60.0, &output);
        ASSERT_TRUE(r.exited) << output;
        EXPECT_EQ(r.exitCode, 2) << output;
        EXPECT_EQ(output, c.said);
        EXPECT_EQ(ReadText(dir + "/demo.log"), "earlier\n") << "the run's log is not touched";
        EXPECT_FALSE(FileExists(dir + "/out.mp4"));
        EXPECT_FALSE(FileExists(dir + "/capture/show.mp4"));
    }
}

uint32_t Le32(const std::vector<unsigned char>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// F1 held for a moment in scene 00 (its picture is bright to its edges), then
// Escape: fullscreen the files are the 1920 x 1080 layout byte for byte;
// in a window they have the window's size, and its bars are where the
// window has them in every row.
TEST_F(BinaryWithData, F1CapturesTheFramebufferAtItsOwnSize)
{
    struct Case {
        const char* options;
        int width, height;
        int pictureLeft, pictureRight; // columns of the 16:9 picture, bars beside it
    } cases[] = {
        {"", 1920, 1080, 0, 1920},
        // 2103-byte rows, padded to 2104; the picture is 533 wide at x 84.
        {"--window 701x300", 701, 300, 84, 617},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string dir = RunDir("f1");
        ASSERT_EQ(system(("mkdir " + ShellQuote(dir + "/capture")).c_str()), 0);
        std::string output;
        // F1 held until two frames are written.
        ChildResult r = Play(dir,
                             "xdotool keydown F1\n"
                             "wait_until $step_limit 'two captures' test -e capture/a00000001.bmp\n"
                             "xdotool keyup F1\n"
                             "escape_until_ended $pid",
                             &output, c.options);
        ASSERT_TRUE(r.exited) << Outcome(r) << "\n" << output;
        EXPECT_EQ(output.find("timeout"), std::string::npos) << output;
        EXPECT_NE(output.find("exit 0"), std::string::npos) << output;

        std::vector<unsigned char> first = ReadBytes(dir + "/capture/a00000000.bmp");
        ASSERT_FALSE(first.empty()) << "no capture; " << output << ReadText(dir + "/demo.log");
        const size_t row = BmpRowBytes(c.width);
        for (int n = 0;; ++n) {
            char name[64];
            snprintf(name, sizeof name, "/capture/a%08d.bmp", n);
            if (!FileExists(dir + name))
                break;
            SCOPED_TRACE(name);
            std::vector<unsigned char> bytes = ReadBytes(dir + name);
            ASSERT_EQ(bytes.size(), 54 + row * size_t(c.height));
            uint8_t header[kBmpHeaderBytes];
            BuildBmpHeader(header, c.width, c.height);
            EXPECT_EQ(memcmp(bytes.data(), header, kBmpHeaderBytes), 0);
            EXPECT_EQ(Le32(bytes, 18), uint32_t(c.width));
            EXPECT_EQ(Le32(bytes, 22), uint32_t(c.height));

            // Every row: black bars exactly outside the picture, the
            // picture's edge columns lit, zero padding. A readback with the
            // wrong row length slants the edge by a byte a row.
            int unlitEdges = 0;
            for (int y = 0; y < c.height; ++y) {
                const unsigned char* p = bytes.data() + 54 + row * size_t(y);
                bool barsBlack = true;
                for (int x = 0; x < c.width; ++x)
                    if (x < c.pictureLeft || x >= c.pictureRight)
                        barsBlack = barsBlack && p[x * 3] == 0 && p[x * 3 + 1] == 0 && p[x * 3 + 2] == 0;
                EXPECT_TRUE(barsBlack) << "row " << y;
                for (size_t i = size_t(c.width) * 3; i < row; ++i)
                    EXPECT_EQ(p[i], 0) << "padding of row " << y;
                auto lit = [&](int x) { return p[x * 3] + p[x * 3 + 1] + p[x * 3 + 2] > 0; };
                unlitEdges += !lit(c.pictureLeft) + !lit(c.pictureRight - 1);
                if (!barsBlack)
                    break;
            }
            EXPECT_LT(unlitEdges, c.height / 10) << "the picture reaches its edges";
        }
        EXPECT_EQ(system(("rm -rf " + ShellQuote(dir)).c_str()), 0); // megabytes of captures
    }
}

} // namespace
