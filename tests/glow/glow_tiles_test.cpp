// The shader composite leaves out the tiles certain to come out white and
// clears them white instead: the same bytes as drawing the whole viewport.
// The tile map is checked without GL against every pixel's own samples;
// the composite on GL against itself drawn whole, on made captures and on
// the show's own scenes.
#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <IL/ilut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

#include "glow_sum.h"
#include "postfx/glow_pass.h"
#include "postfx/glow_tiles.h"
#include "scenes/layer_drawer.h"
#include "scenes/scene_common.h"
#include "scenes/scenes.h"
#include "support/test_support.h"

namespace {

const int kCaptureW = 1920, kCaptureH = 1080;
const int kMapW = kCaptureW / kGlowBlock, kMapH = kCaptureH / kGlowBlock;

// Whether pixel (x, y) of the viewport lies in one of the rectangles.
std::vector<bool> Covered(const std::vector<GlowRect>& rects, int w, int h)
{
    std::vector<bool> covered(size_t(w) * h, false);
    for (const GlowRect& r : rects)
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                covered[size_t(y) * w + x] = true;
    return covered;
}

// The capture texel layer i samples at viewport pixel p along one axis, as
// nearest filtering with clamping picks it.
int Sampled(int layer, int p, int viewSize, int captureSize)
{
    const double u = 0.5 + GlowLayerTexScale(layer) * ((p + 0.5) / viewSize - 0.5);
    const int t = int(std::floor(u * captureSize));
    return t < 0 ? 0 : (t >= captureSize ? captureSize - 1 : t);
}

// Every pixel left out must have all its twenty samples in bright blocks;
// the rectangles lie inside the viewport, do not overlap and are at most
// the limit in number.
void ExpectSound(const std::vector<unsigned char>& map, int w, int h, const std::vector<GlowRect>& rects)
{
    EXPECT_LE(int(rects.size()), kGlowMaxDraws);
    long area = 0;
    for (const GlowRect& r : rects) {
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= w && r.y + r.h <= h)
            << r.x << "," << r.y << " " << r.w << "x" << r.h;
        area += long(r.w) * r.h;
    }
    const std::vector<bool> covered = Covered(rects, w, h);
    long coveredCount = 0;
    for (bool c : covered)
        coveredCount += c;
    EXPECT_EQ(coveredCount, area) << "rectangles overlap";
    std::vector<int> columns(size_t(w) * kGlowLayerCount), rows(size_t(h) * kGlowLayerCount);
    for (int i = 0; i < kGlowLayerCount; ++i) {
        for (int x = 0; x < w; ++x)
            columns[size_t(x) * kGlowLayerCount + i] = Sampled(i, x, w, kCaptureW) / kGlowBlock;
        for (int y = 0; y < h; ++y)
            rows[size_t(y) * kGlowLayerCount + i] = Sampled(i, y, h, kCaptureH) / kGlowBlock;
    }
    long wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (covered[size_t(y) * w + x])
                continue;
            for (int i = 0; i < kGlowLayerCount; ++i) {
                const int bx = columns[size_t(x) * kGlowLayerCount + i];
                const int by = rows[size_t(y) * kGlowLayerCount + i];
                wrong += map[size_t(by) * kMapW + bx] < kGlowWhiteLevel;
            }
        }
    EXPECT_EQ(wrong, 0) << "samples of dark blocks in pixels left out";
}

TEST(GlowTiles, TheTilesLeftOutSampleOnlyBrightBlocks)
{
    struct Case {
        const char* name;
        int w, h;
        // The map: bright everywhere but dark where dark(x, y).
        bool (*dark)(int, int);
        bool allDrawn, noneDrawn;
    };
    const Case cases[] = {
        {"bright everywhere", 1920, 1080, [](int, int) { return false; }, false, true},
        {"dark everywhere", 1920, 1080, [](int, int) { return true; }, true, false},
        {"one dark block in the middle", 1920, 1080, [](int x, int y) { return x == 120 && y == 67; }, false, false},
        // Every layer overfills the viewport, so no pixel samples the
        // capture's outer rim (about 10 texels), but the blocks just inside it.
        {"dark blocks on the rim", 1920, 1080,
         [](int x, int y) { return x == 0 || y == 0 || x == kMapW - 1 || y == kMapH - 1; }, false, true},
        {"dark blocks just inside the rim", 1920, 1080,
         [](int x, int y) { return x == 4 || y == 3 || x == kMapW - 5 || y == kMapH - 4; }, false, false},
        // Scattered dark blocks make more runs than the limit: gaps close.
        {"scattered dark blocks", 1920, 1080, [](int x, int y) { return (x * 7 + y * 13) % 61 == 0; }, false, false},
        // A viewport of another size and shape samples the capture all the same.
        {"one dark block, a square viewport", 800, 800, [](int x, int y) { return x == 30 && y == 100; }, false,
         false},
        {"scattered, a viewport not a multiple of the tile", 1001, 333,
         [](int x, int y) { return (x * 5 + y * 11) % 37 == 0; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> map(size_t(kMapW) * kMapH);
        for (int y = 0; y < kMapH; ++y)
            for (int x = 0; x < kMapW; ++x)
                map[size_t(y) * kMapW + x] = c.dark(x, y) ? kGlowWhiteLevel - 1 : kGlowWhiteLevel;
        const std::vector<GlowRect> rects = GlowDrawRects(map.data(), kCaptureW, kCaptureH, c.w, c.h, kGlowMaxDraws);
        ExpectSound(map, c.w, c.h, rects);
        const long area = GlowRectsArea(rects);
        if (c.allDrawn)
            EXPECT_EQ(area, long(c.w) * c.h);
        else if (c.noneDrawn)
            EXPECT_EQ(area, 0);
        else
            EXPECT_TRUE(area > 0 && area < long(c.w) * c.h) << area;
    }
}

class GlowTilesOnGl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(OpenTestContext(1920, 1080)); }

    static RyGlowPass& Glow() { return PrimedGlowPass(); }

    void SetUp() override { ASSERT_EQ(Glow().ActivePath(), GlowPath::Shader) << "this GL has no GLSL"; }
    void TearDown() override { Glow().SetWhiteTiles(true); }
};

