#pragma once

#include <cstdint>
#include <memory>

#include "common/vec.h"

// One glyph cell: draws a lowercase letter as straight line segments in the
// plane z = -1, x from 0 to size.x, y from the baseline (x-height at
// size.y / 2, ascenders at 3/4, descenders down to -1/4).
class RyGlyph {
public:
    RyGlyph();

    // Sets line width and smoothing for every character; only 'a' to 'z'
    // draw anything.
    void Draw(char c);

    // Number of segments the table holds for c (0 outside 'a' to 'z').
    static int SegmentCount(char c);

    Vec2 size;
};

// A short lowercase text drawn as thin anti-aliased lines. One object serves
// one text: the first non-empty Draw fixes the length.
class RyVectorFont {
public:
    RyVectorFont();

    // Draws text from the model-view origin and leaves the matrix translated
    // along x by the total advance.
    void Draw(const char* text);

    uint32_t length;
    Vec2 advance;
    std::unique_ptr<RyGlyph[]> glyphs;
};
