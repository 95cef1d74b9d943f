// BMPs with V4 and V5 headers (ImageMagick's and GIMP's) decoded without a
// GL: every depth and layout they come in, and the ones refused, with why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/bmp_v4v5.h"
#include "bmp_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The picture as the decoder gives it: blue, green, red, alpha, bottom row
// first.
Bytes Expected(const Bytes& rgba, int width, int height, bool alpha)
{
    Bytes out;
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], alpha ? p[3] : static_cast<unsigned char>(255)});
        }
    return out;
}

// In the order WriteBmp takes them: red, green, blue, alpha. With the low byte first, a pixel lies
// in the file as blue, green, red, alpha.
const uint32_t kArgb[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

} // namespace

// Writes a known picture in each layout, decodes it and compares byte for byte. This works at 4
// and 5 bits a channel too, since the test colours hold only 0 and 255, which BmpField turns into
// an empty or a full field.
TEST(BmpV4V5, EveryDepthAndLayoutDecodesToItsPicture)
{
    struct Case {
        const char* what;
        BmpLayout layout;
        // Given to TestPicture. It has to fit the palette depth: 1 bit has two indices, so that
        // case uses 2.
        int colours;
        // When false the picture is opaque and 255 is expected, even with an alpha mask in the
        // layout (4-4-4-4).
        bool alpha; // the alpha mask carries the picture's alpha
    } cases[] = {
        {"V5, 24 bits (both tools' default for opaque pictures)", {124, 24, 0, {}, false}, 8, false},
        {"V4, 24 bits", {108, 24, 0, {}, false}, 8, false},
        {"V5, 24 bits, top row first", {124, 24, 0, {}, true}, 8, false},
        {"V5, 32 bits with an alpha mask (both tools' with transparency)",
         {124, 32, 3, {kArgb[0], kArgb[1], kArgb[2], kArgb[3]}, false}, 8, true},
        {"V4, 32 bits, fields in another order",
         {108, 32, 3, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}, false}, 8, true},
        {"V5, 32 bits, alpha bit fields", {124, 32, 6, {kArgb[0], kArgb[1], kArgb[2], kArgb[3]}, true}, 8, true},
        {"V5, 32 bits without fields: no alpha", {124, 32, 0, {}, false}, 8, false},
        {"V5, 32 bits of fields without alpha", {124, 32, 3, {kArgb[0], kArgb[1], kArgb[2], 0}, false}, 8, false},
        {"V5, 16 bits 5-6-5", {124, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, false}, 8, false},
        {"V5, 16 bits 5-5-5 without fields", {124, 16, 0, {}, false}, 8, false},
        {"V5, 16 bits 4-4-4-4", {124, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, false}, 5, false},
        {"V5, 8-bit palette", {124, 8, 0, {}, false}, 8, false},
        {"V4, 4-bit palette, top row first", {108, 4, 0, {}, true}, 6, false},
        {"V5, 1-bit palette", {124, 1, 0, {}, false}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An odd width pads every row.
        const int width = 7, height = 5;
        // At width 7 a 24-bit row is 21 bytes padded to 24, so a decoder that ignored the padding
        // would shift the rows after the first.
        Bytes picture = TestPicture(width, height, c.colours, c.alpha);
        Bytes file = WriteBmp(c.layout, width, height, picture);
        BmpPicture decoded = DecodeBmpV4OrV5(ImageBytes(file));
        // ASSERT ends the whole test at a refused layout; the EXPECTs below let the other layouts
        // run.
        ASSERT_EQ(decoded.problem, "");
        EXPECT_EQ(decoded.width, uint32_t(width));
        EXPECT_EQ(decoded.height, uint32_t(height));
        // The same for both row orders: Expected knows nothing of topDown.
        EXPECT_EQ(decoded.bgra, Expected(picture, width, height, c.alpha));

        // The size reader has to agree with the decoder, also for top-down files, whose stored
        // height is -5.
        ImageSize size = ReadImageSize(ImageBytes(file));
        EXPECT_EQ(size.problem, "");
        EXPECT_TRUE(size.bmpV4OrV5);
        EXPECT_EQ(size.width, uint32_t(width));
        EXPECT_EQ(size.height, uint32_t(height));
    }
}

TEST(BmpV4V5, WhatIsNotReadIsRefusedWithTheReason)
{
    const Bytes picture = TestPicture(8, 4, 8, false);
    // WriteBmp never compresses, so the RLE, JPEG and PNG cases are plain pixels under a header
    // that claims otherwise.
    auto file = [&](uint32_t header, int bits, uint32_t compression) {
        return WriteBmp({header, bits, compression, {kArgb[0], kArgb[1], kArgb[2], 0}, false}, 8, 4, picture);
    };
    Bytes cutPixels = file(124, 24, 0);
    // Rows are 24 bytes, so the file has 14 + 124 + 4 * 24 = 234; losing a single byte must be
    // enough for a refusal.
    cutPixels.resize(cutPixels.size() - 1);
    Bytes cutPalette = file(124, 8, 0);
    // Leaves two of the eight 4-byte palette entries.
    cutPalette.resize(14 + 124 + 8);
    Bytes cutHeader = file(108, 24, 0);
    // The header's size field at byte 14 survives and still says 108.
    cutHeader.resize(14 + 60);
    Bytes pixelsFarAway = file(124, 24, 0);
    // Bytes 10 to 13 are the pixel offset, low byte first: 138 (0x8A) becomes 0x7F0000F0, far past
    // the end of an otherwise whole file.
    pixelsFarAway[10] = 0xF0, pixelsFarAway[13] = 0x7F;
    Bytes zeroHeight = file(124, 24, 0);
    // The height field, 8 bytes into the info header.
    zeroHeight[22] = zeroHeight[23] = zeroHeight[24] = zeroHeight[25] = 0;
    struct Case {
        const char* what;
        Bytes bytes;
        std::string problem;
    } cases[] = {
        {"RLE8", file(124, 8, 1), "run-length compressed V5 BMP: not read (save it uncompressed)"},
        {"RLE4", file(108, 4, 2), "run-length compressed V4 BMP: not read (save it uncompressed)"},
        {"JPEG inside", file(124, 24, 4), "V5 BMP holding a JPEG: not read (save it as such)"},
        {"PNG inside", file(124, 24, 5), "V5 BMP holding a PNG: not read (save it as such)"},
        {"unknown compression", file(124, 24, 11), "V5 BMP of unknown compression 11"},
        {"24-bit fields", file(124, 24, 3), "V5 BMP of 24 bits a pixel in bit fields: not a depth BMPs have"},
        {"12 bits", file(124, 12, 0), "V5 BMP of 12 bits a pixel: not a depth BMPs have"},
        {"pixels cut short", cutPixels, "damaged V5 BMP: its pixels run past the end of the file (cut short?)"},
        {"pixels far away", pixelsFarAway, "damaged V5 BMP: its pixels run past the end of the file (cut short?)"},
        {"palette cut short", cutPalette, "damaged V5 BMP: its colour table runs past the end of the file"},
        {"header cut short", cutHeader, "damaged V4 BMP: its header is cut short"},
        {"height 0", zeroHeight, "damaged V5 BMP: the header says 8 x 0"},
        {"40-byte header", file(40, 24, 0), "not a V4 or V5 BMP"},
        {"no BMP", Bytes{'P', 'K', 3, 4}, "not a BMP file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpPicture decoded = DecodeBmpV4OrV5(ImageBytes(c.bytes));
        EXPECT_EQ(decoded.problem, c.problem);
        // A refusal must not hand out part of a picture.
        EXPECT_TRUE(decoded.bgra.empty());
    }
}
