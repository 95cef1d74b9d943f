#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "assets/model_paths.h"
#include "scene_fixture.h"
#include "scenes/scene_common.h"
#include "support/gl_error_lines.h"
#include "support/test_support.h"

namespace {

class Scenes : public ::testing::Test {
protected:
    void SetUp() override
    {
        glErrors.Mark();
        ASSERT_TRUE(SetUpSceneTests());
        fakeLevel = 0.0f;
        WriteSyncFile({});
    }
    // A step of the engine's drawing that leaves a GL error fails the test
    // that drew it (the steps are checked in a VORLIX_GL_CHECKS build).
    void TearDown() override { EXPECT_EQ(glErrors.Since(), "") << "a GL step left an error"; }

    GlErrorLines glErrors;
};

// Colour of the last polygon drawn (the flash, when a scene draws one) and
// the window area covered by the trailing polygons of that colour and depth.
struct LastQuad {
    float r = -1, g = -1, b = -1, a = -1;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
};

LastQuad LastPolygon(const std::vector<FbPrimitive>& all)
{
    std::vector<FbPrimitive> polygons = Polygons(all);
    LastQuad q;
    if (polygons.empty())
        return q;
    const FbVertex& ref = polygons.back().vertices[0];
    q.r = ref.r;
    q.g = ref.g;
    q.b = ref.b;
    q.a = ref.a;
    for (auto it = polygons.rbegin(); it != polygons.rend(); ++it) {
        const FbVertex& v0 = it->vertices[0];
        if (v0.r != ref.r || v0.z != ref.z)
            break;
        for (const FbVertex& v : it->vertices) {
            q.minX = std::min(q.minX, v.x);
            q.maxX = std::max(q.maxX, v.x);
            q.minY = std::min(q.minY, v.y);
            q.maxY = std::max(q.maxY, v.y);
        }
    }
    return q;
}

bool CoversWindow(const LastQuad& q)
{
    return q.minX <= 0.5f && q.maxX >= 1919.5f && q.minY <= 0.5f && q.maxY >= 1079.5f;
}

// A flash at rest (exactly black) adds nothing and is left out; where a
// flash of 0 is expected, either none or a black one may come last.
void ExpectFlash(const LastQuad& q, float value, float tolerance, const std::string& where)
{
    if (value == 0.0f && !CoversWindow(q))
        return;
    EXPECT_NEAR(q.r, value, tolerance) << where;
    EXPECT_NEAR(q.g, value, tolerance) << where;
    EXPECT_NEAR(q.b, value, tolerance) << where;
    EXPECT_NEAR(q.a, value, tolerance) << where;
    EXPECT_TRUE(CoversWindow(q)) << where << ": the flash covers the whole window";
}

// Window points away from the logo and the words.
const int kProbePoints[][2] = {{960, 540}, {5, 5}, {1915, 1075}, {1700, 200}, {300, 900}};

void ExpectWindowGrey(int expected, const std::string& where)
{
    for (const auto& p : kProbePoints)
        EXPECT_NEAR(PixelGrey(p[0], p[1]), expected, 2) << where << " at " << p[0] << "," << p[1];
}

// --- constants ---------------------------------------------------------------

TEST(SceneConstants, FlashEndIsOneFloatBelowTheNearestTo19_215)
{
    EXPECT_EQ(kSceneFlashEnd, std::nextafter(19.215f, 0.0f));
    EXPECT_LT(kSceneFlashEnd, 19.215f);
}

// --- scene 00 ----------------------------------------------------------------

TEST_F(Scenes, Scene00FlashOnTheShowClock)
{
    TestShow show;
    show.Load();
    struct Row {
        double time;
        float flash;
    };
    const Row rows[] = {
        {0.5, 1.0f}, {1.0, 1.0f}, {2.0, 0.5f}, {3.0, 0.0f}, {6.0, 0.0f}, {9.2, 0.0f},
        {10.0, 0.8f / 1.492f}, {10.692, 1.0f}, {11.0, 1.0f}, {30.0, 1.0f},
    };
    for (const Row& row : rows) {
        std::vector<FbPrimitive> fb = Feedback([&] { show.FrameAt(row.time); });
        ExpectFlash(LastPolygon(fb), row.flash, 2e-3f, "show time " + std::to_string(row.time));
    }
    // Between its keys of 0 the flash is exactly black: no quad at all.
    EXPECT_FALSE(CoversWindow(LastPolygon(Feedback([&] { show.FrameAt(6.0); }))));
    EXPECT_EQ(show.demo->SceneIndex(), 0);
    EXPECT_EQ(show.s00.startTime, 0.0f);
}

TEST_F(Scenes, Scene00OverlayAddsTheFlash)
{
    // On a black frame the pixels show exactly what the overlay adds.
    RyLayerDrawer layers;
    CScene00 scene(&layers);
    scene.Load("");
    struct Row {
        float time;
        int grey;
    };
    const Row rows[] = {{0.5f, 255}, {2.0f, 128}, {4.0f, 0}, {9.2f, 0}, {10.0f, 137}, {10.7f, 255}, {12.0f, 255}};
    for (const Row& row : rows) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        scene.Overlay(row.time);
        glPopAttrib();
        ExpectWindowGrey(row.grey, "time " + std::to_string(row.time));
    }
}

