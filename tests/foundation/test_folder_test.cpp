// A test program leaves nothing behind: neither in the folder it is started
// from (a source tree, say) nor in the temporary folder it works in.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

} // namespace

TEST(TestFolder, ATestProgramThatWritesFixturesLeavesNothingBehind)
{
    const char* program = getenv("VORLIX_WRITING_TEST");
    ASSERT_TRUE(program && *program) << "VORLIX_WRITING_TEST names a test program that writes files";
    std::string dir = MakeTempDir("leaves-nothing");
    ASSERT_EQ(0, mkdir((dir + "/start").c_str(), 0755));
    ASSERT_EQ(0, mkdir((dir + "/tmp").c_str(), 0755));

    // These cases write their 3DS fixtures into folders of their own.
    std::string output;
    ChildResult r = RunCommand(dir,
                               "cd start && TMPDIR=" + ShellQuote(dir + "/tmp") + " exec " + ShellQuote(program) +
                                   " --gtest_filter='Check3ds.*Accepted*'",
                               120.0, &output);
    ASSERT_TRUE(r.exited) << output;
    EXPECT_EQ(0, r.exitCode) << output;
    EXPECT_EQ(std::string::npos, output.find("0 tests")) << "the filter chose no test:\n" << output;
    EXPECT_EQ(Names(dir + "/start"), std::vector<std::string>{}) << "written where the program was started";
    EXPECT_EQ(Names(dir + "/tmp"), std::vector<std::string>{}) << "its temporary folder was not removed";
}
