#include "fx/vector_font.h"

// Temporary stand-in until the font is merged.
RyGlyph::RyGlyph() : size{0.04f, 0.04f} {}
void RyGlyph::Draw(char) {}
RyVectorFont::RyVectorFont() : length(0), advance{0.05f, 0.05f}, glyphs() {}
void RyVectorFont::Draw(const char*) {}
