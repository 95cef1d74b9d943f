#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fx/vector_font.h"
#include "support/test_support.h"

namespace {

// Feedback mode hands back each line's vertices in window coordinates. The
// view below maps model x in [0, 1] and y in [-0.5, 0.5] onto a 1000 x 1000
// viewport, so a model coordinate is window / 1000 (y shifted by 0.5).
// Window coordinates near 1000 carry a float step of about 6e-5 pixels, i.e.
// 6e-8 model units, plus a few roundings in the transform: 1e-5 model units
// is well above that noise and far below the smallest gap between glyph
// fractions (1/4 and 2/7 of 0.04 differ by 0.0014).
const float kTol = 1e-5f;
const int kView = 1000;
// z = -1 in eye space, through glOrtho(..., -2, 2), lands at depth 0.75.
const float kDepthOfGlyphPlane = 0.75f;

struct Line {
    float x0, y0, z0, x1, y1, z1;
};

struct Capture {
    std::vector<Line> lines;
    int otherTokens = 0;
    float matrixX = 0.0f, matrixY = 0.0f;
};

class FontGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(OpenTestContext()); }
    static void TearDownTestSuite() { CloseTestContext(); }

    // Runs draw from an identity model-view in feedback mode and returns its
    // lines in model units and the x, y translation it left in the matrix.
    Capture Run(const std::function<void()>& draw)
    {
        glViewport(0, 0, kView, kView);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, 1.0, -0.5, 0.5, -2.0, 2.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();

        std::vector<GLfloat> buffer(1 << 16);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        GLint n = glRenderMode(GL_RENDER);
        EXPECT_GE(n, 0) << "feedback buffer overflow";

        Capture cap;
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        cap.matrixX = m[12];
        cap.matrixY = m[13];

        auto mx = [](float w) { return w / kView; };
        auto my = [](float w) { return w / kView - 0.5f; };
        for (GLint i = 0; i < n;) {
            GLint token = static_cast<GLint>(buffer[i++]);
            if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                const GLfloat* v = &buffer[i];
                cap.lines.push_back({mx(v[0]), my(v[1]), v[2], mx(v[3]), my(v[4]), v[5]});
                i += 6;
            } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                       token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
                ++cap.otherTokens;
                i += 3;
            } else if (token == GL_POLYGON_TOKEN) {
                ++cap.otherTokens;
                i += 1 + 3 * static_cast<GLint>(buffer[i]);
            } else {
                ++cap.otherTokens;
                i += 1;
            }
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return cap;
    }

    Capture RunText(RyVectorFont& font, const char* text)
    {
        return Run([&] { font.Draw(text); });
    }
};

struct Extent {
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
};

Extent ExtentOf(const std::vector<Line>& lines, size_t from, size_t to)
{
    Extent e;
    for (size_t i = from; i < to; ++i) {
        const Line& l = lines[i];
        e.x0 = std::min({e.x0, l.x0, l.x1});
        e.x1 = std::max({e.x1, l.x0, l.x1});
        e.y0 = std::min({e.y0, l.y0, l.y1});
        e.y1 = std::max({e.y1, l.y0, l.y1});
    }
    return e;
}

TEST_F(FontGL, InPlacesBothLettersAndAdvances)
{
    RyVectorFont font;
    Capture cap = RunText(font, "in");
    ASSERT_EQ(cap.lines.size(), 4u + 3u);
    EXPECT_EQ(cap.otherTokens, 0);

    Extent i = ExtentOf(cap.lines, 0, 4);
    EXPECT_NEAR(i.x0, 0.005f, kTol);
    EXPECT_NEAR(i.x1, 0.016f, kTol);
    EXPECT_NEAR(i.y0, 0.0f, kTol);
    EXPECT_NEAR(i.y1, 0.03f, kTol);

    Extent n = ExtentOf(cap.lines, 4, 7);
    EXPECT_NEAR(n.x0, 0.025f, kTol);
    EXPECT_NEAR(n.x1, 0.065f, kTol);
    EXPECT_NEAR(n.y0, 0.0f, kTol);
    EXPECT_NEAR(n.y1, 0.02f, kTol);

    EXPECT_NEAR(cap.matrixX, 0.075f, kTol);
    EXPECT_EQ(cap.matrixY, 0.0f);
}

