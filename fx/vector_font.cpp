#include "fx/vector_font.h"

#include <cstring>

#include <GL/glew.h>

namespace {

// Glyph coordinates as fractions of the cell, resolved against the cell size
// at draw time so that a cell of another size scales its glyph.
enum Frac : uint8_t {
    F0,     // 0
    F1,     // 1
    F1_2,   // 1/2
    F1_4,   // 1/4
    F3_4,   // 3/4
    F1_8,   // 1/8
    F2_5,   // 2/5
    F2_3,   // 2/3
    F2_7,   // 1 - 1/1.4
    FM3_14, // 1/2 - 1/1.4
    FM1_4,  // -1/4
};

float Resolve(Frac f, float e)
{
    switch (f) {
    case F0: return 0.0f;
    case F1: return e;
    case F1_2: return e * 0.5f;
    case F1_4: return e * 0.25f;
    case F3_4: return e * 0.75f;
    case F1_8: return e * 0.125f;
    case F2_5: return e * 0.4f;
    case F2_3: return e * 2.0f / 3.0f;
    case F2_7: return e - e / 1.4f;
    case FM3_14: return e * 0.5f - e / 1.4f;
    case FM1_4: return -e * 0.25f;
    }
    return 0.0f;
}

// (x0, y0) - (x1, y1); x in units of the width, y of the height.
struct Segment {
    Frac x0, y0, x1, y1;
};

struct Letter {
    int count;
    Segment segments[5];
};

const Letter kLetters[26] = {
    // a
    {5, {{F1_2, F1_2, F1, F1_2}, {F1, F1_2, F1, F0}, {F1, F0, F0, F0}, {F0, F0, F0, F2_7}, {F0, F2_7, F1, F2_7}}},
    // b
    {4, {{F0, F3_4, F0, F0}, {F0, F0, F1, F0}, {F1, F0, F1, F1_2}, {F1, F1_2, F0, F1_2}}},
    // c
    {3, {{F0, F1_2, F0, F0}, {F0, F0, F1, F0}, {F0, F1_2, F1, F1_2}}},
    // d
    {4, {{F0, F1_2, F0, F0}, {F0, F0, F1, F0}, {F1, F0, F1, F3_4}, {F1, F1_2, F0, F1_2}}},
    // e
    {5, {{F0, F1_2, F1, F1_2}, {F1, F1_2, F1, F2_7}, {F1, F2_7, F0, F2_7}, {F0, F1_2, F0, F0}, {F0, F0, F1_2, F0}}},
    // f
    {3, {{F0, F1_2, F1, F1_2}, {F0, F2_7, F1_2, F2_7}, {F0, F1_2, F0, F0}}},
    // g
    {5, {{F0, F1_2, F0, F0}, {F0, F0, F1, F0}, {F1, F1_2, F1, FM3_14}, {F1, FM3_14, F1_2, FM3_14}, {F1, F1_2, F0, F1_2}}},
    // h
    {3, {{F0, F1_2, F1, F1_2}, {F1, F1_2, F1, F0}, {F0, F3_4, F0, F0}}},
    // i
    {4, {{F1_8, F1_2, F1_8, F0}, {F1_8, F1_2, F1_4, F1_2}, {F1_8, F0, F2_5, F0}, {F1_8, F3_4, F1_8, F2_3}}},
    // j
    {4, {{F1, F1_2, F1, F0}, {F1, F0, F0, F0}, {F0, F0, F0, F1_4}, {F1, F3_4, F1, F2_3}}},
    // k
    {4, {{F0, F3_4, F0, F0}, {F0, F2_7, F1, F2_7}, {F1, F2_7, F1, F0}, {F1_2, F2_7, F1_2, F1_2}}},
    // l
    {2, {{F1_8, F3_4, F1_8, F0}, {F1_8, F0, F1_4, F0}}},
    // m
    {4, {{F0, F1_2, F1, F1_2}, {F1, F1_2, F1, F0}, {F0, F1_2, F0, F0}, {F1_2, F1_2, F1_2, F1_4}}},
    // n
    {3, {{F0, F1_2, F1, F1_2}, {F1, F1_2, F1, F0}, {F0, F1_2, F0, F0}}},
    // o
    {4, {{F0, F1_2, F1, F1_2}, {F1, F1_2, F1, F0}, {F0, F1_2, F0, F0}, {F0, F0, F1, F0}}},
    // p
    {4, {{F0, F1_2, F1, F1_2}, {F1, F1_2, F1, F0}, {F0, F1_2, F0, FM1_4}, {F0, F0, F1, F0}}},
    // q
    {4, {{F0, F1_2, F1, F1_2}, {F1, F1_2, F1, FM1_4}, {F0, F1_2, F0, F0}, {F0, F0, F1, F0}}},
    // r
    {3, {{F0, F1_2, F1, F1_2}, {F1, F1_2, F1, F2_7}, {F0, F1_2, F0, F0}}},
    // s
    {5, {{F0, F1_2, F1_2, F1_2}, {F0, F1_2, F0, F2_7}, {F0, F2_7, F1, F2_7}, {F1, F2_7, F1, F0}, {F1, F0, F0, F0}}},
    // t
    {4, {{F0, F1_2, F1, F1_2}, {F1_2, F1_2, F1_2, F0}, {F0, F1_2, F0, F2_7}, {F1, F1_2, F1, F2_7}}},
    // u
    {3, {{F0, F0, F1, F0}, {F1, F0, F1, F1_2}, {F0, F0, F0, F1_2}}},
    // v
    {2, {{F0, F1_2, F1_2, F0}, {F1_2, F0, F1, F1_2}}},
    // w
    {4, {{F0, F1_2, F0, F0}, {F0, F0, F1, F0}, {F1, F0, F1, F1_2}, {F1_2, F0, F1_2, F1_4}}},
    // x
    {2, {{F0, F1_2, F1, F0}, {F1, F1_2, F0, F0}}},
    // y
    {4, {{F0, F1_2, F0, F0}, {F0, F0, F1, F0}, {F1, F1_2, F1, FM1_4}, {F1, FM1_4, F1_2, FM1_4}}},
    // z
    {3, {{F0, F1_2, F1, F1_2}, {F1, F1_2, F0, F0}, {F0, F0, F1, F0}}},
};

const Letter* FindLetter(char c)
{
    if (c < 'a' || c > 'z')
        return nullptr;
    return &kLetters[c - 'a'];
}

} // namespace

