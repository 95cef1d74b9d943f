// RyDevILTexture on Mesa: orientation of what reaches the GL texture, the
// log lines of a failed load, and the environment and unit Bind sets up.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "model_fixture.h"
#include "shell/log.h"
#include "support/test_support.h"

namespace {

const unsigned char kRed[3] = {255, 0, 0};
const unsigned char kBlue[3] = {0, 0, 255};

class TextureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(OpenTestContext(64, 64));
        InitImageLibraries();
    }

    void SetUp() override
    {
        glActiveTextureARB(GL_TEXTURE0);
        for (int unit = 0; unit < 3; ++unit) {
            glActiveTextureARB(GL_TEXTURE0 + unit);
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTextureARB(GL_TEXTURE0);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

// The colour of the first texel GL stores for the texture: its bottom-left
// corner as GL samples it.
std::vector<unsigned char> FirstTexel(GLuint texture)
{
    glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    if (width <= 0 || height <= 0)
        return {};
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return {pixels[0], pixels[1], pixels[2]};
}

bool IsRed(const std::vector<unsigned char>& texel)
{
    return texel.size() == 3 && texel[0] > 200 && texel[1] < 60 && texel[2] < 60;
}

bool IsBlue(const std::vector<unsigned char>& texel)
{
    return texel.size() == 3 && texel[0] < 60 && texel[1] < 60 && texel[2] > 200;
}

GLint ActiveUnit()
{
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    return unit;
}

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

} // namespace

TEST_F(TextureTest, OnlyLowerCasePngNamesAreFlippedByLoadAndSphereMapsAlways)
{
    std::string dir = MakeTempDir("images");
    ASSERT_TRUE(WriteTwoToneImage(dir + "/tone.png", 64, kRed, kBlue));
    ASSERT_TRUE(WriteTwoToneImage(dir + "/tone.jpg", 64, kRed, kBlue));
    // Same PNG bytes under a name in capitals.
    WriteBytes(dir + "/TONE.PNG", ReadBytes(dir + "/tone.png"));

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
        EXPECT_EQ(c.flipped, red != unflippedIsRed) << c.name << (c.sphereMap ? " as sphere map" : "");
    }
}

TEST_F(TextureTest, LoadBuildsAMipmappedTextureOfTheImage)
{
    std::string dir = MakeTempDir("mips");
    ASSERT_TRUE(WriteTwoToneImage(dir + "/plain.png", 32, kBlue, kBlue));
    RyDevILTexture texture;
    texture.Load((dir + "/plain.png").c_str());
    glBindTexture(GL_TEXTURE_2D, texture.textureName);
    GLint lastLevelWidth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 5, GL_TEXTURE_WIDTH, &lastLevelWidth);
    EXPECT_EQ(1, lastLevelWidth) << "the mipmap chain reaches 1 x 1";
    EXPECT_TRUE(IsBlue(FirstTexel(texture.textureName)));
    EXPECT_EQ(GL_TEXTURE0, static_cast<GLint>(texture.unit));
    EXPECT_FALSE(texture.sphereMap);
}

TEST_F(TextureTest, MissingFileLogsBothLinesAndStillMakesATexture)
{
    remove(kLogFileName);
    RyDevILTexture texture;
    texture.Load("./data/missing.png");
    std::string log = ReadText(kLogFileName);
    const std::string loading = "RyDevILTexture: Loading->./data/missing.png\n";
    ASSERT_EQ(0u, log.find(loading)) << log;
    std::string error = log.substr(loading.size());
    EXPECT_EQ(0u, error.find("ERROR: ")) << error;
    const std::string tail = " ./data/missing.png\r\n";
    ASSERT_GE(error.size(), tail.size() + 8);
    EXPECT_EQ(tail, error.substr(error.size() - tail.size())) << error;
    // DevIL's own error text sits between the two.
    EXPECT_GT(error.size(), std::string("ERROR: ").size() + tail.size());
    EXPECT_EQ(GL_TEXTURE0, static_cast<GLint>(texture.unit));
}

TEST_F(TextureTest, BindSetsTheEnvironmentTheFlagsChoose)
{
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

    SetUp();
    glActiveTextureARB(GL_TEXTURE1);
    texture.Bind();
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
