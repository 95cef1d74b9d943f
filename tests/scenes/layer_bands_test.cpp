// Where a stack's texture is magnified on screen, worked out without GL:
// the texels per pixel against what the view's geometry gives by hand, the
// level-of-detail bias, and a floor that recedes to the horizon.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scenes/layer_stack.h"

namespace {

const int kWidth = 1920;
const int kHeight = 1080;

// An upright wall facing the eye: 3 wide, 1.6 high, at depth 2.
const float kWall[4][3] = {{1.5f, 1.1f, 0.0f}, {1.5f, -0.5f, 0.0f}, {-1.5f, -0.5f, 0.0f}, {-1.5f, 1.1f, 0.0f}};
const double kWallDepth = 2.0;
const double kWallHeight = 1.6;

LayerStack Wall()
{
    const float at = -float(kWallDepth);
    return {nullptr, 0.0f, 1, {{0.25f, 2, at, 0.001f, kWall}, {0.5f, 2, at, 0.001f, kWall}}};
}

// The wall's height in pixels: its height over its depth, through the
// view's focal length, over half the viewport's rows.
double WallPixelHeight()
{
    return kWallHeight / kWallDepth * ScreenFocal() * kHeight / 2.0;
}

// The bands of a stack's quads, as the pass finds them.
int Bands(const LayerStack& stack, const NdcRect& rect, const TexelGrid& grid, StackBand bands[kStackBands])
{
    LayerRays rays[2];
    for (int q = 0; q < 2; ++q)
        EXPECT_TRUE(QuadRays(StackQuad(stack, q), &rays[q]));
    return StackBands(rays, 2, rect, grid, bands);
}

void ExpectCoversRect(const StackBand* bands, int count, const NdcRect& rect)
{
    ASSERT_GE(count, 1);
    EXPECT_EQ(bands[0].y0, rect.y0);
    EXPECT_EQ(bands[count - 1].y1, rect.y1);
    for (int b = 1; b < count; ++b) {
        EXPECT_EQ(bands[b].y0, bands[b - 1].y1) << "band " << b;
        EXPECT_NE(bands[b].magnified, bands[b - 1].magnified) << "band " << b << " should have been merged";
    }
}

// The wall's texels per pixel are its texture's rows over its pixel rows
// (taller than its columns are wide); magnified takes at most half a texel
// per pixel, after the bias.
TEST(LayerBands, WallMagnifiedByTexelsPerPixel)
{
    struct Case {
        const char* name;
        double texelsPerPixel; // before the bias
        double bias;
        bool magnified;
    };
    const Case cases[] = {
        {"just under half a texel", 0.49, 0.0, true},
        {"just over half a texel", 0.51, 0.0, false},
        {"0.24 texels, biased up one level", 0.24, 1.0, true},
        {"0.24 texels, biased up 1.1 levels", 0.24, 1.1, false},
        {"two texels, biased down three levels", 2.0, -3.0, true},
        {"minified", 3.0, 0.0, false},
    };
    const LayerStack stack = Wall();
    NdcRect rect;
    ASSERT_TRUE(StackScreenRect(stack, &rect));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int rows = int(std::lround(c.texelsPerPixel * WallPixelHeight()));
        const TexelGrid grid = {16, rows, kWidth, kHeight, c.bias};
        StackBand bands[kStackBands];
        const int count = Bands(stack, rect, grid, bands);
        ExpectCoversRect(bands, count, rect);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(bands[0].magnified, c.magnified);
    }
}

// A floor below the eye reaching 40 ahead: near the eye its texels are
// magnified, towards the horizon they shrink, so the bands run magnified at
// the bottom and not at the top, split where the floor's depth reaches the
// rate's limit.
TEST(LayerBands, FloorMagnifiedBelowItsDistantPart)
{
    const float floor[4][3] = {
        {20.0f, 0.0f, 0.0f}, {20.0f, 0.0f, -40.0f}, {-20.0f, 0.0f, -40.0f}, {-20.0f, 0.0f, 0.0f}};
    const LayerStack stack = {nullptr, 0.0f, 1, {{0.0f, 1, -0.5f, 0.0f, floor}, {0.0f, 1, -0.5f, 0.0f, floor}}};
    NdcRect rect;
    ASSERT_TRUE(StackScreenRect(stack, &rect));
    const TexelGrid grid = {256, 256, kWidth, kHeight, 0.0};
    StackBand bands[kStackBands];
    const int count = Bands(stack, rect, grid, bands);
    ExpectCoversRect(bands, count, rect);
    ASSERT_EQ(count, 2);
    EXPECT_TRUE(bands[0].magnified);
    EXPECT_FALSE(bands[1].magnified);
    // Along the screen's rows a floor 0.5 below the eye at depth d moves
    // 0.5 focal / d, so a unit of depth takes 0.5 focal / d^2 x 540 pixels
    // and holds 256 / 40 texels: half a texel per pixel where
    // d^2 = 0.5 focal 540 x 0.5 / 6.4.
    const double limit = std::sqrt(0.5 * ScreenFocal() * 540.0 * 0.5 / 6.4);
    const double split = -0.5 * ScreenFocal() / limit;
    const double bandHeight = (rect.y1 - rect.y0) / kStackBands;
    EXPECT_LE(bands[0].y1, split);
    EXPECT_GT(bands[0].y1, split - 2.0 * bandHeight);
}

// Past the far plane nothing shows, and a stack that is nothing but a
// horizon's edge is not magnified.
TEST(LayerBands, FarAndHorizon)
{
    const float farWall[4][3] = {
        {9000.0f, 9000.0f, 0.0f}, {9000.0f, -9000.0f, 0.0f}, {-9000.0f, -9000.0f, 0.0f}, {-9000.0f, 9000.0f, 0.0f}};
    const LayerStack beyond = {
        nullptr, 0.0f, 1, {{0.0f, 2, -5000.0f, 0.0f, farWall}, {0.0f, 2, -5000.0f, 0.0f, farWall}}};
    const NdcRect whole = {-1.0, -1.0, 1.0, 1.0};
    const TexelGrid grid = {256, 256, kWidth, kHeight, 0.0};
    StackBand bands[kStackBands];
    int count = Bands(beyond, whole, grid, bands);
    ASSERT_EQ(count, 1);
    EXPECT_TRUE(bands[0].magnified) << "no ray meets it in front of the far plane: nothing to minify";

    // A floor seen across the window: the horizon runs through a band (not
    // along the edge between two).
    const float endless[4][3] = {
        {1e6f, 0.0f, 1e6f}, {1e6f, 0.0f, -1e6f}, {-1e6f, 0.0f, -1e6f}, {-1e6f, 0.0f, 1e6f}};
    const LayerStack floor = {nullptr, 0.0f, 1, {{0.0f, 1, -0.5f, 0.0f, endless}, {0.0f, 1, -0.5f, 0.0f, endless}}};
    const TexelGrid coarse = {1, 1, kWidth, kHeight, 0.0};
    const NdcRect window = {-1.0, -1.0, 1.0, 0.9};
    count = Bands(floor, window, coarse, bands);
    ExpectCoversRect(bands, count, window);
    int horizon = 0;
    while (horizon < count && bands[horizon].y1 <= 0.0)
        ++horizon;
    ASSERT_LT(horizon, count);
    EXPECT_FALSE(bands[horizon].magnified) << "the band holding the horizon";
    EXPECT_TRUE(bands[0].magnified) << "the floor at the eye's feet";
}

} // namespace
