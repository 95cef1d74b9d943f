// RyDevILTexture on Mesa: orientation of what reaches the GL texture, the
// log lines of a failed load, and the environment and unit Bind sets up.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <IL/il.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "core/log.h"
#include "model_fixture.h"
#include "support/test_support.h"

namespace {

// The images are painted in pure red and pure blue so that IsRed and IsBlue can tell the two
// halves apart even after lossy JPEG compression.
const unsigned char kRed[3] = {255, 0, 0};
const unsigned char kBlue[3] = {0, 0, 255};

// All tests share one GL context, so state left by one would reach the next. SetUp brings it back
// to a known start, and some tests call it again by hand between loading a texture and binding it,
// so that what they read afterwards comes from Bind alone.
class TextureTest : public ::testing::Test {
protected:
    // Runs once, before the first test. The context comes first because every GL call below needs
    // a current one; if it cannot be opened, ASSERT_TRUE returns from here and the image libraries
    // are not initialised.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(OpenTestContext(64, 64));
        InitImageLibraries();
    }

    void SetUp() override
    {
        glActiveTextureARB(GL_TEXTURE0);
        // Units 0 to 2 are the ones the tests work on. Enables and bindings belong to a unit, so
        // each has to be made active before it can be cleared.
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTextureARB(GL_TEXTURE0 + unit);
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTextureARB(GL_TEXTURE0);
        // glGetError hands back one recorded flag per call, so it is asked until none is left.
        // Otherwise an old error could be mistaken for one raised by the code under test.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

// The colour of the first texel GL stores for the texture: its bottom-left
// corner as GL samples it.
std::vector<unsigned char> FirstTexel(GLuint texture)
{
    // The texture stays bound on unit 0 afterwards, so a test that checks bindings has to call
    // SetUp after using this.
    glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // A texture with no stored image reports 0 for its size. The empty result then counts as
    // neither red nor blue, and pixels[0] is never read from an empty vector.
    if (width <= 0 || height <= 0)
        return {};
    // Four bytes per texel keep each row a multiple of four, which matches GL's default pack
    // alignment, so the rows arrive without padding and the size is exact.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return {pixels[0], pixels[1], pixels[2]};
}

// The limits leave room for JPEG loss. The size is tested first, so the empty vector from
// FirstTexel is rejected before it is indexed.
bool IsRed(const std::vector<unsigned char>& texel)
{
    return texel.size() == 3 && texel[0] > 200 && texel[1] < 60 && texel[2] < 60;
}

// A blurred or mixed colour fails both this and IsRed, so callers first require that one of the
// two holds and only then draw conclusions about orientation.
bool IsBlue(const std::vector<unsigned char>& texel)
{
    return texel.size() == 3 && texel[0] < 60 && texel[1] < 60 && texel[2] > 200;
}

// Returns the enum, GL_TEXTURE0 plus the index, and not the bare index.
GLint ActiveUnit()
{
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    return unit;
}

// Reads the active unit's mode. This and BoundTexture answer for one unit only, so a test must
// switch units before asking about another.
GLint EnvMode()
{
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    return mode;
}

GLint BoundTexture()
{
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
}

// Measures on the active unit and leaves 0 bound there, whatever was bound before. The failure
// tests use the width to tell a decoded picture (16 or 64) from the empty image (1).
GLint TextureWidth(GLuint texture)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    return width;
}

// What the failure hook was told.
std::vector<std::string> reported;

// The hook receives no context argument, so the result goes to a file-level vector. Both texts are
// copied into one string, which lets a test compare path and reason together.
void RecordFailure(const char* path, const char* reason)
{
    reported.push_back(std::string(path) + "|" + reason);
}

} // namespace

