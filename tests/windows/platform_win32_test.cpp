// The Windows side of the platform layer and the path code above it, run
// under Wine: full paths, the folder lookup that ignores letter case, file
// removal with its error code and text, bounded formatting, the log's
// text-mode line ends, and the system's own reason when a file cannot be
// opened.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "assets/model_paths.h"
#include "platform/platform.h"
#include "core/log.h"
#include "support/test_support.h"
#include "timeline/sync_file.h"

namespace {

std::string WorkingDir()
{
    char cwd[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
    return n > 0 && n < sizeof cwd ? cwd : "";
}

// A fresh folder that becomes the working directory for one test.
class InFreshDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = WorkingDir();
        dir = MakeTempDir("win");
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
    }
    void TearDown() override { SetCurrentDirectoryA(previous.c_str()); }

    std::string previous;
    std::string dir;
};

} // namespace

TEST_F(InFreshDir, FullPathResolvesAgainstTheWorkingDirectoryWithBackslashes)
{
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"a.3ds", dir + "\\a.3ds"},
        {"./data/scene01/scene_01.3ds", dir + "\\data\\scene01\\scene_01.3ds"},
        {"data\\..\\b.png", dir + "\\b.png"},
        {"C:\\x\\.\\y\\..\\z", "C:\\x\\z"},
    };
    for (const Case& c : cases) {
        char out[MAX_PATH];
        ASSERT_TRUE(PlatformFullPath(c.name, out, sizeof out)) << c.name;
        EXPECT_EQ(std::string(out), c.expected) << c.name;
    }
    char small[8];
    EXPECT_FALSE(PlatformFullPath("a.3ds", small, sizeof small));
    EXPECT_STREQ(small, "");
}

TEST_F(InFreshDir, ModelDirectoryAndMapPathsUseTheSystemsSeparator)
{
    ASSERT_TRUE(CreateDirectoryA("data", nullptr));
    ASSERT_TRUE(CreateDirectoryA("data\\scene01", nullptr));
    ASSERT_TRUE(CreateDirectoryA("data\\scene01\\Maps", nullptr));
    WriteBytes("data\\scene01\\Maps\\Wood.PNG", {1, 2, 3});

    char model[MAX_PATH];
    ASSERT_TRUE(ModelDirectory("./data/scene01/scene_01.3ds", model, sizeof model));
    EXPECT_EQ(std::string(model), dir + "\\data\\scene01");

    struct Case {
        const char* map;
        std::string expected;
    } cases[] = {
        {"maps\\wood.png", dir + "\\data\\scene01\\Maps\\Wood.PNG"}, // the entries' real names
        {"MAPS/WOOD.PNG", dir + "\\data\\scene01\\Maps\\Wood.PNG"},
        {"missing.jpg", dir + "\\data\\scene01\\missing.jpg"},        // kept as written
    };
    for (const Case& c : cases) {
        char out[1024];
        ResolveMapPath(model, c.map, out, sizeof out);
        EXPECT_EQ(std::string(out), c.expected) << c.map;
        EXPECT_EQ(FileExists(out), std::string(c.map) != "missing.jpg") << c.map;
    }
}

TEST_F(InFreshDir, FindNoCaseGivesTheRealNameAndTakesNoWildcards)
{
    WriteBytes("Cloud.Png", {1});
    struct Case {
        const char* name;
        size_t size;
        bool found;
        const char* real;
    } cases[] = {
        {"cloud.png", 64, true, "Cloud.Png"},
        {"CLOUD.PNG", 64, true, "Cloud.Png"},
        {"Cloud.Png", 64, true, "Cloud.Png"},
        {"cloud.jpg", 64, false, ""},
        {"*.png", 64, false, ""},
        {"cloud.pn?", 64, false, ""},
        {"cloud.png", 9, false, ""}, // the real name does not fit
    };
    for (const Case& c : cases) {
        char out[64] = "stale";
        EXPECT_EQ(PlatformFindNoCase(dir.c_str(), c.name, out, c.size), c.found) << c.name;
        EXPECT_STREQ(out, c.real) << c.name;
    }
}