TEST_F(Scenes, Scene00InksTheFirstWordAtHalfStrength)
{
    RyLayerDrawer layers;
    CScene00 scene(&layers);
    scene.Load("");
    std::vector<FbPrimitive> fb = Feedback([&] {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        scene.Overlay(4.0f);
        glPopAttrib();
    });
    // Window position of a point of the words' plane (z = -1).
    auto windowX = [](float x) { return 960.0f + 960.0f * x / std::tan(35.0f * float(M_PI) / 180.0f); };
    auto windowY = [](float y) { return 540.0f + 540.0f * y / std::tan(35.0f * float(M_PI) / 180.0f); };
    int half = 0, none = 0;
    for (const FbPrimitive& p : fb) {
        if (p.token != GL_LINE_TOKEN && p.token != GL_LINE_RESET_TOKEN)
            continue;
        for (const FbVertex& v : p.vertices) {
            if (std::fabs(v.r - 0.5f) < 1e-5f) {
                ++half;
                // "in" starts 0.005 right of x = -0.5 and ends at 0.065.
                EXPECT_GE(v.x, windowX(-0.5f + 0.005f) - 0.5f);
                EXPECT_LE(v.x, windowX(-0.5f + 0.065f) + 0.5f);
                EXPECT_GE(v.y, windowY(0.2f) - 0.5f);
                EXPECT_LE(v.y, windowY(0.2f + 0.03f) + 0.5f);
            } else {
                EXPECT_EQ(v.r, 0.0f);
                ++none;
                EXPECT_LE(v.y, windowY(0.16f + 0.03f) + 0.5f); // "his" and "name" lie lower
            }
        }
    }
    EXPECT_GT(half, 0) << "\"in\" is drawn at half ink";
    EXPECT_GT(none, 0) << "\"his\" and \"name\" are drawn with no ink";

    // Pixels: on white, the half ink darkens "in" to about half and the other
    // words leave the frame white.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    scene.Overlay(4.0f);
    glPopAttrib();
    // Every pixel of a word is the frame times (1 - ink) once per line that
    // covers it: at half ink 255, 128 or, where two segments meet, 64.
    auto greys = [&](float x0, float x1, float y0, float y1) {
        std::vector<int> out;
        for (int y = int(windowY(y0)) - 2; y <= int(windowY(y1)) + 2; ++y)
            for (int x = int(windowX(x0)) - 2; x <= int(windowX(x1)) + 2; ++x)
                out.push_back(PixelGrey(x, y));
        return out;
    };
    int single = 0;
    for (int g : greys(-0.5f, -0.43f, 0.2f, 0.23f)) {
        bool halfPower = std::abs(g - 255) <= 2 || std::abs(g - 128) <= 2 || std::abs(g - 64) <= 2;
        EXPECT_TRUE(halfPower) << g;
        single += std::abs(g - 128) <= 2;
    }
    EXPECT_GT(single, 10);
    for (int g : greys(-0.5f, -0.3f, 0.12f, 0.19f))
        ASSERT_EQ(g, 255);
}