TEST_F(TextureTest, OnlyLowerCasePngNamesAreFlippedByLoadAndSphereMapsAlways)
{
    std::string dir = MakeTempDir("images");
    ASSERT_TRUE(WriteTwoToneImage(dir + "/tone.png", 64, kRed, kBlue));
    ASSERT_TRUE(WriteTwoToneImage(dir + "/tone.jpg", 64, kRed, kBlue));
    // Same PNG bytes under a name in capitals.
    WriteBytes(dir + "/TONE.PNG", ReadBytes(dir + "/tone.png"));

    // A plain JPEG load serves as the unflipped reference. Each case is compared with it, so the
    // test need not know which half of the image is painted in which colour.
    RyDevILTexture jpeg;
    jpeg.Load((dir + "/tone.jpg").c_str());
    std::vector<unsigned char> unflipped = FirstTexel(jpeg.textureName);
    ASSERT_TRUE(IsRed(unflipped) || IsBlue(unflipped)) << "JPEG did not reach GL";
    bool unflippedIsRed = IsRed(unflipped);

    struct Case {
        const char* name;
        bool sphereMap;
        bool flipped;
    } cases[] = {
        {"/tone.png", false, true},
        {"/TONE.PNG", false, false},
        {"/tone.jpg", true, true},
        {"/tone.png", true, true},
        {"/TONE.PNG", true, true},
    };
    for (const Case& c : cases) {
        RyDevILTexture texture;
        std::string path = dir + c.name;
        if (c.sphereMap)
            texture.LoadSphereMap(path.c_str());
        else
            texture.Load(path.c_str());
        ASSERT_NE(0u, texture.textureName) << c.name;
        std::vector<unsigned char> texel = FirstTexel(texture.textureName);
        bool red = IsRed(texel);
        ASSERT_TRUE(red || IsBlue(texel)) << c.name;
        // If the reference corner is red, a flipped image must show blue: red is false, it differs
        // from unflippedIsRed, and the comparison gives true, as c.flipped demands.
        EXPECT_EQ(c.flipped, red != unflippedIsRed) << c.name << (c.sphereMap ? " as sphere map" : "");
    }
}

TEST_F(TextureTest, LoadBuildsAMipmappedTextureOfTheImage)
{
    std::string dir = MakeTempDir("mips");
    // Both halves are blue, so the colour check below holds whichever way up the image is stored.
    ASSERT_TRUE(WriteTwoToneImage(dir + "/plain.png", 32, kBlue, kBlue));
    RyDevILTexture texture;
    texture.Load((dir + "/plain.png").c_str());
    glBindTexture(GL_TEXTURE_2D, texture.textureName);
    GLint lastLevelWidth = 0;
    // A side of 32 halves through 16, 8, 4 and 2 to 1, which makes level 5 the last. Without
    // mipmaps that level would have no width.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 5, GL_TEXTURE_WIDTH, &lastLevelWidth);
    EXPECT_EQ(1, lastLevelWidth) << "the mipmap chain reaches 1 x 1";
    EXPECT_TRUE(IsBlue(FirstTexel(texture.textureName)));
    EXPECT_EQ(GL_TEXTURE0, static_cast<GLint>(texture.unit));
    EXPECT_FALSE(texture.sphereMap);
}

TEST_F(TextureTest, MissingFileLogsBothLinesAndStillMakesATexture)
{
    // The log is removed first so that the loading line can be expected at offset 0.
    remove(kLogFileName);
    RyDevILTexture texture;
    texture.Load("./data/missing.png");
    std::string log = ReadText(kLogFileName);
    const std::string loading = "RyDevILTexture: Loading->./data/missing.png\n";
    ASSERT_EQ(0u, log.find(loading)) << log;
    std::string error = log.substr(loading.size());
    EXPECT_EQ(0u, error.find("ERROR: ")) << error;
    const std::string tail = " ./data/missing.png\r\n";
    // "ERROR: " is 7 characters, so 8 leaves room for at least one character of reason. It also
    // keeps the subtraction on the next line from going below zero.
    ASSERT_GE(error.size(), tail.size() + 8);
    EXPECT_EQ(tail, error.substr(error.size() - tail.size())) << error;
    // DevIL's own error text sits between the two.
    EXPECT_GT(error.size(), std::string("ERROR: ").size() + tail.size());
    EXPECT_EQ(GL_TEXTURE0, static_cast<GLint>(texture.unit));
}