// Pen advance and segment count of whole texts, each on a fresh font.
TEST_F(FontGL, TextsAdvanceThePen)
{
    struct Case {
        const char* text;
        float advance;
        size_t lines;
    };
    const Case cases[] = {
        {"name", 0.2f, 3 + 5 + 4 + 5},
        {"his", 0.125f, 3 + 4 + 5},
        {"ill", 0.075f, 4 + 2 + 2},
        {"A", 0.05f, 0},
        {"7", 0.05f, 0},
        {" ", 0.025f, 0},
        {"Q9 .", 0.175f, 0},
        {"a b", 0.125f, 5 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RyVectorFont font;
        Capture cap = RunText(font, c.text);
        EXPECT_NEAR(cap.matrixX, c.advance, kTol);
        EXPECT_EQ(cap.lines.size(), c.lines);
        EXPECT_EQ(font.length, std::strlen(c.text));
    }
}

// Every letter on its own: segment count as the table lists it, its extent in
// the cell (descenders to -h/4, ascenders and dots to 3h/4) and the glyph
// plane z = -1.
TEST_F(FontGL, EachLetterCountAndExtent)
{
    const float a = 3.0f / 4, q = 1.0f / 4, g = 0.5f - 1.0f / 1.4f;
    struct Case {
        char c;
        size_t segments;
        float x0, x1, y0, y1; // in cell units
    };
    const Case cases[] = {
        {'a', 5, 0, 1, 0, 0.5f}, {'b', 4, 0, 1, 0, a},      {'c', 3, 0, 1, 0, 0.5f},
        {'d', 4, 0, 1, 0, a},    {'e', 5, 0, 1, 0, 0.5f},   {'f', 3, 0, 1, 0, 0.5f},
        {'g', 5, 0, 1, g, 0.5f}, {'h', 3, 0, 1, 0, a},      {'i', 4, 0.125f, 0.4f, 0, a},
        {'j', 4, 0, 1, 0, a},    {'k', 4, 0, 1, 0, a},      {'l', 2, 0.125f, 0.25f, 0, a},
        {'m', 4, 0, 1, 0, 0.5f}, {'n', 3, 0, 1, 0, 0.5f},   {'o', 4, 0, 1, 0, 0.5f},
        {'p', 4, 0, 1, -q, 0.5f}, {'q', 4, 0, 1, -q, 0.5f}, {'r', 3, 0, 1, 0, 0.5f},
        {'s', 5, 0, 1, 0, 0.5f}, {'t', 4, 0, 1, 0, 0.5f},   {'u', 3, 0, 1, 0, 0.5f},
        {'v', 2, 0, 1, 0, 0.5f}, {'w', 4, 0, 1, 0, 0.5f},   {'x', 2, 0, 1, 0, 0.5f},
        {'y', 4, 0, 1, -q, 0.5f}, {'z', 3, 0, 1, 0, 0.5f},
    };
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), 26u);
    const float w = 0.04f, h = 0.04f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.c));
        RyGlyph glyph;
        Capture cap = Run([&] { glyph.Draw(c.c); });
        ASSERT_EQ(cap.lines.size(), c.segments);
        EXPECT_EQ(static_cast<int>(cap.lines.size()), RyGlyph::SegmentCount(c.c));
        Extent e = ExtentOf(cap.lines, 0, cap.lines.size());
        EXPECT_NEAR(e.x0, c.x0 * w, kTol);
        EXPECT_NEAR(e.x1, c.x1 * w, kTol);
        EXPECT_NEAR(e.y0, c.y0 * h, kTol);
        EXPECT_NEAR(e.y1, c.y1 * h, kTol);
        for (const Line& l : cap.lines) {
            EXPECT_NEAR(l.z0, kDepthOfGlyphPlane, kTol);
            EXPECT_NEAR(l.z1, kDepthOfGlyphPlane, kTol);
        }
        // A glyph draws at the origin and does not move the pen.
        EXPECT_EQ(cap.matrixX, 0.0f);
    }
}