// --- the shared flash of scenes 01 and 04 to 07 --------------------------------

const int kFlashScenes[] = {1, 4, 5, 6, 7};

TEST_F(Scenes, SharedFlashOnSceneTimeThroughTheController)
{
    WriteSyncFile({"<scene01>", "<scene02>", "<scene03>", "<scene04>", "<scene05>", "<scene06>", "<scene07>"});
    for (int index : kFlashScenes) {
        SCOPED_TRACE("scene " + std::to_string(index));
        TestShow show;
        show.Load();
        show.FrameAt(0.5);
        for (int k = 0; k < index; ++k) {
            show.Fire("<scene");
            show.FrameAt(1.0 + 0.01 * k);
        }
        ASSERT_EQ(show.demo->SceneIndex(), index);
        const double start = 1.0 + 0.01 * (index - 1);
        EXPECT_FLOAT_EQ(show.list[index]->startTime, float(start));
        struct Row {
            double local;
            float flash;
        };
        const Row rows[] = {{0.05, 0.75f}, {0.1, 0.5f},   {0.2, 0.0f},    {5.0, 0.0f},  {19.015, 0.0f},
                            {19.115, 0.5f}, {19.2149, 1.0f}, {19.3, 1.0f}, {40.0, 1.0f}};
        for (const Row& row : rows) {
            std::vector<FbPrimitive> fb = Feedback([&] { show.FrameAt(start + row.local); });
            ExpectFlash(LastPolygon(fb), row.flash, 2e-3f, "local " + std::to_string(row.local));
        }
    }
}

TEST_F(Scenes, SharedFlashFirstFrameIsWhite)
{
    WriteSyncFile({"<scene01>", "<scene02>", "<scene03>", "<scene04>", "<scene05>", "<scene06>", "<scene07>"});
    TestShow show;
    show.Load();
    show.FrameAt(0.25);
    for (int k = 1; k < kSceneCount; ++k) {
        show.Fire("<scene");
        std::vector<FbPrimitive> fb = Feedback([&] { show.FrameAt(2.0 * k); });
        LastQuad q = LastPolygon(fb);
        if (k == 2 || k == 3)
            continue; // no overlay there
        ExpectFlash(q, 1.0f, 0.0f, "first frame of scene " + std::to_string(k));
    }
}

TEST_F(Scenes, SharedFlashAddsToTheFrame)
{
    struct Row {
        float local;
        int grey;
    };
    const Row rows[] = {{0.0f, 255}, {0.1f, 128}, {0.2f, 0}, {10.0f, 0}, {19.015f, 0}, {19.115f, 128}, {19.3f, 255}};
    TestShow show;
    for (int index : kFlashScenes) {
        CScene* scene = show.list[index];
        scene->Load("");
        scene->Start(100.0f, 0);
        for (const Row& row : rows) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glPushAttrib(GL_ALL_ATTRIB_BITS);
            scene->Overlay(100.0f + row.local);
            glPopAttrib();
            ExpectWindowGrey(row.grey, "scene " + std::to_string(index) + " local " + std::to_string(row.local));
        }
    }
}

