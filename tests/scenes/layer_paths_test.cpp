// The cloud and smoke stacks drawn in one shader pass against the reference
// (one multiplied quad per layer), read back from a 1920 x 1080 window: the
// show's own scenes with their images and models, and small stacks made to
// reach what the show's data does not (texture alpha, a coloured frame,
// quads behind the eye).
#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <IL/ilut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "scenes/layer_drawer.h"
#include "scenes/scene_common.h"
#include "scenes/scenes.h"
#include "support/test_support.h"

namespace {

const int kWidth = 1920;
const int kHeight = 1080;

float testLevel = 0.0f;
float TestLevel()
{
    return testLevel;
}

std::vector<unsigned char> ReadWindow()
{
    std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// How far the shader's picture is from the reference's, per component.
struct Difference {
    int largest = 0;
    double shareBeyond = 0.0; // of components more than the tolerance off
    double meanSigned = 0.0;  // shader minus reference, in levels
    int changed = 0;          // components the stack changed in the reference
};

Difference Compare(const std::vector<unsigned char>& reference, const std::vector<unsigned char>& shader,
                   const std::vector<unsigned char>& untouched, int tolerance)
{
    Difference d;
    size_t beyond = 0;
    double sum = 0.0;
    for (size_t k = 0; k < reference.size(); ++k) {
        int diff = int(shader[k]) - int(reference[k]);
        d.largest = std::max(d.largest, std::abs(diff));
        beyond += std::abs(diff) > tolerance;
        sum += diff;
        d.changed += reference[k] != untouched[k];
    }
    d.shareBeyond = double(beyond) / double(reference.size());
    d.meanSigned = sum / double(reference.size());
    return d;
}

std::string Describe(const Difference& d)
{
    char text[160];
    snprintf(text, sizeof text, "largest %d, share beyond %.6f, mean %+.4f, changed %d", d.largest, d.shareBeyond,
             d.meanSigned, d.changed);
    return text;
}

// The reference rounds the frame to 8 bits after each of the ten layers,
// to the nearest level each time: half a level for the colour the layer
// brings, half for the product, and neither grows through the layers after
// it (they multiply by at most 1). Ten layers so allow up to 10 levels;
// the shader rounds once. Measured on the show's own scenes: at most 5
// levels (4 at the levels the music reaches), the mean within a tenth of a
// level. The README states this bound.
const int kRoundingBound = 10;
// Beyond that, only in the small stacks below: pixels on a quad's outline,
// which the rasteriser's edge rule and the shader's test of the ray's hit
// decide each in its own arithmetic, and texels where the two paths'
// coordinates, equal to about 1e-6, fall on the two sides of a texel's
// border or a mipmap level's. These can be far off (133 levels measured on
// a few components of the coloured frame's stack); allowed to one component
// in 2,000. The show's own scenes have none.
const double kShareBeyond = 1.0 / 2000.0;
// A systematic fault (a texel off, a layer missed) moves the mean; the
// rounding does not (each rounding is to the nearest level).
const double kMeanBound = 0.25;

void ExpectSamePicture(const Difference& d, const std::string& where)
{
    EXPECT_GT(d.changed, 0) << where << ": the stack drew nothing to compare";
    EXPECT_LE(d.shareBeyond, kShareBeyond) << where << ": " << Describe(d);
    EXPECT_LE(std::fabs(d.meanSigned), kMeanBound) << where << ": " << Describe(d);
    printf("%s: %s\n", where.c_str(), Describe(d).c_str());
}

class LayerPaths : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(OpenTestContext(kWidth, kHeight));
        ilInit();
        iluInit();
        ilutRenderer(ILUT_OPENGL);
        SetSceneLevelSource(TestLevel);
    }
    static void TearDownTestSuite()
    {
        SetSceneLevelSource(nullptr);
    }
    void SetUp() override
    {
        layers.SetPath(LayerPath::Auto);
        ASSERT_EQ(layers.ActivePath(), LayerPath::Shader) << "this GL has no GLSL";
        glViewport(0, 0, kWidth, kHeight);
        glReadBuffer(GL_BACK);
        glDrawBuffer(GL_BACK);
    }

    // The show's drawer is the shell's; these tests draw through one of
    // their own.
    static inline RyLayerDrawer layers;

    template <typename Draw> static std::vector<unsigned char> Picture(LayerPath path, Draw draw)
    {
        layers.SetPath(path);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        draw();
        glPopAttrib();
        return ReadWindow();
    }
};

