// Images from other tools and damaged ones, through RyDevILTexture as the
// show loads them, on a real GL: the show's own cloud.png cut short at every
// length, a text chunk that claims 2 GB, BMPs with V4 and V5 headers
// (ImageMagick's and GIMP's), a 12-bit JPEG, and the files that crashed the
// image library when fuzzed (scripts/fuzz-images.sh). Built for Linux and for
// Windows (under Wine), so both decoders (DevIL 1.7.8 and 1.8.0) see them.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#define ILUT_USE_OPENGL
#include <IL/ilut.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "assets/texture.h"
#include "bmp_writer.h"
#include "core/log.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

class ImageFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(OpenTestContext(64, 64));
        static bool started = false;
        if (!started) {
            started = true;
            ilInit();
            iluInit();
            ilutInit();
            ilutRenderer(ILUT_OPENGL);
            ilutEnable(ILUT_OPENGL_CONV);
        }
    }
    void TearDown() override { SetImageFailureHook(nullptr); }
};

std::vector<std::string> reasons;

void RecordReason(const char*, const char* reason)
{
    reasons.push_back(reason);
}

// Level 0 of a texture as RGBA, bottom row first.
Bytes TexturePixels(GLuint texture, GLint* width, GLint* height)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
    Bytes pixels(size_t(*width) * size_t(*height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

// A picture given top row first, as GL holds it: bottom row first.
Bytes BottomUp(const Bytes& rgba, int width, int height, bool alpha)
{
    Bytes out;
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            out.insert(out.end(), {p[0], p[1], p[2], alpha ? p[3] : static_cast<unsigned char>(255)});
        }
    return out;
}

// Loads path; returns the log's lines for it and, through the hook, the
// reason it was refused (empty when it was read).
std::string LoadAndLog(RyDevILTexture* texture, const std::string& path, std::string* reason)
{
    remove(kLogFileName);
    reasons.clear();
    SetImageFailureHook(RecordReason);
    texture->Load(path.c_str());
    *reason = reasons.size() == 1 ? reasons[0] : reasons.empty() ? "" : "several reasons";
    std::string log = ReadText(kLogFileName);
#ifdef _WIN32
    // The log is written in text mode: each "\n" of a message is stored as
    // CR LF there.
    std::string stored;
    stored.swap(log);
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n')
            continue;
        log += stored[i];
    }
#endif
    return log;
}

} // namespace

// The show's own cloud.png cut short anywhere (inside its first text chunk
// the decoder spun for good) is refused before the decoder sees it, with
// the "ERROR:" line and its reason; the whole file loads.
TEST_F(ImageFiles, CloudPngCutAtEveryLengthIsRefusedAndTheWholeFileLoads)
{
    ASSERT_FALSE(SharedShowData().empty());
    const Bytes cloud = ReadBytes(SharedShowData() + "/data/cloud.png");
    ASSERT_GT(cloud.size(), 200u);
    std::string dir = MakeTempDir("cut");
    const std::string path = dir + "/cloud.png";
    WriteBytes(path, cloud);
    // Longest first: each cut is the file truncated further.
    for (size_t length = cloud.size(); length >= 8; --length) {
        SCOPED_TRACE("cut at " + std::to_string(length) + " of " + std::to_string(cloud.size()) + " bytes");
        ASSERT_EQ(truncate(path.c_str(), long(length)), 0);
        RyDevILTexture texture;
        std::string reason;
        std::string log = LoadAndLog(&texture, path, &reason);
        GLint width = 0, height = 0;
        TexturePixels(texture.textureName, &width, &height);
        if (length == cloud.size()) {
            EXPECT_EQ(reason, "");
            EXPECT_EQ(log, "RyDevILTexture: Loading->" + path + "\n");
            EXPECT_EQ(width, 256);
            continue;
        }
        // The signature and IHDR's size fields, else the chunks.
        const std::string expected = length < 24 ? "cannot read the image size (header cut short)" : "damaged PNG: ";
        ASSERT_EQ(reason.substr(0, expected.size()), expected) << reason;
        ASSERT_EQ(log, "RyDevILTexture: Loading->" + path + "\nERROR: " + reason + " " + path + "\r\n");
        ASSERT_EQ(width, 1) << "nothing of the file decoded";
    }
}

