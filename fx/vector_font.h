#pragma once

#include <cstdint>
#include <memory>

#include "common/vec.h"

// Temporary stand-in with the font's interface, so the scenes build until
// the font itself is merged; draws nothing.
class RyGlyph {
public:
    RyGlyph();
    void Draw(char c);
    Vec2 size;
};

class RyVectorFont {
public:
    RyVectorFont();
    void Draw(const char* text);

    uint32_t length;
    Vec2 advance;
    std::unique_ptr<RyGlyph[]> glyphs;
};
