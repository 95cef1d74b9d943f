// The real program as a user runs it: built binary, its own working
// directory, keys and window requests sent from outside, its log read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

TEST(Binary, EmptyWorkingDirectoryEndsWithAFatalMessageNamingTheData)
{
    std::string dir = MakeTempDir("empty");
    ChildResult r = RunCommand(dir, "exec " + Quote(DemoBinary()), 60.0);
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
        "MESA_EXTENSION_OVERRIDE=-GL_ARB_multitexture " + Quote(DemoBinary()) + " & pid=$!\n"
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

} // namespace
