// Every composite path against the exact sum of the twenty layers, worked
// out on the CPU from the capture as read back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "glow_sum.h"
#include "postfx/glow_pass.h"
#include "support/test_support.h"

namespace {

const GlowPath kDrawingPaths[] = {GlowPath::Reference, GlowPath::Combiner, GlowPath::Shader};

class GlowPathsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(OpenTestContext(1920, 1080)); }

    void SetUp() override
    {
        for (GlowPath path : kDrawingPaths)
            ASSERT_TRUE(Glow().PathAvailable(path)) << GlowPathName(path) << " is missing on this GL";
    }

    static RyGlowPass& Glow() { return PrimedGlowPass(); }

    static Rgba8 Composite(GlowPath path, const Rgba8& content, int x, int y, int w, int h)
    {
        Glow().SetPath(path);
        return CompositeContent(Glow(), content, x, y, w, h);
    }
};

// Beyond each path's rounding (PathTolerance), where a layer's sampling
// point falls on the border of two texels within the GL's arithmetic, the
// GL may take the neighbouring texel: 0.18 x the step between them more
// for that layer. That is allowed to one component in 10,000 (measured: one
// in six million on the smooth content, none on the blocks).
TEST_F(GlowPathsTest, EachPathGivesTheExactSumWithinItsRounding)
{
    struct Case {
        const char* content;
        int x, y, w, h;
    };
    const Case cases[] = {
        {"smooth", 0, 0, 1920, 1080},
        {"blocks", 0, 0, 1920, 1080},
        // A viewport of another size and place: the layers follow it.
        {"smooth", 1000, 200, 800, 800},
    };
    const Rgba8 smooth = SmoothContent(1920, 1080);
    const Rgba8 blocks = BlockContent(1920, 1080);
    for (const Case& c : cases) {
        const Rgba8& content = std::string(c.content) == "smooth" ? smooth : blocks;
        const float neighbour = 0.18f * float(LargestStep(content));
        for (GlowPath path : kDrawingPaths) {
            SCOPED_TRACE(::testing::Message() << GlowPathName(path) << ", " << c.content << " content on "
                                              << c.w << "x" << c.h << " at " << c.x << "," << c.y);
            const Rgba8 drawn = Composite(path, content, c.x, c.y, c.w, c.h);
            const std::vector<float> exact = ExactGlow(ReadTexture(Glow().CaptureTexture()), c.w, c.h);
            const float tolerance = PathTolerance(path);
            const GlowDifference d = CompareGlow(drawn, exact, tolerance);
            EXPECT_LE(d.ShareBeyond(), 1e-4) << d.beyond << " components beyond " << tolerance
                                              << " levels; largest " << d.worst;
            EXPECT_LE(std::fabs(d.largest), tolerance + neighbour) << d.worst;
        }
    }
}

TEST_F(GlowPathsTest, TheChosenPathDrawsFromTheNextComposite)
{
    const GlowPath steps[] = {GlowPath::Reference, GlowPath::Shader, GlowPath::Combiner, GlowPath::Reference,
                              GlowPath::Auto};
    const Rgba8 grey = UniformContent(1920, 1080, kFingerprintCapture);
    for (GlowPath path : steps) {
        SCOPED_TRACE(GlowPathName(path));
        const Rgba8 drawn = Composite(path, grey, 0, 0, 1920, 1080);
        const GlowPath expected = path == GlowPath::Auto ? GlowPath::Shader : path;
        EXPECT_EQ(Glow().RequestedPath(), path);
        EXPECT_EQ(Glow().ActivePath(), expected);
        const int points[][2] = {{960, 540}, {0, 0}, {1919, 1079}, {17, 1000}};
        for (const auto& p : points) {
            const unsigned char* px = drawn.At(p[0], p[1]);
            EXPECT_EQ(int(px[0]), FingerprintLevel(expected)) << "at " << p[0] << "," << p[1];
            EXPECT_EQ(int(px[2]), FingerprintLevel(expected)) << "at " << p[0] << "," << p[1];
        }
    }
}

// A picture narrower than the window (a window of another shape) has black
// bars around it, whatever the window held before, and the picture itself
// is opaque on every path.
TEST_F(GlowPathsTest, AroundTheViewportTheWindowIsBlack)
{
    const Rgba8 smooth = SmoothContent(1920, 1080);
    const int x = 1000, y = 200, w = 800, h = 800;
    for (GlowPath path : kDrawingPaths) {
        SCOPED_TRACE(GlowPathName(path));
        glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        Composite(path, smooth, x, y, w, h);
        const Rgba8 window = ReadWindow(0, 0, 1920, 1080);
        const int points[][2] = {{0, 0}, {1919, 1079}, {999, 500}, {1800, 500}, {1500, 199}, {1500, 1000},
                                 {1000, 200}, {1799, 999}, {1400, 600}};
        for (const auto& p : points) {
            const bool inside = p[0] >= x && p[0] < x + w && p[1] >= y && p[1] < y + h;
            const unsigned char* px = window.At(p[0], p[1]);
            EXPECT_EQ(int(px[3]), 255) << "alpha at " << p[0] << "," << p[1];
            if (!inside) {
                EXPECT_EQ(int(px[0]) + int(px[1]) + int(px[2]), 0) << "bar at " << p[0] << "," << p[1];
            } else {
                EXPECT_GT(int(px[0]) + int(px[1]) + int(px[2]), 0) << "picture at " << p[0] << "," << p[1];
            }
        }
    }
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
}

// Chosen before Create, the path waits for Create to learn what the GL has;
// until then the pass claims only the reference.
TEST(GlowPathChoice, ARequestBeforeCreateIsResolvedByCreate)
{
    ASSERT_TRUE(OpenTestContext(1920, 1080));
    for (GlowPath path : {GlowPath::Auto, GlowPath::Reference, GlowPath::Combiner, GlowPath::Shader}) {
        SCOPED_TRACE(GlowPathName(path));
        RyGlowPass glow;
        EXPECT_EQ(glow.RequestedPath(), GlowPath::Auto);
        glow.SetPath(path);
        EXPECT_EQ(glow.ActivePath(), GlowPath::Reference);
        glow.Create();
        EXPECT_EQ(glow.RequestedPath(), path);
        EXPECT_EQ(glow.ActivePath(), path == GlowPath::Auto ? GlowPath::Shader : path);
    }
}

} // namespace
