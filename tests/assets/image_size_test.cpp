// Sizes read from tiny hand-made image headers, before any decoding, and
// what is refused for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/image_size.h"

namespace {

using Bytes = std::vector<unsigned char>;

void Le16(Bytes& b, unsigned v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Be16(Bytes& b, unsigned v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void Le32(Bytes& b, uint32_t v) { Le16(b, v & 0xFFFF), Le16(b, v >> 16); }
void Be32(Bytes& b, uint32_t v) { Be16(b, v >> 16), Be16(b, v & 0xFFFF); }
void Text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void Zeros(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }

// A chunk: length, type, data and a CRC (not checked: zeros).
void Chunk(Bytes& b, const char* type, const Bytes& data, uint32_t claimed = UINT32_MAX)
{
    Be32(b, claimed == UINT32_MAX ? uint32_t(data.size()) : claimed);
    Text(b, type);
    b.insert(b.end(), data.begin(), data.end());
    Zeros(b, 4);
}

// IHDR, then the chunks given, then IEND.
Bytes Png(uint32_t w, uint32_t h, const Bytes& middle = {})
{
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Be32(header, w);
    Be32(header, h);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(b, "IHDR", header);
    b.insert(b.end(), middle.begin(), middle.end());
    Chunk(b, "IEND", {});
    return b;
}

// SOI, an APP0 segment, fill bytes, then a baseline frame header with the
// given number of components (then nothing: the size is all there is).
Bytes Jpeg(unsigned w, unsigned h, unsigned components = 3, unsigned frameMarker = 0xC0)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0};
    Be16(b, 16);
    Text(b, "JFIF");
    Zeros(b, 10);
    b.insert(b.end(), {0xFF, 0xFF, 0xFF, uint8_t(frameMarker)});
    Be16(b, 8 + 3 * components);
    b.push_back(8);
    Be16(b, h);
    Be16(b, w);
    b.push_back(uint8_t(components));
    for (unsigned c = 0; c < components; ++c)
        b.insert(b.end(), {uint8_t(c + 1), 0x11, 0});
    return b;
}

Bytes WindowsBmp(int32_t w, int32_t h, uint32_t headerSize = 40, unsigned bits = 24)
{
    Bytes b = {'B', 'M'};
    Le32(b, 0);
    Le32(b, 0);
    Le32(b, 54);
    Le32(b, headerSize);
    Le32(b, uint32_t(w));
    Le32(b, uint32_t(h));
    Le16(b, 1);
    Le16(b, bits);
    Zeros(b, 24);
    return b;
}

Bytes Os2Bmp(unsigned w, unsigned h)
{
    Bytes b = {'B', 'M'};
    Le32(b, 0);
    Le32(b, 0);
    Le32(b, 26);
    Le32(b, 12);
    Le16(b, w);
    Le16(b, h);
    Le16(b, 1);
    Le16(b, 24);
    Zeros(b, 40);
    return b;
}

Bytes Tga(unsigned w, unsigned h)
{
    Bytes b = {0, 0, 2};
    Zeros(b, 9);
    Le16(b, w);
    Le16(b, h);
    b.insert(b.end(), {32, 0});
    return b;
}

// A GIF of the given screen with a global colour table, an extension and
// the given number of frames (each with a local table and two sub-blocks).
Bytes Gif(unsigned w, unsigned h, int frames, bool trailer = true)
{
    Bytes b;
    Text(b, "GIF89a");
    Le16(b, w);
    Le16(b, h);
    b.insert(b.end(), {0x81, 0, 0}); // 4-entry global table
    Zeros(b, 12);
    b.insert(b.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0});
    for (int f = 0; f < frames; ++f) {
        b.push_back(0x2C);
        Zeros(b, 8);
        b.push_back(0x80); // 2-entry local table
        Zeros(b, 6);
        b.insert(b.end(), {2, 3, 1, 2, 3, 1, 9, 0});
    }
    if (trailer)
        b.push_back(0x3B);
    return b;
}

