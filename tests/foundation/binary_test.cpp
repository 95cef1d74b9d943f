// The real program as a user runs it: built binary, its own working
// directory, keys and window requests sent from outside, its log read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace {


TEST(Binary, EmptyWorkingDirectoryEndsWithAFatalMessageNamingTheData)
{
    std::string dir = MakeTempDir("empty");
    ChildResult r = RunCommand(dir, "exec " + ShellQuote(DemoBinary()), 60.0);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << (r.timedOut ? " (timed out)" : "");
    EXPECT_EQ(r.exitCode, 0);
    std::string log = ReadText(dir + "/demo.log");
    size_t named = log.find("./data/");
    ASSERT_NE(named, std::string::npos) << log;
    size_t lastError = log.find("GetLastError: ", named);
    ASSERT_NE(lastError, std::string::npos) << log;
    EXPECT_NE(log.find("No such file or directory", lastError), std::string::npos) << log;
    EXPECT_FALSE(FileExists(dir + "/capture")) << "the program creates no folders";
}

TEST(Binary, MissingMultitextureShowsTheErrorBoxAndExitsNormally)
{
    std::string dir = MakeTempDir("noext");
    // Start the program, wait for its box, press the box's button, wait.
    std::string script =
        "MESA_EXTENSION_OVERRIDE=-GL_ARB_multitexture " + ShellQuote(DemoBinary()) + " & pid=$!\n"
        "id=''\n"
        "for i in $(seq 1 200); do\n"
        "  id=$(xwininfo -root -tree | grep '\"ERROR!\"' | awk '{print $1}' | head -n 1)\n"
        "  [ -n \"$id\" ] && break\n"
        "  sleep 0.1\n"
        "done\n"
        "[ -n \"$id\" ] || { echo 'no ERROR! box'; kill $pid; exit 10; }\n"
        "echo \"box $id\"\n"
        "sleep 0.3\n"
        "xdotool key --window $id Return\n"
        "wait $pid; echo \"exit $?\"\n";
    std::string output;
    ChildResult r = RunCommand(dir, script, 60.0, &output);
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

    // Starts the show, waits for its window to be shown, runs the given
    // commands against it, then waits for the program to end.
    ChildResult Play(const std::string& dir, const std::string& action, std::string* output,
                     const std::string& options = "")
    {
        std::string script =
            ShellQuote(DemoBinary()) + " " + options + " & pid=$!\n"
            "for i in $(seq 1 600); do\n"
            "  grep -q 'FMOD: Unpausing' demo.log 2>/dev/null && break\n"
            "  kill -0 $pid 2>/dev/null || break\n"
            "  sleep 0.1\n"
            "done\n"
            "sleep 1\n" +
            action + "\n"
            "for i in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
            "if kill -0 $pid 2>/dev/null; then echo 'still running'; kill -9 $pid; fi\n"
            "wait $pid; echo \"exit $?\"\n";
        return RunCommand(dir, script, 180.0, output);
    }
};

TEST_F(BinaryWithData, EscapeEndsTheShow)
{
    struct Case {
        const char* what;
        const char* keys;
    } cases[] = {
        {"held", "xdotool keydown Escape; sleep 3; xdotool keyup Escape"},
        // Fullscreen frames take a few hundred milliseconds here: the tap
        // begins and ends between two of them.
        {"tapped between two frames", "xdotool keydown Escape keyup Escape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = RunDir("escape");
        std::string output;
        ChildResult r = Play(dir, c.keys, &output);
        ASSERT_TRUE(r.exited) << output;
        EXPECT_NE(output.find("exit 0"), std::string::npos) << output << ReadText(dir + "/demo.log");
        EXPECT_EQ(output.find("still running"), std::string::npos) << output;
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
        // The pointer over the middle of the picture, then the show ended.
        ChildResult r = Play(dir,
                             "xdotool mousemove 320 180; sleep 0.5; echo \"pointer $(" + ShellQuote(pointerState) +
                                 ")\"; xdotool keydown Escape; sleep 2; xdotool keyup Escape",
                             &output, c.options);
        ASSERT_TRUE(r.exited) << output;
        EXPECT_NE(output.find(std::string("pointer ") + c.expected), std::string::npos) << output;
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
    ASSERT_TRUE(r.exited) << output;
    EXPECT_NE(output.find("exit 0"), std::string::npos) << output << ReadText(dir + "/demo.log");
    EXPECT_EQ(output.find("still running"), std::string::npos) << output;
    EXPECT_EQ(output.find("no window"), std::string::npos) << output;
}

} // namespace