RyGlyph::RyGlyph() : size{0.04f, 0.04f} {}

int RyGlyph::SegmentCount(char c)
{
    const Letter* letter = FindLetter(c);
    return letter ? letter->count : 0;
}

void RyGlyph::Draw(char c)
{
    glLineWidth(0.5f);
    glEnable(GL_LINE_SMOOTH);

    const Letter* letter = FindLetter(c);
    if (!letter)
        return;

    const float w = size.x;
    const float h = size.y;
    glBegin(GL_LINES);
    for (int i = 0; i < letter->count; ++i) {
        const Segment& s = letter->segments[i];
        glVertex3f(Resolve(s.x0, w), Resolve(s.y0, h), -1.0f);
        glVertex3f(Resolve(s.x1, w), Resolve(s.y1, h), -1.0f);
    }
    glEnd();
}

RyVectorFont::RyVectorFont() : length(0), advance{0.05f, 0.05f} {}

void RyVectorFont::Draw(const char* text)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);

    if (length == 0) {
        length = static_cast<uint32_t>(std::strlen(text));
        if (length != 0)
            glyphs.reset(new RyGlyph[length]);
    }

    // The stored length bounds the glyph array and the text's terminator
    // bounds the text: a later text of another length must not read past
    // either.
    for (uint32_t i = 0; i < length && text[i] != '\0'; ++i) {
        const char c = text[i];
        glyphs[i].Draw(c);
        const float d = (c == ' ' || c == 'i' || c == 'l') ? advance.x * 0.5f : advance.x;
        glTranslatef(d, 0.0f, 0.0f);
    }
}