// A classic TIFF whose directories have the given sizes, in either byte
// order; the first directory comes after the others in the file.
Bytes Tiff(bool little, std::vector<std::pair<uint32_t, uint32_t>> pages, bool loop = false)
{
    auto u16 = [little](Bytes& b, unsigned v) { little ? Le16(b, v) : Be16(b, v); };
    auto u32 = [little](Bytes& b, uint32_t v) { little ? Le32(b, v) : Be32(b, v); };
    const uint32_t dirSize = 2 + 3 * 12 + 4;
    Bytes b;
    Text(b, little ? "II" : "MM");
    u16(b, 42);
    u32(b, 8 + dirSize * uint32_t(pages.size() - 1));
    std::vector<Bytes> dirs;
    size_t n = pages.size();
    for (size_t i = 0; i < n; ++i) {
        Bytes d;
        u16(d, 3);
        u16(d, 256), u16(d, 3), u32(d, 1), u16(d, pages[i].first), u16(d, 0); // SHORT width
        u16(d, 257), u16(d, 4), u32(d, 1), u32(d, pages[i].second);          // LONG height
        u16(d, 258), u16(d, 3), u32(d, 1), u16(d, 8), u16(d, 0);
        uint32_t next = i + 1 < n ? 8 + dirSize * uint32_t(i) : 0; // directory i + 1 sits at slot i
        if (loop && i + 1 == n)
            next = 8 + dirSize * uint32_t(n - 1);
        u32(d, next);
        dirs.push_back(d);
    }
    // Slots: directory 1, 2, ..., n - 1, then directory 0.
    for (size_t i = 1; i < n; ++i)
        b.insert(b.end(), dirs[i].begin(), dirs[i].end());
    b.insert(b.end(), dirs[0].begin(), dirs[0].end());
    return b;
}

Bytes BigTiff(uint32_t w, uint32_t h)
{
    Bytes b;
    Text(b, "II");
    Le16(b, 43);
    Le16(b, 8);
    Le16(b, 0);
    Le32(b, 16), Le32(b, 0);
    Le32(b, 2), Le32(b, 0); // entry count
    Le16(b, 256), Le16(b, 16), Le32(b, 1), Le32(b, 0), Le32(b, w), Le32(b, 0);
    Le16(b, 257), Le16(b, 4), Le32(b, 1), Le32(b, 0), Le32(b, h), Le32(b, 0);
    Zeros(b, 8);
    return b;
}

Bytes Psd(uint32_t w, uint32_t h)
{
    Bytes b;
    Text(b, "8BPS");
    Be16(b, 1);
    Zeros(b, 6);
    Be16(b, 3);
    Be32(b, h);
    Be32(b, w);
    Be16(b, 8);
    Be16(b, 3);
    return b;
}

Bytes Dds(uint32_t w, uint32_t h, uint32_t depth = 0, uint32_t caps2 = 0)
{
    Bytes b;
    Text(b, "DDS ");
    Le32(b, 124);
    Le32(b, 0x1007);
    Le32(b, h);
    Le32(b, w);
    Le32(b, 0);
    Le32(b, depth);
    Zeros(b, 4 + 44);
    Le32(b, 32); // pixel format
    Zeros(b, 28);
    Le32(b, 0x1000);
    Le32(b, caps2);
    Zeros(b, 12);
    return b;
}

Bytes Pcx(unsigned xmin, unsigned ymin, unsigned xmax, unsigned ymax)
{
    Bytes b = {10, 5, 1, 8};
    Le16(b, xmin);
    Le16(b, ymin);
    Le16(b, xmax);
    Le16(b, ymax);
    Zeros(b, 116);
    return b;
}

Bytes Pnm(const std::string& header)
{
    Bytes b;
    Text(b, header);
    return b;
}

const uint32_t kGlMax = 16384;

} // namespace