TEST_F(Scenes, StartTimeKeptAcrossAPlainSyncPoint)
{
    WriteSyncFile({"<scene01>", "drum", "<scene02>"});
    TestShow show;
    show.Load();
    show.FrameAt(0.5);
    show.Fire("<scene");
    show.FrameAt(3.0);
    ASSERT_EQ(show.demo->SceneIndex(), 1);
    ExpectFlash(LastPolygon(Feedback([&] { show.FrameAt(3.05); })), 0.75f, 2e-3f, "before the plain sync");

    glClearColor(0, 0, 0, 0); // Start must set the white again
    show.Fire("drum");
    std::vector<FbPrimitive> fb = Feedback([&] { show.FrameAt(3.1); });
    EXPECT_EQ(show.demo->SceneIndex(), 1);
    EXPECT_EQ(show.demo->SyncsInScene(), 1);
    EXPECT_EQ(show.s01.startTime, 3.0f);
    ExpectFlash(LastPolygon(fb), 0.5f, 2e-3f, "after the plain sync");
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 1.0f);
    EXPECT_EQ(clear[3], 1.0f);
}

// --- a late start's replay ------------------------------------------------------

// A replayed frame leaves the overlays' key tracks (the words' fades and
// the flashes) where a drawn frame at the same time leaves them: the
// segment each search resumes from and the blend it holds, through scene
// 00's fades and flashes and the cut into scene 01's flash. It issues no
// GL call: GL's errors and its render mode stand as they were.
TEST_F(Scenes, ReplayedFramesMoveTheOverlaysKeyTracksAsDrawnFramesDo)
{
    WriteSyncFile({"<scene01>", "<scene02>"});
    TestShow drawn;
    TestShow replayed;
    drawn.Load();
    replayed.Load();
    drawn.FrameAt(0.0);
    replayed.FrameAt(0.0);
    auto tracks = [](TestShow& show) {
        return std::vector<RyKeyTrack*>{&show.s00.line1Fade, &show.s00.line2Fade, &show.s00.line3Fade,
                                        &show.s00.flashTrack, &show.s01.flashTrack};
    };
    for (int step = 1; step <= 60; ++step) {
        const double t = 0.2 * step; // 0.2 to 12 s; the cut at 10.7 s
        SCOPED_TRACE("t = " + std::to_string(t));
        if (step == 54) {
            drawn.Fire("<scene01>");
            replayed.Fire("<scene01>");
        }
        drawn.FrameAt(t);
        fakeNow = t;
        ASSERT_TRUE(replayed.demo->Advance());
        while (glGetError() != GL_NO_ERROR) {
        }
        replayed.demo->ReplayFrame(float(t));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        GLint mode = 0;
        glGetIntegerv(GL_RENDER_MODE, &mode);
        EXPECT_EQ(mode, GL_RENDER);
        ASSERT_EQ(replayed.demo->SceneIndex(), drawn.demo->SceneIndex());
        std::vector<RyKeyTrack*> a = tracks(drawn), b = tracks(replayed);
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(b[i]->lastIndex, a[i]->lastIndex) << "track " << i;
            EXPECT_EQ(b[i]->current.time, a[i]->current.time) << "track " << i;
            EXPECT_EQ(b[i]->current.color.a, a[i]->current.color.a) << "track " << i;
        }
    }
    EXPECT_EQ(drawn.demo->SceneIndex(), 1);
}