TEST_F(TextureTest, BindSetsTheEnvironmentTheFlagsChoose)
{
    // No image is loaded here, so Bind works on texture 0 and only the flags matter. A sphere map
    // gives GL_MODULATE whatever the other two say; otherwise decal wins over blend, and with
    // neither set the result is GL_DECAL again.
    struct Case {
        bool sphereMap, decal, blend;
        GLint mode;
        bool generation;
    } cases[] = {
        {false, true, false, GL_DECAL, false},   // default flags
        {false, false, true, GL_BLEND, false},
        {false, true, true, GL_DECAL, false},
        {false, false, false, GL_DECAL, false},
        {true, true, true, GL_MODULATE, true},
        {true, false, false, GL_MODULATE, true},
    };
    for (const Case& c : cases) {
        // Clears the enables left by the case before; texture generation switched on by a sphere
        // map would otherwise still be seen in the next one.
        SetUp();
        RyDevILTexture texture;
        texture.sphereMap = c.sphereMap;
        texture.decal = c.decal;
        texture.blend = c.blend;
        texture.Bind();
        EXPECT_EQ(GL_TEXTURE0, ActiveUnit());
        EXPECT_EQ(c.mode, EnvMode()) << c.sphereMap << c.decal << c.blend;
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(0, BoundTexture());
        EXPECT_EQ(c.generation, glIsEnabled(GL_TEXTURE_GEN_S) == GL_TRUE);
        EXPECT_EQ(c.generation, glIsEnabled(GL_TEXTURE_GEN_T) == GL_TRUE);
        if (c.generation) {
            GLint genMode = 0;
            glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &genMode);
            EXPECT_EQ(GL_SPHERE_MAP, genMode);
            glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &genMode);
            EXPECT_EQ(GL_SPHERE_MAP, genMode);
        }
    }
}