TEST(ImageSize, EachFormatsSizeIsReadFromItsHeader)
{
    struct Case {
        const char* name;
        Bytes bytes;
        ImageFormat format;
        uint32_t width, height;
        uint64_t pixels; // 0: width x height
    } cases[] = {
        {"a.png", Png(640, 480), ImageFormat::Png, 640, 480, 0},
        {"a.jpg", Jpeg(320, 200), ImageFormat::Jpeg, 320, 200, 0},
        {"a.jpeg", Jpeg(321, 201, 1, 0xC2), ImageFormat::Jpeg, 321, 201, 0}, // progressive, grey
        {"a.bmp", WindowsBmp(100, 50), ImageFormat::Bmp, 100, 50, 0},
        {"top-down.bmp", WindowsBmp(100, -50), ImageFormat::Bmp, 100, 50, 0},
        {"os2.bmp", Os2Bmp(300, 20), ImageFormat::Bmp, 300, 20, 0},
        // The V4 and V5 headers of ImageMagick and GIMP begin as the Windows one.
        {"v4.bmp", WindowsBmp(128, 128, 108), ImageFormat::Bmp, 128, 128, 0},
        {"v5.bmp", WindowsBmp(128, -128, 124, 32), ImageFormat::Bmp, 128, 128, 0},
        // Any other header the decoder does not take as a Windows one is
        // read as the OS/2 one: the low and high halves of the width.
        {"v3.bmp", WindowsBmp(0x00030002, 10, 56), ImageFormat::Bmp, 2, 3, 0},
        {"a.tga", Tga(64, 32), ImageFormat::Tga, 64, 32, 0},
        {"a.gif", Gif(30, 20, 1), ImageFormat::Gif, 30, 20, 0},
        {"frames.gif", Gif(30, 20, 5), ImageFormat::Gif, 30, 20, 5 * 600},
        {"cut.gif", Gif(30, 20, 2, false), ImageFormat::Gif, 30, 20, 2 * 600},
        {"a.tif", Tiff(true, {{70, 80}}), ImageFormat::Tiff, 70, 80, 0},
        {"pages.tiff", Tiff(false, {{70, 80}, {1000, 10}, {5, 5}}), ImageFormat::Tiff, 70, 80, 5600 + 10000 + 25},
        {"loop.tif", Tiff(true, {{70, 80}, {10, 10}}, true), ImageFormat::Tiff, 70, 80, 5600 + 100},
        {"big.tif", BigTiff(900, 3), ImageFormat::Tiff, 900, 3, 0},
        {"a.psd", Psd(123, 45), ImageFormat::Psd, 123, 45, 0},
        {"a.dds", Dds(256, 128), ImageFormat::Dds, 256, 128, 0},
        {"cube.dds", Dds(64, 64, 0, 0xFE00), ImageFormat::Dds, 64, 64, 6 * 4096},
        {"volume.dds", Dds(64, 64, 16, 0x200000), ImageFormat::Dds, 64, 64, 16 * 4096},
        {"flat.dds", Dds(64, 64, 16, 0), ImageFormat::Dds, 64, 64, 0}, // depth without the volume flag
        {"a.pcx", Pcx(10, 20, 109, 69), ImageFormat::Pcx, 100, 50, 0},
        {"a.ppm", Pnm("P6\n# made by hand\n 17\t9\n255\n"), ImageFormat::Pnm, 17, 9, 0},
        {"a.pbm", Pnm("P1 3 2\n"), ImageFormat::Pnm, 3, 2, 0},
        // The extension in any case; without a known one, the content.
        {"A.PNG", Png(7, 8), ImageFormat::Png, 7, 8, 0},
        {"SMOKE.JPG", Jpeg(7, 8), ImageFormat::Jpeg, 7, 8, 0},
        {"png-inside.dat", Png(7, 8), ImageFormat::Png, 7, 8, 0},
        {"no-extension", Jpeg(9, 4), ImageFormat::Jpeg, 9, 4, 0},
        {"dir.v2/gif-inside", Gif(5, 6, 1), ImageFormat::Gif, 5, 6, 0},
        {"tga-inside.img", Tga(11, 12), ImageFormat::Tga, 11, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSize size = ReadImageSize(c.name, ImageBytes(c.bytes));
        EXPECT_EQ(size.problem, "");
        EXPECT_EQ(size.format, c.format);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        EXPECT_EQ(size.pixels, c.pixels ? c.pixels : uint64_t(c.width) * c.height);
        EXPECT_EQ(ImageRefusal(size, kGlMax), "");
    }
}

TEST(ImageSize, ASizeThatCannotBeReadIsAReason)
{
    Bytes sosFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0, 2};
    Bytes pngCut = Png(10, 10);
    pngCut.resize(20);
    Bytes jpegCut = Jpeg(10, 10);
    jpegCut.resize(22); // inside the fill bytes before the frame header
    Bytes gifHeaderOnly = {'G', 'I', 'F'};
    Bytes tiffNoHeight = Tiff(true, {{70, 80}});
    tiffNoHeight[8 + 2 + 12] = 0x10; // tag 257 becomes 272
    struct Case {
        const char* name;
        Bytes bytes;
        const char* says;
    } cases[] = {
        {"empty.png", {}, "not a PNG file"},
        {"cut.png", pngCut, "header cut short"},
        {"jpeg-named.png", Jpeg(10, 10), "not a PNG file"}, // the extension decides, as the decoder's does
        {"zero.png", Png(0, 10), "the header says 0 x 10"},
        {"cut.jpg", jpegCut, "no frame header"},
        {"sos-first.jpg", sosFirst, "no frame header before the image data"},
        {"dnl.jpg", Jpeg(100, 0), "the header says 100 x 0"},
        {"v5-negative.bmp", WindowsBmp(-128, 128, 124), "the header says -128 x 128"},
        {"gif.gif", gifHeaderOnly, "not a GIF file"},
        {"no-height.tif", tiffNoHeight, "no readable first directory"},
        {"back.pcx", Pcx(10, 0, 9, 5), "window ends before it starts"},
        {"words.pgm", Pnm("P5 wide 10\n"), "a side is not a number"},
        {"minus.pgm", Pnm("P5 -3 10\n"), "a side is not a number"},
        {"huge.pgm", Pnm("P5 99999999999 10\n"), "a side is out of range"},
        {"cut.pgm", Pnm("P5 # only a comment"), "header cut short"},
        {"unknown.xyz", Pnm("hello, world"), "not a PNG, JPEG, BMP, TGA, GIF, TIFF, PSD, DDS, PCX or PNM file"},
        {"a.ico", Bytes{0, 0, 1, 0, 1, 0}, "not a PNG, JPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSize size = ReadImageSize(c.name, ImageBytes(c.bytes));
        EXPECT_NE(size.problem.find(c.says), std::string::npos) << size.problem;
        EXPECT_EQ(0u, size.problem.find("cannot read the image size")) << size.problem;
        EXPECT_EQ(ImageRefusal(size, kGlMax), size.problem);
    }
}

TEST(ImageSize, TooLargeForTheGlOrForMemoryIsRefused)
{
    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t glMax;
        const char* says; // empty: accepted
    } cases[] = {
        {"claims.png", Png(60000, 60000), kGlMax, "image too large: 60000 x 60000 (the GL takes at most 16384 a side)"},
        {"claims.jpg", Jpeg(60000, 60000), kGlMax, "image too large: 60000 x 60000"},
        {"real.png", Png(20000, 20000), kGlMax, "at most 16384 a side"},
        {"tall.png", Png(1, 16385), kGlMax, "at most 16384 a side"},
        {"side.png", Png(16384, 1), kGlMax, ""},
        {"square.png", Png(16384, 16384), kGlMax, "image too large: 16384 x 16384 (at most 8192 x 8192 pixels in all)"},
        {"limit.png", Png(8192, 8192), kGlMax, ""},
        {"over.png", Png(8193, 8192), kGlMax, "at most 8192 x 8192 pixels in all"},
        {"small-gl.png", Png(4097, 16), 4096, "at most 4096 a side"},
        {"frames.gif", Gif(4096, 4096, 4), kGlMax, ""},
        {"more.gif", Gif(4096, 4096, 5), kGlMax, "4096 x 4096, 83886080 pixels in all its pictures"},
        {"cube.dds", Dds(4096, 4096, 0, 0xFE00), kGlMax, "pixels in all its pictures"},
        {"pages.tif", Tiff(true, {{8192, 4096}, {8192, 4097}}), kGlMax, "pixels in all its pictures"},
        {"bmp.bmp", WindowsBmp(20000, 2), kGlMax, "at most 16384 a side"},
        // Not a Windows header to the decoder: the OS/2 reading of it.
        {"negative-width.bmp", WindowsBmp(-5, 10), kGlMax, "image too large: 65531 x 65535"},
        {"tga.tga", Tga(65535, 65535), kGlMax, "at most 16384 a side"},
        {"psd.psd", Psd(30000, 30000), kGlMax, "at most 16384 a side"},
        {"pcx.pcx", Pcx(0, 0, 65535, 0), kGlMax, "at most 16384 a side"},
        {"pnm.ppm", Pnm("P6 20000 20000 255\n"), kGlMax, "at most 16384 a side"},
        {"big.tif", BigTiff(90000, 3), kGlMax, "at most 16384 a side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSize size = ReadImageSize(c.name, ImageBytes(c.bytes));
        ASSERT_EQ(size.problem, "");
        std::string refusal = ImageRefusal(size, c.glMax);
        if (*c.says)
            EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
        else
            EXPECT_EQ(refusal, "");
    }
}

TEST(ImageSize, FourComponentJpegsAreRefusedForTheirColours)
{
    for (unsigned components : {1u, 3u, 4u}) {
        SCOPED_TRACE(components);
        ImageSize size = ReadImageSize("x.jpg", ImageBytes(Jpeg(16, 16, components)));
        ASSERT_EQ(size.problem, "");
        EXPECT_EQ(int(components), size.components);
        std::string refusal = ImageRefusal(size, kGlMax);
        if (components == 4)
            EXPECT_EQ(refusal, "CMYK JPEG: its colours would come out wrong (save it as RGB)");
        else
            EXPECT_EQ(refusal, "");
    }
}

// The decoder trusts each chunk's length: one that runs past the end of the
// file sends it reading, or allocating, for good. Such a file is refused,
// its size read or not.
TEST(ImageSize, PngChunksAreWalkedToIendBeforeDecoding)
{
    Bytes text;
    Text(text, "Comment");
    text.push_back(0);
    Text(text, "made by hand");
    Bytes textChunk, claims, tooLong, idat;
    Chunk(textChunk, "tEXt", text);
    Chunk(claims, "tEXt", text, 0x7fffffff);
    Chunk(tooLong, "zTXt", text, 0x80000000u);
    Chunk(idat, "IDAT", Bytes(40, 7));
    Bytes withText = Png(16, 16, textChunk);
    Bytes trailing = withText;
    Text(trailing, "junk after IEND");
    Bytes noEnd = Png(16, 16, idat);
    noEnd.resize(noEnd.size() - 12); // whole chunks, but no IEND
    Bytes cutInText = withText;
    cutInText.resize(8 + 25 + 10);
    Bytes cutInCrc = withText;
    cutInCrc.resize(withText.size() - 12 - 2);
    Bytes oddType = Png(16, 16, claims);
    oddType[8 + 25 + 4] = 0x01;
    struct Case {
        const char* name;
        Bytes bytes;
        const char* damage; // empty: none
    } cases[] = {
        {"text.png", withText, ""},
        {"trailing.png", trailing, ""},
        {"claims.png", Png(16, 16, claims),
         "damaged PNG: the tEXt chunk at byte 33 claims 2147483647 bytes, past the end of the file (cut short?)"},
        {"two-gigabytes.png", Png(16, 16, tooLong),
         "damaged PNG: the zTXt chunk at byte 33 claims 2147483648 bytes (at most 2147483647)"},
        {"no-end.png", noEnd, "damaged PNG: cut short at byte 85, before its IEND chunk"},
        {"cut-in-text.png", cutInText, "damaged PNG: the tEXt chunk at byte 33 claims 20 bytes, past the end"},
        {"cut-in-crc.png", cutInCrc, "damaged PNG: the tEXt chunk at byte 33 claims 20 bytes, past the end"},
        {"odd-type.png", oddType, "damaged PNG: the 0x01455874 chunk at byte 33 claims 2147483647 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSize size = ReadImageSize(c.name, ImageBytes(c.bytes));
        EXPECT_EQ(size.problem, "");
        EXPECT_EQ(size.width, 16u);
        EXPECT_EQ(size.damage.substr(0, strlen(c.damage)), c.damage) << size.damage;
        EXPECT_EQ(size.damage.empty(), !*c.damage) << size.damage;
        EXPECT_EQ(ImageRefusal(size, kGlMax), size.damage);
    }
    // A size too large for the GL is the first reason.
    EXPECT_NE(ImageRefusal(ReadImageSize("a.png", ImageBytes(Png(60000, 60000, claims))), kGlMax).find("too large"),
              std::string::npos);
}

// The JPEG library takes 8-bit samples only; a 12-bit file would fail with
// no more than "jpeg library error".
TEST(ImageSize, JpegsOfOtherThanEightBitSamplesAreRefusedSayingSo)
{
    struct Case {
        int precision;
        const char* refusal;
    } cases[] = {
        {8, ""},
        {12, "12-bit JPEG: only JPEGs of 8-bit samples are read (save it with 8 bits)"},
        {16, "16-bit JPEG: only JPEGs of 8-bit samples are read (save it with 8 bits)"},
    };
    for (const Case& c : cases) {
        for (unsigned marker : {0xC0u, 0xC1u, 0xC2u}) {
            SCOPED_TRACE(std::to_string(c.precision) + " bits, marker " + std::to_string(marker));
            Bytes jpeg = Jpeg(64, 48, 3, marker);
            jpeg[jpeg.size() - 3 * 3 - 6] = uint8_t(c.precision);
            ImageSize size = ReadImageSize("x.jpg", ImageBytes(jpeg));
            ASSERT_EQ(size.problem, "");
            EXPECT_EQ(size.width, 64u);
            EXPECT_EQ(size.precision, c.precision);
            EXPECT_EQ(ImageRefusal(size, kGlMax), c.refusal);
        }
    }
}

TEST(ImageSize, ReadsFromAnOpenFileAsFromMemory)
{
    Bytes bytes = Tiff(false, {{70, 80}, {1000, 10}});
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ImageSize fromFile = ReadImageSize("x.tif", ImageBytes(file));
    ImageSize fromMemory = ReadImageSize("x.tif", ImageBytes(bytes));
    fclose(file);
    EXPECT_EQ(fromFile.problem, "");
    EXPECT_EQ(fromFile.width, fromMemory.width);
    EXPECT_EQ(fromFile.height, fromMemory.height);
    EXPECT_EQ(fromFile.pixels, 5600u + 10000u);

    unsigned char byte = 0;
    EXPECT_FALSE(ImageBytes(bytes).Read(bytes.size(), &byte, 1));
    EXPECT_FALSE(ImageBytes(bytes).Read(UINT64_MAX, &byte, 1));
}