TEST_F(Scenes, ReplayedFramesMoveEachSceneModelClockAsRenderedFramesDo)
{
    // In a folder of its own: here every camera is animated, so the clocks run.
    char home[4096];
    ASSERT_NE(getcwd(home, sizeof home), nullptr);
    std::string dir = MakeTempDir("animated");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    WriteShowData(FixtureImages(), true);
    WriteSyncFile({"<scene01>", "<scene02>", "<scene03>", "<scene04>", "<scene05>", "<scene06>", "<scene07>"});
    {
        TestShow show;
        show.Load();
        show.FrameAt(0.0);
        for (int k = 0; k < kSceneCount; ++k) {
            SCOPED_TRACE("scene " + std::to_string(k));
            if (k > 0) {
                show.Fire("<scene");
                show.FrameAt(10.0 * k);
            }
            ASSERT_EQ(show.demo->SceneIndex(), k);
            RyModel3DS& model = show.list[k]->AnimatedModel();
            // Steps that wrap (100 frames is 3.33 s) and one that does not,
            // drawn and replayed in turn: each moves the clock by one step of
            // the model's own rule from where it stood.
            struct Step {
                double seconds;
                bool drawn;
            } steps[] = {{3.7, true}, {1.25, true}, {3.7, false}, {1.25, false}};
            for (const Step& s : steps) {
                const bool drawn = s.drawn;
                const double step = s.seconds;
                const float frame = model.Frame();
                const float last = model.LastTime();
                const double t = double(last) + step;
                if (drawn)
                    show.FrameAt(t);
                else
                    show.demo->ReplayFrame(float(t));
                SCOPED_TRACE(drawn ? "drawn" : "replayed");
                EXPECT_EQ(model.LastTime(), float(t)) << "the frame moves the model the scene names";
                EXPECT_EQ(model.Frame(), StepModelClock(frame, float(t) - last, 30.0f, 0, model.EndFrame()));
            }
        }
    }
    ASSERT_EQ(chdir(home), 0);
}

// --- scenes 02 and 03 -----------------------------------------------------------

TEST_F(Scenes, Scenes02And03DrawNoOverlay)
{
    WriteSyncFile({"<scene01>", "<scene02>", "<scene03>", "<scene04>"});
    TestShow show;
    show.Load();
    show.FrameAt(0.5);
    for (int index = 1; index <= 3; ++index) {
        show.Fire("<scene");
        show.FrameAt(1.0 * index);
        if (index < 2)
            continue;
        CScene* scene = show.list[index];
        // The overlay alone draws nothing at any time.
        for (float t : {0.0f, 0.1f, 20.0f})
            EXPECT_TRUE(Feedback([&] { scene->Overlay(float(index) + t); }).empty());
        // A whole frame draws just what the scene's render draws.
        fakeNow = index + 0.1;
        size_t frame = Feedback([&] { show.demo->Frame(); }).size();
        size_t render = Feedback([&] {
            glPushAttrib(GL_ALL_ATTRIB_BITS);
            scene->Render(float(index + 0.1), nullptr);
            glPopAttrib();
        }).size();
        EXPECT_EQ(frame, render) << "scene " << index;
        EXPECT_GT(render, 0u);
    }
}

// --- layers and the music level ------------------------------------------------

// Per layered scene: the far plane of its view, its level scale and what
// decides a layer's place (depth of the plane, or height for the floors).
enum class Layout { Plane, Floor };
struct LayerScene {
    int index;
    float levelScale;
    Layout layout;
    double base; // z of the plane, or y of the floor
};
const LayerScene kLayerScenes[] = {
    {0, 0.1f, Layout::Plane, -2.0},
    {2, 0.2f, Layout::Floor, -0.5},
    {3, 0.2f, Layout::Floor, -0.5},
    {5, 0.02f, Layout::Plane, -50.0},
};

std::vector<FbPrimitive> RenderLayers(CScene* scene, float time)
{
    return Polygons(Feedback([&] {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        scene->Render(time, nullptr);
        glPopAttrib();
    }));
}

// Splits the ten quads' polygons into quads (clipping may split or not).
std::vector<std::vector<FbVertex>> Quads(const std::vector<FbPrimitive>& polygons)
{
    std::vector<std::vector<FbVertex>> quads(10);
    size_t per = polygons.size() / 10;
    for (size_t k = 0; k < polygons.size() && per > 0; ++k)
        for (const FbVertex& v : polygons[k].vertices)
            quads[std::min<size_t>(k / per, 9)].push_back(v);
    return quads;
}