TEST_F(TextureTest, SphereMapBindsOnTheCallersUnit)
{
    std::string dir = MakeTempDir("sphere");
    ASSERT_TRUE(WriteTwoToneImage(dir + "/env.jpg", 16, kRed, kBlue));
    RyDevILTexture texture;
    glActiveTextureARB(GL_TEXTURE1);
    texture.LoadSphereMap((dir + "/env.jpg").c_str());
    // The recorded value names no unit: twice GL_TEXTURE0 plus one.
    EXPECT_EQ(static_cast<unsigned>(GL_TEXTURE1 + GL_TEXTURE0), texture.unit);
    EXPECT_TRUE(texture.sphereMap);

    // Drains errors left by loading, so the one expected below can only come from Bind. It ends on
    // unit 0, hence the new switch to unit 1.
    SetUp();
    glActiveTextureARB(GL_TEXTURE1);
    texture.Bind();
    // A rejected call changes nothing in GL, so unit 1 stays active and the rest of Bind takes
    // effect there. This is how the sphere map lands on the caller's unit.
    EXPECT_EQ(GL_INVALID_ENUM, glGetError()) << "GL rejects the activation";
    EXPECT_EQ(GL_TEXTURE1, ActiveUnit());
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(static_cast<GLint>(texture.textureName), BoundTexture());
    EXPECT_EQ(GL_MODULATE, EnvMode());
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    glActiveTextureARB(GL_TEXTURE0);
    EXPECT_EQ(0, BoundTexture()) << "unit 0 untouched";
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(TextureTest, LoadedTextureBindsOnItsRecordedUnitAfterDisablingTheCallers)
{
    std::string dir = MakeTempDir("unit");
    ASSERT_TRUE(WriteTwoToneImage(dir + "/plain.jpg", 16, kRed, kRed));
    RyDevILTexture texture;
    texture.Load((dir + "/plain.jpg").c_str());
    ASSERT_EQ(static_cast<unsigned>(GL_TEXTURE0), texture.unit);

    SetUp();
    glActiveTextureARB(GL_TEXTURE2);
    // Unit 2 is enabled on purpose, so that finding it disabled at the end shows that Bind
    // switched it off before moving to unit 0.
    glEnable(GL_TEXTURE_2D);
    texture.Bind();
    EXPECT_EQ(GL_NO_ERROR, glGetError());
    EXPECT_EQ(GL_TEXTURE0, ActiveUnit());
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(static_cast<GLint>(texture.textureName), BoundTexture());
    EXPECT_EQ(GL_DECAL, EnvMode());
    glActiveTextureARB(GL_TEXTURE2);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "the caller's unit was disabled first";
    EXPECT_EQ(0, BoundTexture());
}

TEST_F(TextureTest, ImagesTooLargeOrUnreadableAreRefusedBeforeDecodingAndTheShowGoesOn)
{
    std::string dir = MakeTempDir("refused");
    // 400 bytes that claim 60000 x 60000: the header, then noise.
    {
        ASSERT_TRUE(WriteBlankPng(dir + "/small.png", 8, 8));
        std::vector<unsigned char> png = ReadBytes(dir + "/small.png");
        // The first 33 bytes are the 8-byte signature and the whole 25-byte header chunk. Width
        // starts at byte 16 and height at byte 20, both big-endian: 0xEA60 is 60000.
        png.resize(33);
        png[16] = 0, png[17] = 0, png[18] = 0xEA, png[19] = 0x60; // width 60000
        png[20] = 0, png[21] = 0, png[22] = 0xEA, png[23] = 0x60; // height 60000
        png.resize(400, 0x5A);
        WriteBytes(dir + "/claims.png", png);
    }
    {
        ASSERT_TRUE(WriteTwoToneImage(dir + "/tone.jpg", 16, kRed, kBlue));
        std::vector<unsigned char> jpeg = ReadBytes(dir + "/tone.jpg");
        // After the two marker bytes come a two-byte length and one byte of precision, which puts
        // the height at +5 and the width at +7. The loop bound keeps all four writes inside the
        // file.
        for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) { // the frame header: height, width
                jpeg[i + 5] = 0xEA, jpeg[i + 6] = 0x60, jpeg[i + 7] = 0xEA, jpeg[i + 8] = 0x60;
                break;
            }
        }
        WriteBytes(dir + "/claims.jpg", jpeg);
    }
    // Two separate limits are tried: 20000 breaks the one on a side, while 16384 passes that but
    // has four times the pixels of 8192 x 8192.
    ASSERT_TRUE(WriteBlankPng(dir + "/real.png", 20000, 20000));
    ASSERT_TRUE(WriteBlankPng(dir + "/square.png", 16384, 16384));
    // No cyan or black with full magenta and yellow: red in CMYK.
    const unsigned char red[4] = {0, 255, 255, 0};
    ASSERT_TRUE(WriteCmykJpeg(dir + "/cmyk.jpg", 16, red));
    WriteBytes(dir + "/notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
    ASSERT_TRUE(WriteTwoToneImage(dir + "/tone.tga", 16, kRed, kBlue));

    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    // Outside this range the expected reasons would change: a smaller limit would refuse
    // square.png for its side, and a larger one would let real.png past the side check.
    ASSERT_GE(maxSide, 16384) << "the cases assume the GL takes 16384 a side";
    ASSERT_LT(maxSide, 20000);
    struct Case {
        const char* name;
        std::string reason;
    } cases[] = {
        {"claims.png", "image too large: 60000 x 60000 (the GL takes at most " + std::to_string(maxSide) + " a side)"},
        {"claims.jpg", "image too large: 60000 x 60000 (the GL takes at most " + std::to_string(maxSide) + " a side)"},
        {"real.png", "image too large: 20000 x 20000 (the GL takes at most " + std::to_string(maxSide) + " a side)"},
        {"square.png", "image too large: 16384 x 16384 (at most 8192 x 8192 pixels in all)"},
        {"cmyk.jpg", "CMYK JPEG: its colours would come out wrong (save it as RGB)"},
        {"notes.txt", "cannot read the image size (not a PNG, JPEG or BMP file)"},
        {"tone.tga", "TGA image: not read, only PNG, JPEG and BMP images are (save it as PNG)"},
    };
    SetImageFailureHook(RecordFailure);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name;
        for (bool sphereMap : {false, true}) {
            // Log and reports are emptied for every load, so the exact comparisons below also
            // prove that the failure was logged once and reported once.
            remove(kLogFileName);
            reported.clear();
            RyDevILTexture texture;
            if (sphereMap)
                texture.LoadSphereMap(path.c_str());
            else
                texture.Load(path.c_str());
            EXPECT_EQ(ReadText(kLogFileName),
                      "RyDevILTexture: Loading->" + path + "\n" + "ERROR: " + c.reason + " " + path + "\r\n");
            EXPECT_EQ(reported, std::vector<std::string>{path + "|" + c.reason});
            // Built from the empty image: nothing of the file was decoded.
            EXPECT_NE(0u, texture.textureName);
            EXPECT_EQ(1, TextureWidth(texture.textureName));
        }
    }
    // The hook outlives the test, so it is taken out again before others load images.
    SetImageFailureHook(nullptr);
}

