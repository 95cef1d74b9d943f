/*
 * Checks the segment count RyGlyph gives each character against a fixed table, and the values a
 * new RyVectorFont and RyGlyph start with, with no GL context made.
 */
#include <gtest/gtest.h>

#include "fx/vector_font.h"

// Segment counts as the glyph table lists them, 'a' to 'z'.
static const int kSegments[26] = {5, 4, 3, 4, 5, 3, 5, 3, 4, 4, 4, 2, 4,
                                  3, 4, 4, 4, 3, 5, 4, 3, 2, 4, 2, 4, 3};

TEST(FontTable, SegmentCountsOfTheLetters)
{
    for (char c = 'a'; c <= 'z'; ++c) {
        SCOPED_TRACE(std::string(1, c));
        EXPECT_EQ(RyGlyph::SegmentCount(c), kSegments[c - 'a']);
        // Immediate-mode budget: at most ten vertices per glyph.
        EXPECT_LE(2 * RyGlyph::SegmentCount(c), 10);
    }
}

TEST(FontTable, OtherCharactersHaveNoSegments)
{
    // The edges of the range are here: '`' comes just before 'a', '{' just after 'z', and '\xe9'
    // is negative where char is signed.
    for (char c : {'A', 'Z', '0', '9', ' ', '.', '`', '{', '\0', '\x7f', '\xe9'}) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_EQ(RyGlyph::SegmentCount(c), 0);
    }
}

TEST(FontTable, InitialValuesWithoutGL)
{
    RyVectorFont font;
    EXPECT_EQ(font.length, 0u);
    EXPECT_FLOAT_EQ(font.advance.x, 0.05f);
    EXPECT_FLOAT_EQ(font.advance.y, 0.05f);
    EXPECT_EQ(font.glyphs, nullptr);

    RyGlyph glyph;
    EXPECT_FLOAT_EQ(glyph.size.x, 0.04f);
    EXPECT_FLOAT_EQ(glyph.size.y, 0.04f);
}
