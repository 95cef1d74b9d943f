// Path resolution and the animation clock of RyModel3DS, without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>

#include "assets/model_paths.h"
#include "support/test_support.h"

namespace {

std::string WorkingDir()
{
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
}

void Touch(const std::string& path)
{
    WriteBytes(path, {1, 2, 3});
}

} // namespace

TEST(ModelDirectory, IsTheAbsoluteFolderWithoutTrailingSlash)
{
    std::string cwd = WorkingDir();
    struct Case {
        const char* path;
        std::string expected;
    } cases[] = {
        {"./data/scene01/scene_01.3ds", cwd + "/data/scene01"},
        {"data/scene04/../scene04/scene_04.3ds", cwd + "/data/scene04"},
        {"scene.3ds", cwd},
        {"/abs/dir/model.3ds", "/abs/dir"},
    };
    for (const Case& c : cases) {
        char out[4096];
        EXPECT_TRUE(ModelDirectory(c.path, out, sizeof out)) << c.path;
        EXPECT_EQ(c.expected, out) << c.path;
    }
}

TEST(ModelDirectory, TooSmallBufferNeverOverflows)
{
    char out[8];
    memset(out, 'x', sizeof out);
    EXPECT_FALSE(ModelDirectory("/a/very/long/folder/name/model.3ds", out, sizeof out));
    EXPECT_STREQ(".", out);
}

TEST(ResolveMapPath, JoinsFindsCaseAndConvertsBackslashes)
{
    std::string dir = MakeTempDir("maps");
    Touch(dir + "/refl.jpg");
    Touch(dir + "/Exact.PNG");
    Touch(dir + "/exact.png");
    ASSERT_EQ(0, system(("mkdir -p '" + dir + "/Sub/deeper'").c_str()));
    Touch(dir + "/Sub/deeper/wood.jpg");

    struct Case {
        const char* mapName;
        std::string expected;
    } cases[] = {
        {"REFL.JPG", dir + "/refl.jpg"},                       // stored in capitals, on disk in lower case
        {"refl.jpg", dir + "/refl.jpg"},                       // exact
        {"Exact.PNG", dir + "/Exact.PNG"},                     // exact wins over another case match
        {"exact.png", dir + "/exact.png"},
        {"SUB\\DEEPER\\WOOD.JPG", dir + "/Sub/deeper/wood.jpg"},  // Windows separators, every part looked up
        {"MISSING.JPG", dir + "/MISSING.JPG"},                 // nothing matches: kept as written
        {"SUB\\NOPE\\WOOD.JPG", dir + "/Sub/NOPE/WOOD.JPG"},
    };
    for (const Case& c : cases) {
        char out[1024];
        ResolveMapPath(dir.c_str(), c.mapName, out, sizeof out);
        EXPECT_EQ(c.expected, out) << c.mapName;
    }
}

TEST(ResolveMapPath, LongResultIsCutToTheBuffer)
{
    std::string longName(2000, 'A');
    char out[64];
    ResolveMapPath("/nowhere", longName.c_str(), out, sizeof out);
    EXPECT_EQ(63u, strlen(out));
    EXPECT_EQ(0, strncmp(out, "/nowhere/AAAA", 13));
}

TEST(ModelClock, FollowsTimeAndWrapsStrictlyPastTheEndFrame)
{
    // endFrame 100 at 30 frames per second, each call a step from the last time.
    struct Step {
        float time;
        float expected;
    } steps[] = {{0.0f, 0.0f}, {1.0f, 30.0f}, {2.0f, 60.0f}, {3.0f, 90.0f}, {3.4f, 0.0f}};
    float frame = 0.0f;
    float last = 0.0f;
    for (const Step& s : steps) {
        frame = StepModelClock(frame, s.time - last, 30.0f, 0, 100);
        last = s.time;
        EXPECT_NEAR(s.expected, frame, 1e-3f) << "time " << s.time;
    }
}

TEST(ModelClock, WrapBoundaries)
{
    struct Case {
        float frame, dt;
        int endFrame;
        float expected;
    } cases[] = {
        {100.0f, 0.9f / 30.0f, 100, 100.9f},  // truncates to 100: not past the end
        {100.0f, 1.0f / 30.0f, 100, 0.0f},    // 101 is past the end
        {0.0f, 60.0f, 300, 0.0f},             // first shown at 60 s: 1800 wraps to 0
        {50.0f, -1.0f, 100, 20.0f},           // time going backwards moves the clock back
        {10.0f, -1.0f, 100, -20.0f},          // and there is no lower wrap
        {0.0f, 1e30f, 100, 0.0f},             // an absurd step still wraps, without overflow
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, StepModelClock(c.frame, c.dt, 30.0f, 0, c.endFrame), 1e-3f)
            << c.frame << " + " << c.dt;
}