TEST_F(ImageFiles, ATextChunkThatClaimsTwoGigabytesIsRefused)
{
    ASSERT_FALSE(SharedShowData().empty());
    Bytes png = ReadBytes(SharedShowData() + "/data/cloud.png");
    ASSERT_GT(png.size(), 33u);
    // After IHDR: a tEXt chunk whose length says 0x7fffffff, then the rest.
    Bytes chunk = {0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    std::string path = MakeTempDir("claims") + "/claims.png";
    WriteBytes(path, png);
    RyDevILTexture texture;
    std::string reason;
    std::string log = LoadAndLog(&texture, path, &reason);
    EXPECT_EQ(reason,
              "damaged PNG: the tEXt chunk at byte 33 claims 2147483647 bytes, past the end of the file (cut short?)");
    EXPECT_EQ(log, "RyDevILTexture: Loading->" + path + "\nERROR: " + reason + " " + path + "\r\n");
}

// Pictures of 16 x 8 in the headers both tools write: each loads as its
// picture, as the same picture in the 40-byte header does.
TEST_F(ImageFiles, BmpsWithV4AndV5HeadersLoadAsTheirPicture)
{
    const int width = 16, height = 8;
    const Bytes picture = TestPicture(width, height, 8, false);
    const Bytes transparent = TestPicture(width, height, 8, true);
    const uint32_t argb[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    std::string dir = MakeTempDir("bmp");
    WriteBytes(dir + "/v3.bmp", WriteBmp({40, 24, 0, {}, false}, width, height, picture));
    RyDevILTexture reference;
    std::string reason;
    LoadAndLog(&reference, dir + "/v3.bmp", &reason);
    ASSERT_EQ(reason, "");
    GLint w = 0, h = 0;
    const Bytes v3 = TexturePixels(reference.textureName, &w, &h);
    ASSERT_EQ(v3, BottomUp(picture, width, height, false)) << "the 40-byte header, as the decoder reads it";

    struct Case {
        const char* name;
        BmpLayout layout;
        bool alpha;
    } cases[] = {
        {"v5.bmp", {124, 24, 0, {}, false}, false},
        {"v4.bmp", {108, 24, 0, {}, false}, false},
        {"v5-top-down.bmp", {124, 24, 0, {}, true}, false},
        {"v5-alpha.bmp", {124, 32, 3, {argb[0], argb[1], argb[2], argb[3]}, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name;
        WriteBytes(path, WriteBmp(c.layout, width, height, c.alpha ? transparent : picture));
        RyDevILTexture texture;
        std::string log = LoadAndLog(&texture, path, &reason);
        EXPECT_EQ(reason, "");
        EXPECT_EQ(log, "RyDevILTexture: Loading->" + path + "\n");
        Bytes pixels = TexturePixels(texture.textureName, &w, &h);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        EXPECT_EQ(pixels, BottomUp(c.alpha ? transparent : picture, width, height, c.alpha));
        if (!c.alpha) {
            EXPECT_EQ(pixels, v3);
        }
    }
}

TEST_F(ImageFiles, ATwelveBitJpegIsRefusedSayingSo)
{
    // A 12-bit JPEG in outline: SOI, its frame header, a scan header, two
    // bytes of data and EOI.
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC1, 0, 17, 12, 0, 16, 0, 16, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1,
                        0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0, 0x12, 0x34, 0xFF, 0xD9};
    std::string path = MakeTempDir("jpeg") + "/twelve.jpg";
    WriteBytes(path, jpeg);
    RyDevILTexture texture;
    std::string reason;
    std::string log = LoadAndLog(&texture, path, &reason);
    EXPECT_EQ(reason, "12-bit JPEG: only JPEGs of 8-bit samples are read (save it with 8 bits)");
    EXPECT_EQ(log, "RyDevILTexture: Loading->" + path + "\nERROR: " + reason + " " + path + "\r\n");
}

// Inputs that crashed the program inside the image library's decoders, as
// the fuzzing found them: each is refused before any decoder sees it, with
// its "ERROR:" line, and loading goes on. Each is named as its format is,
// as a scene's map would be.
TEST_F(ImageFiles, FilesThatCrashedTheDecodersAreRefused)
{
    struct Case {
        const char* name;
        const char* crashed; // what the decoder did with it
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"double-free.ppm", "double free (SIGABRT) in the PNM decoder",
         {0x50, 0x36, 0x0A, 0x31, 0x0A, 0x0A, 0x36, 0x0A, 0x31, 0x0A, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0D, 0xE2,
          0x00},
         "PNM image: not read, only PNG, JPEG and BMP images are (save it as PNG)"},
        {"segv.dds", "segmentation fault in the DDS decoder's DecompressARGB",
         {0x44, 0x44, 0x53, 0x20, 0x7C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x11,
          0x00, 0x00, 0x44, 0x53, 0x20, 0x00, 0x78, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00,
          0x49, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x01, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x44, 0x53, 0x20, 0x00, 0x78, 0x00, 0x00,
          0x20, 0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x49, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0xA5, 0x04, 0x02, 0x2B, 0xAF, 0xF5, 0xB5,
          0x91, 0x6C, 0x31, 0xAA, 0xA8, 0xAA, 0xA9, 0xAA, 0xAA, 0x95, 0x4A},
         "DDS image: not read, only PNG, JPEG and BMP images are (save it as PNG)"},
    };
    std::string dir = MakeTempDir("crashed");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", which crashed with a " + c.crashed);
        const std::string path = dir + "/" + c.name;
        WriteBytes(path, c.bytes);
        RyDevILTexture texture;
        std::string reason;
        std::string log = LoadAndLog(&texture, path, &reason);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(log, "RyDevILTexture: Loading->" + path + "\nERROR: " + reason + " " + path + "\r\n");
        GLint width = 0, height = 0;
        TexturePixels(texture.textureName, &width, &height);
        EXPECT_EQ(width, 1) << "nothing of the file decoded";
    }
}