// White where each sample clears the level, the rest drawn: the same bytes,
// bars included, with tiles left out where the content allows.
TEST_F(GlowTilesOnGl, MadeCapturesComeOutAsDrawnWhole)
{
    struct Case {
        const char* name;
        Rgba8 content;
        int x, y, w, h;
        bool someLeftOut;
    };
    Rgba8 spots = UniformContent(1920, 1080, 255);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            if ((x / 40 + y / 40) % 9 == 0 || (x > 900 && x < 1000 && y > 500 && y < 560)) {
                unsigned char* p = &spots.pixels[(size_t(y) * 1920 + x) * 4];
                p[x % 3] = (unsigned char)(x * 7 + y);
            }
    const Case cases[] = {
        // At the level every pixel saturates; one below, none does.
        {"the white level everywhere", UniformContent(1920, 1080, kGlowWhiteLevel), 0, 0, 1920, 1080, true},
        {"one level below it", UniformContent(1920, 1080, kGlowWhiteLevel - 1), 0, 0, 1920, 1080, false},
        {"white with dark spots", spots, 0, 0, 1920, 1080, true},
        {"white with dark spots on a smaller viewport", spots, 1000, 200, 800, 800, true},
        {"smooth dark content", SmoothContent(1920, 1080), 0, 0, 1920, 1080, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glClearColor(0.3f, 0.6f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        Glow().SetWhiteTiles(false);
        CompositeContent(Glow(), c.content, c.x, c.y, c.w, c.h);
        const Rgba8 whole = ReadWindow(0, 0, 1920, 1080);
        EXPECT_EQ(Glow().LastDrawnShare(), 1.0);
        glClear(GL_COLOR_BUFFER_BIT);
        Glow().SetWhiteTiles(true);
        CompositeContent(Glow(), c.content, c.x, c.y, c.w, c.h);
        const Rgba8 tiled = ReadWindow(0, 0, 1920, 1080);
        EXPECT_TRUE(whole.pixels == tiled.pixels) << "the pictures differ";
        if (c.someLeftOut)
            EXPECT_LT(Glow().LastDrawnShare(), 1.0);
        else
            EXPECT_EQ(Glow().LastDrawnShare(), 1.0);
    }
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
}

// What a frame's outer attribute push must undo of the composite: the
// state the next frame's scene draws with. The software GL's pop restores
// only the groups it saw change since the push, and a push and pop nested
// around the composite's list hid the list's changes from the outer pop:
// the next frame's models then drew with the capture bound and the layer
// weight as their colour.
struct FrameState {
    GLint activeUnit = 0, boundOnUnit0 = 0;
    GLboolean textureOnUnit0 = GL_FALSE, depthTest = GL_FALSE, blend = GL_FALSE;
    GLfloat colour[4] = {0, 0, 0, 0};

    static FrameState Read()
    {
        FrameState s;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeUnit);
        glGetFloatv(GL_CURRENT_COLOR, s.colour);
        s.depthTest = glIsEnabled(GL_DEPTH_TEST);
        s.blend = glIsEnabled(GL_BLEND);
        glActiveTextureARB(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.boundOnUnit0);
        s.textureOnUnit0 = glIsEnabled(GL_TEXTURE_2D);
        glActiveTextureARB(GLenum(s.activeUnit));
        return s;
    }
};

void ExpectSameState(const FrameState& before, const FrameState& after)
{
    EXPECT_EQ(after.activeUnit, before.activeUnit);
    EXPECT_EQ(after.boundOnUnit0, before.boundOnUnit0);
    EXPECT_EQ(after.textureOnUnit0, before.textureOnUnit0);
    EXPECT_EQ(after.depthTest, before.depthTest);
    EXPECT_EQ(after.blend, before.blend);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after.colour[i], before.colour[i]) << "current colour [" << i << "]";
}