// Segment order and the fractional rows (2/7 and -3/14 computed from 1.4).
TEST_F(FontGL, SegmentsInTableOrder)
{
    const float s7 = 1.0f - 1.0f / 1.4f, m14 = 0.5f - 1.0f / 1.4f;
    struct Case {
        char c;
        std::vector<Line> segments; // cell units, z unused
    };
    const Case cases[] = {
        {'a', {{0.5f, 0.5f, 0, 1, 0.5f, 0}, {1, 0.5f, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 0},
               {0, 0, 0, 0, s7, 0}, {0, s7, 0, 1, s7, 0}}},
        {'g', {{0, 0.5f, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {1, 0.5f, 0, 1, m14, 0},
               {1, m14, 0, 0.5f, m14, 0}, {1, 0.5f, 0, 0, 0.5f, 0}}},
        {'i', {{0.125f, 0.5f, 0, 0.125f, 0, 0}, {0.125f, 0.5f, 0, 0.25f, 0.5f, 0},
               {0.125f, 0, 0, 0.4f, 0, 0}, {0.125f, 0.75f, 0, 0.125f, 2.0f / 3, 0}}},
    };
    const float w = 0.04f, h = 0.04f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.c));
        RyGlyph glyph;
        Capture cap = Run([&] { glyph.Draw(c.c); });
        ASSERT_EQ(cap.lines.size(), c.segments.size());
        for (size_t k = 0; k < c.segments.size(); ++k) {
            SCOPED_TRACE(k);
            const Line& got = cap.lines[k];
            const Line& want = c.segments[k];
            EXPECT_NEAR(got.x0, want.x0 * w, kTol);
            EXPECT_NEAR(got.y0, want.y0 * h, kTol);
            EXPECT_NEAR(got.x1, want.x1 * w, kTol);
            EXPECT_NEAR(got.y1, want.y1 * h, kTol);
        }
    }
}

// The strokes of a glyph plotted on a grid of 16 steps per cell width and
// per cell height, baseline at the bottom row, '#' where a stroke runs.
std::vector<std::string> Plot(const std::vector<Line>& lines)
{
    const int cols = 17, rows = 13; // x from 0 to 1, y from 0 to 3/4 of the cell
    const float cell = 0.04f;
    std::vector<std::string> grid(rows, std::string(cols, '.'));
    for (const Line& l : lines) {
        float c0 = l.x0 / cell * 16, r0 = l.y0 / cell * 16;
        float c1 = l.x1 / cell * 16, r1 = l.y1 / cell * 16;
        int steps = std::max(1, int(std::ceil(std::max(std::fabs(c1 - c0), std::fabs(r1 - r0)))));
        for (int k = 0; k <= steps; ++k) {
            float t = float(k) / float(steps);
            int c = int(std::lround(c0 + (c1 - c0) * t));
            int r = int(std::lround(r0 + (r1 - r0) * t));
            if (c >= 0 && c < cols && r >= 0 && r < rows)
                grid[size_t(rows - 1 - r)][size_t(c)] = '#';
        }
    }
    return grid;
}

// The letters the show writes, against a picture of them drawn once from
// their strokes and checked by eye: the inner strokes that tell 'm' from
// 'n', 'h' from 'n' or 'a' from 'e' are where they belong.
TEST_F(FontGL, ShowLettersMatchTheirPicture)
{
    const std::string letters = "inhsame";
    std::vector<std::string> picture(13);
    for (size_t k = 0; k < letters.size(); ++k) {
        RyGlyph glyph;
        Capture cap = Run([&] { glyph.Draw(letters[k]); });
        std::vector<std::string> grid = Plot(cap.lines);
        for (size_t r = 0; r < grid.size(); ++r)
            picture[r] += (k ? " " : "") + grid[r];
    }
    std::string got;
    for (const std::string& row : picture)
        got += row + "\n";

    // The reference file may open with comment lines starting "//".
    std::string reference;
    std::string text = ReadText(SourceDir() + "/tests/font/show_letters.txt");
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare(0, 2, "//") != 0)
            reference += line + "\n";
        at = end == std::string::npos ? text.size() : end + 1;
    }
    EXPECT_EQ(got, reference) << "drawn:\n" << got;
}

