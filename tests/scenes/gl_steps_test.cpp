// GL errors after the engine's drawing steps: the report names the step and
// the error, in the log and on the standard error stream, and in the build
// that checks the steps (VORLIX_GL_CHECKS) an error planted inside a
// step is reported under that step's name.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/gl_check.h"
#include "postfx/glow_pass.h"
#include "support/gl_error_lines.h"
#include "support/test_support.h"
#include "timeline/demo.h"
#include "timeline/sync_file.h"

namespace {

double now = 0.0;
double Now()
{
    return now;
}
void Terminate() {}

class Host : public RyDemoHost {
public:
    double Now() override { return ::Now(); }
    void EndShow() override { Terminate(); }
};

// Where a scene makes its deliberate error.
enum class Plant { Nothing, Start, Render, Overlay };

// A scene that draws nothing and, when told, makes one GL error in one of
// its operations: an unknown capability in Start and Render, a matrix
// stack popped empty in Overlay.
class PlantingScene : public CScene {
public:
    void Render(float, RyGlowPass*) override
    {
        if (plant == Plant::Render)
            glEnable(GLenum(0x7FFF));
    }
    void Overlay(float) override
    {
        if (plant == Plant::Overlay) {
            glMatrixMode(GL_MODELVIEW);
            glPopMatrix();
        }
    }
    LoadFailure Load(const char*) override { return LoadFailure::None(); }
    void Start(float, int) override
    {
        if (plant == Plant::Start)
            glEnable(GLenum(0x7FFF));
    }

    Plant plant = Plant::Nothing;
};

class GlSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenTestContext(1920, 1080));
        mkdir("data", 0755);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

TEST_F(GlSteps, AReportNamesTheStepAndTheErrorInOneLine)
{
    GlErrorLines lines;
    lines.Mark();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReportGlErrors("a clean step")) << "no error, no line";
    glEnable(GLenum(0x7FFF));
    EXPECT_TRUE(ReportGlErrors("the planted step"));
    EXPECT_FALSE(ReportGlErrors("the step after")) << "the flags were read";
    std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "GL error in the planted step: GL_INVALID_ENUM\n";
    EXPECT_EQ(lines.Since(), line);
    EXPECT_EQ(said, "vorlix: " + line);
}

TEST_F(GlSteps, AnExpectedRejectionIsDroppedAndAnyOtherErrorReported)
{
    struct Case {
        const char* made;
        void (*make)();
        bool dropped;
        const char* line;
    } cases[] = {
        {"nothing", [] {}, false, ""},
        {"the rejection", [] { glActiveTextureARB(GL_TEXTURE0 + GL_TEXTURE0); }, true, ""},
        {"another error", [] { glEndList(); }, false, "GL error in the bind: GL_INVALID_OPERATION\n"},
    };
    for (const Case& c : cases) {
        GlErrorLines lines;
        lines.Mark();
        testing::internal::CaptureStderr();
        c.make();
        EXPECT_EQ(c.dropped, DropExpectedGlError(GL_INVALID_ENUM, "the bind")) << c.made;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(lines.Since(), c.line) << c.made;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << c.made << ": the flags were read";
    }
}

TEST_F(GlSteps, AnErrorPlantedInAStepIsReportedWithItsName)
{
    if (!kGlStepsChecked)
        GTEST_SKIP() << "this build does not check the GL steps (configure with -DVORLIX_GL_CHECKS=ON)";
    struct Case {
        const char* point; // reported before the planted frame; "" for none
        int scene;         // the scene that plants
        Plant plant;
        const char* line;
    } cases[] = {
        {"", 0, Plant::Render, "GL error in scene 00 render: GL_INVALID_ENUM\n"},
        // A plain point starts the scene again.
        {"plain", 0, Plant::Start, "GL error in scene 00 start: GL_INVALID_ENUM\n"},
        {"<scene01", 1, Plant::Overlay, "GL error in scene 01 overlay: GL_STACK_UNDERFLOW\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<SyncPoint> points;
        if (*c.point) {
            SyncPoint point = {};
            snprintf(point.name, sizeof point.name, "%s", c.point);
            point.offset = 44100;
            points.push_back(point);
        }
        WriteBytes("data/syncpoints.rys", EncodeSyncFile(points));
        std::vector<PlantingScene> scenes(kSceneCount);
        CScene* list[kSceneCount];
        for (int k = 0; k < kSceneCount; ++k)
            list[k] = &scenes[size_t(k)];
        RyGlowPass glow;
        Host host;
        RyDemo demo(nullptr, &glow, list, &host);
        LoadFailure failure = demo.Load("data/syncpoints.rys");
        ASSERT_FALSE(failure.Failed()) << failure.format;

        GlErrorLines lines;
        lines.Mark();
        testing::internal::CaptureStderr();
        now = 0.0;
        demo.Frame();
        EXPECT_EQ(lines.Since(), "") << "a clean frame reports nothing";
        if (*c.point)
            demo.ReportSync(c.point);
        scenes[size_t(c.scene)].plant = c.plant;
        now = 0.5;
        demo.Frame();
        scenes[size_t(c.scene)].plant = Plant::Nothing;
        now = 1.0;
        demo.Frame();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lines.Since(), c.line) << "one line, from the step that made the error";
        EXPECT_EQ(said, std::string("vorlix: ") + c.line);
    }
}

} // namespace