#ifndef _WIN32
// ImageMagick's own BMPs (V5 headers: 24 bits for an opaque picture, 32-bit
// fields with an alpha mask for one with transparency), made here from a
// picture of our own.
TEST_F(ImageFiles, ImageMagicksBmpsLoadAsTheirPicture)
{
    const int width = 16, height = 8;
    std::string dir = MakeTempDir("magick");
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "opaque");
        const Bytes picture = TestPicture(width, height, 8, alpha);
        // A PAM file: the picture as it is, alpha included.
        std::string header = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                             "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        Bytes pam(header.begin(), header.end());
        pam.insert(pam.end(), picture.begin(), picture.end());
        WriteBytes(dir + "/in.pam", pam);
        std::string bmp = dir + (alpha ? "/alpha.bmp" : "/opaque.bmp");
        std::string output;
        std::string command = "convert in.pam " + std::string(alpha ? "" : "-alpha off ") + ShellQuote(bmp);
        ChildResult made = RunCommand(dir, command, 120.0, &output);
        ASSERT_TRUE(made.exited && made.exitCode == 0) << output;
        Bytes file = ReadBytes(bmp);
        ASSERT_GT(file.size(), 54u);
        EXPECT_EQ(file[14], 124) << "a V5 header";
        EXPECT_EQ(file[28], alpha ? 32 : 24) << "bits a pixel";

        RyDevILTexture texture;
        std::string reason;
        std::string log = LoadAndLog(&texture, bmp, &reason);
        EXPECT_EQ(reason, "");
        GLint w = 0, h = 0;
        EXPECT_EQ(TexturePixels(texture.textureName, &w, &h), BottomUp(picture, width, height, alpha));
    }
}
#endif