TEST_F(InFreshDir, DeleteFileReportsTheSystemsErrorAndItsText)
{
    WriteBytes("old.log", {1});
    EXPECT_TRUE(PlatformDeleteFile("old.log"));
    EXPECT_FALSE(FileExists("old.log"));

    SetLastError(0);
    EXPECT_FALSE(PlatformDeleteFile("old.log"));
    unsigned code = PlatformLastError();
    EXPECT_EQ(code, unsigned(ERROR_FILE_NOT_FOUND));
    char text[512] = "stale";
    PlatformErrorText(code, text, sizeof text);
    std::string message(text);
    ASSERT_GT(message.size(), 2u);
    EXPECT_EQ(message.substr(message.size() - 2), "\r\n") << message; // the system's own line end

    char cut[6];
    PlatformErrorText(code, cut, sizeof cut);
    EXPECT_EQ(std::string(cut), message.substr(0, 5));
    char none[16] = "stale";
    PlatformErrorText(0x7fff1234u, none, sizeof none);
    EXPECT_STREQ(none, "");
}

TEST(PlatformFormat, CutsAtTheBufferAndAtTheSystemsLimit)
{
    std::string longText(2000, 'x');
    struct Case {
        size_t size;
        int written;
    } cases[] = {{4096, 1023}, {1025, 1023}, {1024, 1023}, {100, 99}, {5, 4}, {1, 0}};
    for (const Case& c : cases) {
        std::string out(c.size, '?');
        int n = PlatformFormat(&out[0], c.size, "%s", longText.c_str());
        EXPECT_EQ(n, c.written) << c.size;
        EXPECT_EQ(std::string(out.c_str()), std::string(size_t(c.written), 'x')) << c.size;
    }
    char title[16];
    EXPECT_EQ(PlatformFormat(title, sizeof title, "%s\\%s", "dir", "map.png"), 11);
    EXPECT_STREQ(title, "dir\\map.png");
}

TEST(PlatformCompareNoCase, IgnoresLetterCaseOnly)
{
    EXPECT_EQ(PlatformCompareNoCase("finish", "FINISH"), 0);
    EXPECT_EQ(PlatformCompareNoCase("Finish", "finish"), 0);
    EXPECT_NE(PlatformCompareNoCase("finish", "finish2"), 0);
    EXPECT_LT(PlatformCompareNoCase("a", "B"), 0);
    EXPECT_GT(PlatformCompareNoCase("b", "A"), 0);
}

// Every write ends its line, one that came without a line end too.
TEST_F(InFreshDir, LogLinesEndInCarriageReturnAndLineFeed)
{
    Log("FMOD: Using %s\n", "dummy");
    Log("no line end");
    Log("%d\n", 80);
    EXPECT_EQ(ReadText("demo.log"), "FMOD: Using dummy\r\nno line end\r\n80\r\n");
}

// A timeline another program holds open without sharing: the reason given
// is the system's for that (ERROR_SHARING_VIOLATION), never the text of
// the C library's errno taken as a system code (EACCES, 13, reads as "The
// data is invalid.").
TEST_F(InFreshDir, ASyncFileThatCannotBeOpenedGivesTheSystemsOwnReason)
{
    WriteBytes("syncpoints.rys", EncodeSyncFile({}));
    // No sharing: every other open fails while this handle lives.
    HANDLE held =
        CreateFileA("syncpoints.rys", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    struct Case {
        const char* name;
        unsigned code;
    } cases[] = {
        {"syncpoints.rys", ERROR_SHARING_VIOLATION},
        {"missing.rys", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncPoint points[4];
        uint32_t count = 7;
        EXPECT_EQ(ReadSyncFile(c.name, points, &count), SyncFileStatus::Missing);
        EXPECT_EQ(count, 0u);
        char reason[512], expected[512];
        PlatformFailureReason(reason, sizeof reason);
        PlatformErrorText(c.code, expected, sizeof expected);
        ASSERT_STRNE(expected, "");
        // One line: the recorded reason has its line end made a blank.
        std::string wanted(expected);
        for (char& ch : wanted)
            if (ch == '\r' || ch == '\n')
                ch = ' ';
        EXPECT_EQ(std::string(reason), wanted);
    }
    CloseHandle(held);
}