TEST_F(Scenes, LayersCoincideInSilence)
{
    TestShow show;
    fakeLevel = 0.0f;
    const float time = 3.0f;
    for (const LayerScene& ls : kLayerScenes) {
        SCOPED_TRACE("scene " + std::to_string(ls.index));
        CScene* scene = show.list[ls.index];
        scene->Load("");
        std::vector<FbPrimitive> polygons = RenderLayers(scene, time);
        ASSERT_GE(polygons.size(), 10u);
        ASSERT_EQ(polygons.size() % 10, 0u);
        std::vector<std::vector<FbVertex>> quads = Quads(polygons);
        for (int q = 0; q < 10; ++q) {
            ASSERT_EQ(quads[q].size(), quads[0].size());
            for (size_t k = 0; k < quads[q].size(); ++k) {
                const FbVertex& v = quads[q][k];
                const FbVertex& ref = quads[q % 2][k];
                // Every quad lies where the first does.
                EXPECT_EQ(v.x, quads[0][k].x);
                EXPECT_EQ(v.y, quads[0][k].y);
                EXPECT_EQ(v.z, quads[0][k].z);
                // Layers of one set share their texture offsets.
                EXPECT_EQ(v.s, ref.s);
                EXPECT_EQ(v.t, ref.t);
                EyePoint e = ToEye(v, kScreenFarLayers);
                if (ls.layout == Layout::Plane)
                    EXPECT_NEAR(e.z, ls.base, 1e-3 * -ls.base);
                else
                    EXPECT_NEAR(e.y, ls.base, 1e-3);
            }
        }
        // The first set scrolls with 0.1 per second; the second holds still
        // in silence.
        for (size_t k = 0; k < quads[0].size(); ++k)
            EXPECT_NEAR(quads[0][k].s - quads[1][k].s, 0.1f * time, 1e-4f);
    }
}

TEST_F(Scenes, LayersSpreadWithTheLevel)
{
    TestShow show;
    struct Row {
        int index;
        float level;
        double tolerance; // depth read back from feedback loses precision far away
    };
    const Row rows[] = {{0, 50.0f, 1e-3}, {2, 100.0f, 5e-3}, {3, 100.0f, 5e-3}, {5, 5000.0f, 3e-2}};
    for (const Row& row : rows) {
        const LayerScene& ls = *std::find_if(std::begin(kLayerScenes), std::end(kLayerScenes),
                                             [&](const LayerScene& l) { return l.index == row.index; });
        SCOPED_TRACE("scene " + std::to_string(row.index));
        CScene* scene = show.list[row.index];
        scene->Load("");
        fakeLevel = row.level;
        std::vector<std::vector<FbVertex>> quads = Quads(RenderLayers(scene, 2.0f));
        const double L = double(row.level * ls.levelScale);
        for (int q = 0; q < 10; ++q) {
            ASSERT_FALSE(quads[q].empty());
            const int i = q / 2;
            const bool firstSet = q % 2 == 0;
            const double step = firstSet ? 0.001 : 0.0021;
            const double expected = ls.base - step * i * L;
            if (ls.layout == Layout::Plane) {
                for (const FbVertex& v : quads[q])
                    EXPECT_NEAR(ToEye(v, kScreenFarLayers).z, expected, row.tolerance) << "quad " << q;
            } else if (firstSet) {
                // The first set sinks.
                for (const FbVertex& v : quads[q])
                    EXPECT_NEAR(ToEye(v, kScreenFarLayers).y, expected, row.tolerance) << "quad " << q;
            } else {
                // The second set stays at -0.5 and its far edge moves away.
                double farthest = 0.0;
                for (const FbVertex& v : quads[q]) {
                    EyePoint e = ToEye(v, kScreenFarLayers);
                    EXPECT_NEAR(e.y, -0.5, row.tolerance) << "quad " << q;
                    farthest = std::min(farthest, e.z);
                }
                EXPECT_NEAR(farthest, -10.0 - step * i * L, row.tolerance) << "quad " << q;
            }
        }
    }
    fakeLevel = 0.0f;
}

} // namespace