// PNG, JPEG and BMP decode, whatever the file is called: the content
// chooses the decoder. Every other format the image library writes is
// refused before its decoder sees it.
TEST_F(TextureTest, PngJpegAndBmpDecodeAndOtherFormatsAreRefused)
{
    std::string dir = MakeTempDir("formats");
    struct Case {
        const char* name; // written by DevIL itself, in the format its extension names
        const char* refused; // the format named in the refusal; empty when it decodes
    } cases[] = {
        {"tone.bmp", ""}, {"tone.png", ""}, {"tone.jpg", ""},   {"tone.tga", "TGA"},
        {"tone.tif", "TIFF"}, {"tone.pcx", "PCX"}, {"tone.ppm", "PNM"}, {"tone.psd", "PSD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name;
        ASSERT_TRUE(WriteTwoToneImage(path, 16, kRed, kBlue));
        remove(kLogFileName);
        RyDevILTexture texture;
        texture.Load(path.c_str());
        // The expected log is built up whole. For a format that decodes it is the loading line
        // alone, so a stray error line fails the comparison.
        std::string log = "RyDevILTexture: Loading->" + path + "\n";
        if (*c.refused) {
            log += "ERROR: " + std::string(c.refused) +
                   " image: not read, only PNG, JPEG and BMP images are (save it as PNG) " + path + "\r\n";
        }
        EXPECT_EQ(ReadText(kLogFileName), log);
        EXPECT_EQ(*c.refused ? 1 : 16, TextureWidth(texture.textureName));
        if (!*c.refused) {
            // Load flips the PNG but not the JPEG, so either colour is accepted; the check is that
            // picture data arrived.
            std::vector<unsigned char> texel = FirstTexel(texture.textureName);
            EXPECT_TRUE(IsRed(texel) || IsBlue(texel));
        }
    }
    // Names that name no format, or another one: the content decides.
    for (const char* name : {"tone.picture", "jpeg.png", "png.jpg"}) {
        SCOPED_TRACE(name);
        // "jpeg.png" gets JPEG bytes, the other two get PNG bytes. A width of 16 then shows that
        // the content was decoded despite the name.
        WriteBytes(dir + "/" + name, ReadBytes(dir + (name[0] == 'j' ? "/tone.jpg" : "/tone.png")));
        RyDevILTexture texture;
        texture.Load((dir + "/" + name).c_str());
        EXPECT_EQ(16, TextureWidth(texture.textureName));
    }
}

// The header holds, so the decoder starts, makes the picture and gives up.
// The sanitizer build's leak check sees whether what it made is freed.
TEST_F(TextureTest, AFileTheDecoderGivesUpOnLeavesAFreshEmptyImage)
{
    std::string dir = MakeTempDir("damaged");
    ASSERT_TRUE(WriteTwoToneImage(dir + "/tone.png", 64, kRed, kBlue));
    ASSERT_TRUE(WriteTwoToneImage(dir + "/tone.jpg", 64, kRed, kBlue));
    // The compressed pixels fail their checksum.
    std::vector<unsigned char> png = ReadBytes(dir + "/tone.png");
    bool damaged = false;
    // The search starts after the signature. i stands on the chunk's type, its data begins at i +
    // 4, and i + 6 is the first byte after the two-byte zlib header.
    for (size_t i = 8; i + 12 < png.size() && !damaged; ++i) {
        if (memcmp(&png[i], "IDAT", 4) == 0) {
            png[i + 6] ^= 0xFF;
            damaged = true;
        }
    }
    // If the pattern were not found, the file would be intact and the test would prove nothing.
    ASSERT_TRUE(damaged);
    WriteBytes(dir + "/damaged.png", png);
    // A first component sampled 0 times either way, which the JPEG decoder
    // gives up on.
    std::vector<unsigned char> jpeg = ReadBytes(dir + "/tone.jpg");
    damaged = false;
    // The component count is at +9, the first component's id at +10 and its two sampling factors
    // share the byte at +11, so a single 0 clears both.
    for (size_t i = 2; i + 11 < jpeg.size() && !damaged; ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 11] = 0;
            damaged = true;
        }
    }
    ASSERT_TRUE(damaged);
    WriteBytes(dir + "/unsampled.jpg", jpeg);

    SetImageFailureHook(RecordFailure);
    for (const char* name : {"damaged.png", "unsampled.jpg"}) {
        SCOPED_TRACE(name);
        std::string path = dir + "/" + name;
        remove(kLogFileName);
        reported.clear();
        RyDevILTexture texture;
        texture.Load(path.c_str());
        std::string log = ReadText(kLogFileName);
        const std::string loading = "RyDevILTexture: Loading->" + path + "\n";
        ASSERT_EQ(0u, log.find(loading)) << log;
        EXPECT_EQ(loading.size(), log.find("ERROR: ")) << log;
        // The tail is the path plus a space, a carriage return and a newline, hence the 3. Finding
        // it exactly there shows that nothing was logged after the error.
        EXPECT_EQ(log.size() - path.size() - 3, log.rfind(" " + path + "\r\n")) << log;
        ASSERT_EQ(1u, reported.size());
        // The decoder's own words: it was reached.
        EXPECT_EQ(reported[0].find(path + "|cannot read"), std::string::npos) << reported[0];
        // The path itself contains "damaged", so the separator is part of the search: only a
        // reason that begins with the word can match.
        EXPECT_EQ(reported[0].find(path + "|damaged"), std::string::npos) << reported[0];
        EXPECT_EQ(1, TextureWidth(texture.textureName));
        // DevIL answers for the bound image, so the texture's own is bound first. A width of 64
        // would mean the half-made picture was still there.
        ilBindImage(texture.imageName);
        EXPECT_EQ(1, ilGetInteger(IL_IMAGE_WIDTH)) << "the image is a fresh one";
    }
    SetImageFailureHook(nullptr);

    // Later loads are unaffected.
    RyDevILTexture texture;
    // The intact file must decode at its full 64, which shows that the two failures left nothing
    // behind that disturbs the decoder.
    texture.Load((dir + "/tone.png").c_str());
    EXPECT_EQ(64, TextureWidth(texture.textureName));
}