TEST_F(FontGL, CellSizeScalesTheGlyph)
{
    RyGlyph glyph;
    glyph.size = {0.08f, 0.02f};
    Capture cap = Run([&] { glyph.Draw('p'); });
    ASSERT_EQ(cap.lines.size(), 4u);
    Extent e = ExtentOf(cap.lines, 0, 4);
    EXPECT_NEAR(e.x1, 0.08f, kTol);
    EXPECT_NEAR(e.y0, -0.005f, kTol);
    EXPECT_NEAR(e.y1, 0.01f, kTol);
}

// Line width and smoothing are set for every character, drawn or not, and
// the font turns off texturing and depth testing.
TEST_F(FontGL, SetsLineStateForEveryCharacter)
{
    for (const char* text : {"a", "A", "7", " "}) {
        SCOPED_TRACE(text);
        glLineWidth(3.0f);
        glDisable(GL_LINE_SMOOTH);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        RyVectorFont font;
        RunText(font, text);
        GLfloat width = 0.0f;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(width, 0.5f);
        EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    }
}

TEST_F(FontGL, EmptyTextLeavesTheLengthOpen)
{
    RyVectorFont font;
    Capture empty = RunText(font, "");
    EXPECT_TRUE(empty.lines.empty());
    EXPECT_EQ(empty.matrixX, 0.0f);
    EXPECT_EQ(font.length, 0u);
    EXPECT_EQ(font.glyphs, nullptr);

    Capture first = RunText(font, "no");
    EXPECT_EQ(font.length, 2u);
    EXPECT_EQ(first.lines.size(), 3u + 4u);
    EXPECT_NEAR(first.matrixX, 0.1f, kTol);
}

// The first non-empty text fixes the length. A later text of another length
// is drawn only up to the shorter of the two: never past the glyph array nor
// past the text's terminator. The texts live in exact-size heap buffers so
// the sanitizer build reports any read beyond them.
TEST_F(FontGL, LaterTextsOfAnotherLength)
{
    auto heapText = [](const char* s) {
        size_t n = std::strlen(s) + 1;
        std::unique_ptr<char[]> p(new char[n]);
        std::memcpy(p.get(), s, n);
        return p;
    };
    RyVectorFont font;
    auto first = heapText("oxo");
    Capture c1 = RunText(font, first.get());
    EXPECT_EQ(font.length, 3u);
    EXPECT_EQ(c1.lines.size(), 4u + 2u + 4u);
    EXPECT_NEAR(c1.matrixX, 0.15f, kTol);

    // Longer: only the first three letters, "xxx" of "xxxxxxxx".
    auto longer = heapText("xxxxxxxx");
    Capture c2 = RunText(font, longer.get());
    EXPECT_EQ(font.length, 3u);
    EXPECT_EQ(c2.lines.size(), 3u * 2u);
    EXPECT_NEAR(c2.matrixX, 0.15f, kTol);

    // Shorter: stops at the terminator, drawing and advancing for "l" only.
    auto shorter = heapText("l");
    Capture c3 = RunText(font, shorter.get());
    EXPECT_EQ(font.length, 3u);
    EXPECT_EQ(c3.lines.size(), 2u);
    EXPECT_NEAR(c3.matrixX, 0.025f, kTol);

    // Empty after the length is fixed: nothing at all.
    Capture c4 = RunText(font, "");
    EXPECT_TRUE(c4.lines.empty());
    EXPECT_EQ(c4.matrixX, 0.0f);
}

} // namespace