// Each layered scene as the show draws it, model included, at a few show
// times and music levels; the loudest rows spread the layers far beyond
// what the music reaches, so that each quad lies apart.
TEST_F(LayerPaths, EachLayeredSceneMatchesTheReference)
{
    std::string dir = RunDirWithShowData("layer-scenes");
    ASSERT_FALSE(dir.empty());
    char home[4096];
    ASSERT_TRUE(getcwd(home, sizeof home));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    static CScene00 s00(&layers);
    static CScene02 s02(&layers);
    static CScene03 s03(&layers);
    static CScene05 s05(&layers);
    struct Row {
        const char* name;
        CScene* scene;
        float time;
        float level;
    };
    const Row rows[] = {
        {"scene 00", &s00, 0.0f, 0.0f},   {"scene 00", &s00, 4.3f, 0.8f},   {"scene 00", &s00, 9.7f, 60.0f},
        {"scene 02", &s02, 31.2f, 0.0f},  {"scene 02", &s02, 36.9f, 1.1f},  {"scene 02", &s02, 40.0f, 100.0f},
        {"scene 03", &s03, 52.6f, 0.5f},  {"scene 03", &s03, 58.05f, 1.4f}, {"scene 03", &s03, 61.0f, 100.0f},
        {"scene 05", &s05, 101.3f, 0.3f}, {"scene 05", &s05, 107.7f, 1.2f}, {"scene 05", &s05, 110.0f, 5000.0f},
    };
    for (CScene* scene : {(CScene*)&s00, (CScene*)&s02, (CScene*)&s03, (CScene*)&s05}) {
        scene->Load("");
        scene->Start(0.0f, 0);
    }
    ASSERT_EQ(chdir(home), 0);
    for (const Row& row : rows) {
        std::string where = std::string(row.name) + " at " + std::to_string(row.time) + " s, level " +
                            std::to_string(row.level);
        testLevel = row.level;
        auto render = [&] { row.scene->Render(row.time, nullptr); };
        // The model shows the pose its previous call evaluated: one call
        // first, so that both pictures show the pose at this time.
        Picture(LayerPath::Reference, render);
        std::vector<unsigned char> reference = Picture(LayerPath::Reference, render);
        std::vector<unsigned char> shader = Picture(LayerPath::Shader, render);
        ASSERT_EQ(layers.LastPath(), LayerPath::Shader) << where;
        // White, as the capture is cleared to, with the model drawn alone.
        std::vector<unsigned char> white(reference.size(), 255);
        Difference d = Compare(reference, shader, white, kRoundingBound);
        ExpectSamePicture(d, where);
        EXPECT_LE(d.largest, kRoundingBound) << where << ": no component of the show's scenes lies beyond the bound";
    }
    testLevel = 0.0f;
}

// A small image whose colour and alpha vary smoothly across it, repeating
// without a seam, so that both paths' linear filtering agrees.
void WriteSmoothImage(const char* path)
{
    const int side = 64;
    std::vector<unsigned char> pixels(side * side * 4);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            double a = 2.0 * M_PI * x / side;
            double b = 2.0 * M_PI * y / side;
            unsigned char* p = &pixels[(y * side + x) * 4];
            p[0] = (unsigned char)(150 + 100 * std::sin(a));
            p[1] = (unsigned char)(150 + 100 * std::cos(b));
            p[2] = (unsigned char)(150 + 100 * std::sin(a + b));
            p[3] = (unsigned char)(140 + 110 * std::cos(a - b));
        }
    }
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    ilTexImage(side, side, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, pixels.data());
    ilEnable(IL_FILE_OVERWRITE);
    ilSaveImage(path);
    ilDeleteImages(1, &image);
}

// A floor that reaches from behind the eye to 12 ahead, its layers far
// apart; a slanted parallelogram, skewed in its plane, whose layers move
// back. Both scroll past the texture's edge, one of them backwards.
const float kDeepFloor[4][3] = {{8.0f, 0.0f, 6.0f}, {8.0f, 0.0f, -12.0f}, {-8.0f, 0.0f, -12.0f}, {-8.0f, 0.0f, 6.0f}};
const float kSlanted[4][3] = {{2.0f, 1.8f, -0.6f}, {2.5f, -0.9f, 0.3f}, {-2.0f, -1.2f, 0.9f}, {-2.5f, 1.5f, 0.0f}};
// Not a parallelogram: its texture coordinates do not follow its sides.
const float kKite[4][3] = {{2.0f, 1.8f, 0.0f}, {2.5f, -0.9f, 0.0f}, {-2.0f, -1.2f, 0.0f}, {-1.0f, 1.5f, 0.0f}};

class SmallStacks : public LayerPaths {
protected:
    static RyDevILTexture& Texture()
    {
        static RyDevILTexture* texture = nullptr;
        if (!texture) {
            WriteSmoothImage("smooth.png");
            texture = new RyDevILTexture();
            texture->Load("smooth.png");
        }
        return *texture;
    }
    static LayerStack Stack(const float (*second)[3])
    {
        return {&Texture(), 4.0f, 5, {{2.37f, 1, -0.7f, 0.05f, kDeepFloor}, {-1.6f, 2, -3.0f, 0.05f, second}}};
    }
    void TearDown() override
    {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        Texture().decal = true;
        Texture().blend = false;
    }
};

