#pragma once

#include <vector>

// Where the shader composite is certain to come out white. Its weights add
// up to 20 x 0.18 = 3.6, so a pixel whose twenty samples all have
// min(r, g, b) >= kGlowWhiteLevel / 255 sums past 1 in every component and
// is written as 255. A map of the capture's smallest component per
// kGlowBlock x kGlowBlock block (a small pass read back) bounds every
// sample an output tile can take; tiles whose reachable blocks are all
// bright enough are cleared white instead of drawn, which gives the same
// bytes. The rest is drawn in scissored bands of kGlowTile rows.

const int kGlowBlock = 8;
const int kGlowTile = 32;
const int kGlowWhiteLevel = 71;
// Each scissored draw costs the calling thread setup; past about a hundred
// the saving shrinks, so narrow white gaps are drawn over instead.
const int kGlowMaxDraws = 96;

// A rectangle of the viewport, in pixels from its lower left corner.
struct GlowRect {
    int x, y, w, h;
};

// The rectangles of a viewport of viewWidth x viewHeight that must be
// drawn, at most maxDraws of them, given the block minima of a capture of
// captureWidth x captureHeight (mapWidth x mapHeight bytes, the bottom row
// first, mapWidth = captureWidth / kGlowBlock). Every output pixel not in a
// rectangle is white. The layers' texture scales are GlowLayerTexScale's.
std::vector<GlowRect> GlowDrawRects(const unsigned char* minMap, int captureWidth, int captureHeight, int viewWidth,
                                    int viewHeight, int maxDraws);

// How many pixels the rectangles cover.
long GlowRectsArea(const std::vector<GlowRect>& rects);
