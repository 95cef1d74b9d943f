#pragma once

// The cloud and smoke stacks as data, and what a drawing path needs to know
// of their quads; no GL here.

class RyDevILTexture;

// The fixed screen-space view: gluPerspective(70, 1.0, 0.01f, far) with an
// identity model-view, whatever the viewport's shape. The near plane is the
// float 0.01 widened, not the double 0.01. The layers use the far plane
// 4000, the shared flash 2000.
constexpr double kScreenFieldOfView = 70.0;
constexpr double kScreenNear = double(0.01f);
constexpr double kScreenFarLayers = 4000.0;
constexpr double kScreenFarFlash = 2000.0;

// The fixed view's focal length: normalised device x = focal x x / -z, and
// the same for y.
double ScreenFocal();

// One set of a cloud or smoke stack: copies of one textured quad, layer i at
// first - spacing * i * level along the set's axis. A corner's entry on that
// axis is its offset from the layer's coordinate, so a quad may span it.
struct LayerSet {
    float scroll;        // texture s of the quad's far edge; the near edge has scroll + 1
    int axis;            // 0, 1 or 2: the x, y or z the layers move along
    float first;         // the axis coordinate of layer 0
    float spacing;       // how far layer i moves per unit of level and per step of i
    const float (*corners)[3]; // four x, y, z in drawing order: s + 1 for the first two, t 0, 1, 1, 0
};

// A stack: two sets of layers whose spacing follows the music, given by the
// scene for one frame. Drawn in one batch of quads, layer i of the first set
// and then of the second, multiplied into the cleared capture.
struct LayerStack {
    RyDevILTexture* texture;
    float level; // the music level as the scene scales it
    int layers;  // per set
    LayerSet sets[2];
};

// One quad of a stack as the reference draws it: corner k's vertex and
// texture coordinate, in drawing order.
struct LayerQuad {
    float vertex[4][3];
    float s[4];
    float t[4];
};

// Quads in a stack: both sets of every layer.
int StackQuadCount(const LayerStack& stack);

// Quad q in drawing order: set q % 2 of layer q / 2, computed in single
// precision as the reference gives it to GL.
LayerQuad StackQuad(const LayerStack& stack, int q);

// A quad as a view ray meets it, in eye space. A point p lies in the quad's
// plane where dot(plane.xyz, p) + plane.w = 0; there it has the quad's
// coordinates u = dot(uRow.xyz, p) + uRow.w and v likewise from vRow, both
// from 0 to 1 across the quad, and the texture coordinate
// (texMap[0] + u x texMap[1], texMap[2] + v x texMap[3]).
struct LayerRays {
    float plane[4];
    float uRow[4];
    float vRow[4];
    float texMap[4];
};

// False where the quad is not a flat parallelogram whose texture coordinates
// follow its sides (every stack's quads are rectangles that do): a per-pixel
// path could not give the reference's picture of it.
bool QuadRays(const LayerQuad& quad, LayerRays* rays);

// A rectangle in normalised device coordinates, -1 to 1 across the viewport.
struct NdcRect {
    double x0, y0, x1, y1;
};

// The smallest rectangle, within the viewport, that holds the part in front
// of the near plane of every quad of the stack as the fixed view shows it;
// false when no quad shows.
bool StackScreenRect(const LayerStack& stack, NdcRect* rect);

// What a pixel of the viewport covers of a texture: its level of detail
// follows from the texture's size in texels, the viewport's in pixels and
// the level-of-detail bias.
struct TexelGrid {
    int textureWidth, textureHeight;
    int viewportWidth, viewportHeight;
    double lodBias;
};

// A horizontal slice of a stack's screen rectangle, in normalised device
// coordinates, and whether every quad's texture is magnified in all of it
// with a margin: its level of detail at most -1 everywhere. There the
// mipmap filter never applies, so any minification filter draws the same
// picture.
struct StackBand {
    double y0, y1;
    bool magnified;
};

// Bands the rectangle is looked at in; neighbours of one kind are merged.
constexpr int kStackBands = 16;

// Splits rect, bottom to top, into at most kStackBands bands; returns how
// many. The level of detail is the texels per pixel GL's way (the longer of
// the two screen axes' steps) at a grid of view rays across each band, for
// every quad's plane (rays, as QuadRays gives them) where the ray meets it
// in front of the far plane; a band where a plane's horizon or the far
// plane passes is not magnified.
int StackBands(const LayerRays* rays, int quads, const NdcRect& rect, const TexelGrid& grid,
               StackBand bands[kStackBands]);