// On a coloured, half-transparent frame: the colour is multiplied, the
// alpha kept, and where a texel is partly transparent the decal
// environment lets the frame's white colour through.
TEST_F(SmallStacks, TexturedWithAlphaOverAColouredFrame)
{
    glClearColor(0.6f, 0.8f, 1.0f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<unsigned char> untouched = ReadWindow();
    const LayerStack stack = Stack(kSlanted);
    std::vector<unsigned char> reference = Picture(LayerPath::Reference, [&] { layers.Draw(stack); });
    std::vector<unsigned char> shader = Picture(LayerPath::Shader, [&] { layers.Draw(stack); });
    ASSERT_EQ(layers.LastPath(), LayerPath::Shader);
    ExpectSamePicture(Compare(reference, shader, untouched, kRoundingBound), "small stacks");
    // The alpha the clear gave is the stack's to keep.
    for (size_t k = 3; k < shader.size(); k += 4)
        ASSERT_EQ(shader[k], untouched[k]) << "pixel " << k / 4;
}

// What the pass cannot draw as the reference does is left to the
// reference, even when the shader is asked for.
TEST_F(SmallStacks, FallsBackWhereThePassWouldDiffer)
{
    struct Case {
        const char* name;
        const float (*second)[3];
        GLenum enable; // 0 for none
        bool blendEnvironment;
    };
    const Case cases[] = {
        {"a quad that is no parallelogram", kKite, 0, false},
        {"fog on", kSlanted, GL_FOG, false},
        {"lighting on", kSlanted, GL_LIGHTING, false},
        {"the texture's blend environment", kSlanted, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture().decal = !c.blendEnvironment;
        Texture().blend = c.blendEnvironment;
        const LayerStack stack = Stack(c.second);
        auto draw = [&] {
            if (c.enable)
                glEnable(c.enable);
            layers.Draw(stack);
        };
        std::vector<unsigned char> reference = Picture(LayerPath::Reference, draw);
        std::vector<unsigned char> asked = Picture(LayerPath::Shader, draw);
        EXPECT_EQ(layers.LastPath(), LayerPath::Reference);
        EXPECT_TRUE(reference == asked);
    }
}

// Where the floor's texels shrink below a pixel the mipmap levels show;
// the pass draws the magnified rows with the minification filter switched
// to the magnification filter, which must not reach them. Levels past the
// first are made red, so a row drawn with the wrong filter stands out.
TEST_F(SmallStacks, MipmapLevelsShowWhereTheReferenceShowsThem)
{
    static RyDevILTexture texture;
    texture.Load("smooth.png");
    texture.Bind();
    std::vector<unsigned char> red(32 * 32 * 4);
    for (size_t k = 0; k < red.size(); k += 4) {
        red[k] = 255;
        red[k + 1] = red[k + 2] = 40;
        red[k + 3] = 255;
    }
    // In the first level's own format, or the texture would be incomplete.
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    for (int level = 1, side = 32; side >= 1; ++level, side /= 2)
        glTexImage2D(GL_TEXTURE_2D, level, format, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    const float floor[4][3] = {
        {20.0f, 0.0f, 0.0f}, {20.0f, 0.0f, -40.0f}, {-20.0f, 0.0f, -40.0f}, {-20.0f, 0.0f, 0.0f}};
    const LayerStack stack = {&texture, 0.0f, 1, {{0.3f, 1, -0.5f, 0.0f, floor}, {0.6f, 1, -0.7f, 0.0f, floor}}};

    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<unsigned char> untouched = ReadWindow();
    std::vector<unsigned char> reference = Picture(LayerPath::Reference, [&] { layers.Draw(stack); });
    std::vector<unsigned char> shader = Picture(LayerPath::Shader, [&] { layers.Draw(stack); });
    ASSERT_EQ(layers.LastPath(), LayerPath::Shader);
    ExpectSamePicture(Compare(reference, shader, untouched, kRoundingBound), "mipmapped floor");

    // The test shows something only if both kinds of row are on screen:
    // red far off, none near the eye.
    auto reddish = [&](int row) {
        int count = 0;
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = &reference[(size_t(row) * kWidth + x) * 4];
            count += p[0] > p[1] + 60;
        }
        return count;
    };
    EXPECT_EQ(reddish(10), 0);
    EXPECT_EQ(reddish(520), kWidth);
    // The shader's texture keeps its own filter.
    GLint minFilter = 0;
    texture.Bind();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
}

} // namespace