TEST_F(GlowTilesOnGl, TheFramesPushUndoesTheCompositesState)
{
    struct Case {
        const char* name;
        Rgba8 content;
        bool whiteTiles;
    };
    const Case cases[] = {
        {"drawn whole", UniformContent(1920, 1080, kGlowWhiteLevel), false},
        {"tiled, every tile left out", UniformContent(1920, 1080, kGlowWhiteLevel), true},
        {"tiled, every tile drawn", SmoothContent(1920, 1080), true},
    };
    GLuint other = 0;
    glGenTextures(1, &other);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike everything the composite leaves: another unit active,
        // another texture on unit 0 and off, depth test on, blend off, white.
        glActiveTextureARB(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, other);
        glDisable(GL_TEXTURE_2D);
        glActiveTextureARB(GL_TEXTURE1);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        const FrameState before = FrameState::Read();
        Glow().SetWhiteTiles(c.whiteTiles);
        CompositeContent(Glow(), c.content, 0, 0, 1920, 1080);
        ExpectSameState(before, FrameState::Read());
    }
    glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &other);
    glDisable(GL_DEPTH_TEST);
}

float testLevel = 0.0f;
float TestLevel()
{
    return testLevel;
}

// Each of the show's scenes rendered into the capture as the controller
// does, at times through it and at music levels the show reaches, then
// composited whole and tiled: the same bytes. Over the run the tiles leave
// out a good part of the picture, or the test would show nothing.
TEST_F(GlowTilesOnGl, TheShowsScenesComeOutAsDrawnWhole)
{
    std::string dir = RunDirWithShowData("glow-tiles");
    ASSERT_FALSE(dir.empty());
    char home[4096];
    ASSERT_TRUE(getcwd(home, sizeof home));
    ilInit();
    iluInit();
    ilutRenderer(ILUT_OPENGL);
    SetSceneLevelSource(TestLevel);
    glActiveTextureARB(GL_TEXTURE0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    static RyLayerDrawer layers;
    static RyModel3DS model01;
    static RyDevILTexture texture01;
    static CScene00 s00(&layers);
    static CScene01 s01(&model01, &texture01);
    static CScene02 s02(&layers);
    static CScene03 s03(&layers);
    static CScene04 s04;
    static CScene05 s05(&layers);
    static CScene06 s06;
    static CScene07 s07;
    struct Row {
        CScene* scene;
        float start;
        float times[3];
        float level;
    };
    // The scenes' cuts as the show's timeline has them, a few times into each.
    const Row rows[] = {
        {&s00, 0.0f, {0.1f, 4.3f, 9.7f}, 0.8f},          {&s01, 10.692f, {10.8f, 18.0f, 29.0f}, 0.5f},
        {&s02, 30.192f, {31.2f, 36.9f, 45.0f}, 1.1f},     {&s03, 49.692f, {52.6f, 58.05f, 66.0f}, 1.4f},
        {&s04, 69.192f, {69.3f, 78.0f, 88.0f}, 0.7f},     {&s05, 88.692f, {89.0f, 101.3f, 107.7f}, 1.2f},
        {&s06, 108.192f, {108.3f, 118.0f, 127.0f}, 0.9f}, {&s07, 127.692f, {128.0f, 137.0f, 146.0f}, 1.0f},
    };
    for (const Row& row : rows) {
        ASSERT_FALSE(row.scene->Load("").Failed());
        row.scene->Start(row.start, 0);
    }
    ASSERT_EQ(chdir(home), 0);
    double drawnShare = 0.0;
    int frames = 0;
    for (size_t s = 0; s < sizeof rows / sizeof rows[0]; ++s) {
        const Row& row = rows[s];
        testLevel = row.level;
        for (float t : row.times) {
            SCOPED_TRACE(::testing::Message() << "scene 0" << s << " at " << t << " s");
            // The model shows the pose its previous call evaluated: one
            // render first, so both composites show the pose at this time.
            std::vector<unsigned char> pictures[2];
            for (int pass = 0; pass < 3; ++pass) {
                glPushAttrib(GL_ALL_ATTRIB_BITS);
                glPushAttrib(GL_ALL_ATTRIB_BITS);
                Glow().BeginCapture();
                row.scene->Render(t, &Glow());
                Glow().EndCapture();
                glPopAttrib();
                Glow().SetWhiteTiles(pass == 2);
                Glow().Composite();
                glPopAttrib();
                if (pass > 0)
                    pictures[pass - 1] = ReadWindow(0, 0, 1920, 1080).pixels;
            }
            EXPECT_TRUE(pictures[0] == pictures[1]) << "the pictures differ";
            drawnShare += Glow().LastDrawnShare();
            ++frames;
        }
    }
    SetSceneLevelSource(nullptr);
    printf("share of the show's pictures drawn: %.3f\n", drawnShare / frames);
    EXPECT_LT(drawnShare / frames, 0.75);
}

} // namespace
