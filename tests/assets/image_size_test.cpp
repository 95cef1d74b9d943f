// Sizes and structure read from tiny hand-made image files, before any
// decoding, and what is refused for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "assets/image_size.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Only the low 16 bits are written, low byte first: 0x12345 becomes 45 23. A caller's larger value
// is cut without a word, so sizes for the 16-bit fields must stay at or below 65535.
void Le16(Bytes& b, unsigned v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Be16(Bytes& b, unsigned v) { b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)}); }
// The low half goes first here and the high half first in Be32, so 0x11223344 comes out as 44 33
// 22 11 from this one and 11 22 33 44 from the other.
void Le32(Bytes& b, uint32_t v) { Le16(b, v & 0xFFFF), Le16(b, v >> 16); }
void Be32(Bytes& b, uint32_t v) { Be16(b, v >> 16), Be16(b, v & 0xFFFF); }
void Text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// The count is unsigned: a caller that subtracts too much asks for a gigantic run, not for none.
void Zeros(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }

// A chunk: length, type, data and a CRC (not checked: zeros).
void Chunk(Bytes& b, const char* type, const Bytes& data, uint32_t claimed = UINT32_MAX)
{
    // UINT32_MAX stands for "tell the truth", so it is the one length a test cannot claim. Any
    // other value is written as given while the data keeps its real size, which is how a chunk is
    // made to run past the end of the file.
    Be32(b, claimed == UINT32_MAX ? uint32_t(data.size()) : claimed);
    Text(b, type);
    b.insert(b.end(), data.begin(), data.end());
    // Length, type and CRC take 12 bytes around the data. The tests' offsets rest on this: IHDR
    // with its 13 bytes takes 25, an empty IEND takes 12.
    Zeros(b, 4);
}

// IHDR, then the chunks given, then IEND.
Bytes Png(uint32_t w, uint32_t h, const Bytes& middle = {})
{
    // The eight signature bytes; with the 25 of IHDR they put the first chunk of middle at byte
    // 33, the position that the expected damage messages quote.
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Be32(header, w);
    Be32(header, h);
    // Depth 8 and colour type 2 (RGB), then compression, filter and interlace methods of 0. With
    // the two sizes this makes the 13 bytes an IHDR must have.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(b, "IHDR", header);
    b.insert(b.end(), middle.begin(), middle.end());
    // No IDAT is added unless middle brings one, and the tests still expect such a file to be
    // accepted: the walk asks a PNG for its IEND, not for pixels.
    Chunk(b, "IEND", {});
    return b;
}

// Where the frame header's sample precision sits in Jpeg()'s file.
const size_t kJpegPrecisionAt = 26;

// The segments after a frame header: a scan header, a scan's data with a
// stuffed zero and a restart marker in it, then EOI.
Bytes JpegScan(unsigned components, size_t dataBytes = 7)
{
    Bytes b = {0xFF, 0xDA};
    // The length counts its own two bytes, the component count, two bytes for each component and
    // the three that close the header: 12 for three components.
    Be16(b, 6 + 2 * components);
    b.push_back(uint8_t(components));
    for (unsigned c = 0; c < components; ++c)
        b.insert(b.end(), {uint8_t(c + 1), 0});
    // Spectral selection from 0 to 63 and no successive approximation, as in a baseline scan.
    b.insert(b.end(), {0, 63, 0});
    // Both 0xFF pairs are traps for the walk: neither the stuffed zero nor the restart marker
    // 0xFFD0 ends the scan, so a walk that stopped at the first 0xFF would go astray here.
    Bytes data = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56};
    // The pattern repeats until dataBytes are written. 200000 bytes are 28571 whole rounds and
    // three bytes more, 12 FF 00, so the last stuffed pair is still complete before EOI.
    for (size_t i = 0; i < dataBytes; ++i)
        b.push_back(data[i % data.size()]);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// SOI, an APP0 segment, fill bytes, then a frame header with the given
// number of components, then (unless cut) a scan and EOI.
Bytes Jpeg(unsigned w, unsigned h, unsigned components = 3, unsigned frameMarker = 0xC0, bool scan = true)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0};
    // 16 is the length's own two bytes, the four letters and ten zeros, so APP0 ends at byte 20.
    Be16(b, 16);
    Text(b, "JFIF");
    Zeros(b, 10);
    // Bytes 20 and 21 are fill, and the marker proper starts at 22. The length follows at 24 and
    // the precision at 26, so a change to anything before this point must also change
    // kJpegPrecisionAt.
    b.insert(b.end(), {0xFF, 0xFF, 0xFF, uint8_t(frameMarker)});
    // Two bytes of length, one of precision, four of size, one of count and three for each
    // component: 17 for three components.
    Be16(b, 8 + 3 * components);
    b.push_back(8);
    // A JPEG frame header holds the height before the width, the reverse of the PNG and BMP
    // headers.
    Be16(b, h);
    Be16(b, w);
    b.push_back(uint8_t(components));
    for (unsigned c = 0; c < components; ++c)
        b.insert(b.end(), {uint8_t(c + 1), 0x11, 0});
    // Without the scan the file stops right behind the frame header, where the damage tests append
    // segments of their own.
    if (scan) {
        Bytes rest = JpegScan(components);
        b.insert(b.end(), rest.begin(), rest.end());
    }
    return b;
}

// A BMP of the given header, with its colour table (for 8 bits or fewer)
// and its rows of pixels all there.
Bytes WindowsBmp(int32_t w, int32_t h, uint32_t headerSize = 40, unsigned bits = 24, uint32_t compression = 0)
{
    // Each palette entry takes four bytes: 1024 for 8 bits, 64 for 4, 8 for 1. Above 8 bits,
    // compression 3 means bit fields, whose three masks of four bytes follow the 40-byte header.
    const uint32_t table = bits <= 8 ? 4u << bits : compression == 3 ? 12 : 0;
    Bytes b = {'B', 'M'};
    Le32(b, 0);
    Le32(b, 0);
    // The offset of the pixels, at bytes 10 to 13 of the file: 14 bytes of file header, the info
    // header and the table, so 54 for a plain 24-bit image. The damage tests overwrite these
    // bytes.
    Le32(b, 14 + headerSize + table);
    Le32(b, headerSize);
    Le32(b, uint32_t(w));
    Le32(b, uint32_t(h));
    Le16(b, 1);
    Le16(b, bits);
    Le32(b, compression);
    // 20 bytes of the info header are written by now, so headerSize must be at least 20 or the
    // subtraction wraps. The zeros include the count of colours used at byte 46, where 0 means a
    // full table.
    Zeros(b, headerSize - 20);
    Zeros(b, table);
    // A negative height marks rows stored from the top down. It is widened before the sign is
    // turned because the lowest int32_t has no positive counterpart.
    uint64_t rows = h < 0 ? uint64_t(-int64_t(h)) : uint64_t(h);
    // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, rounded up to 8 words or
    // 32 bytes. Sizes beyond 4096 get no rows, so a test can claim 0x7FFFFFFF a side without
    // allocating them.
    if (w > 0 && w <= 4096 && rows <= 4096)
        Zeros(b, size_t((uint64_t(w) * bits + 31) / 32 * 4 * rows));
    return b;
}

// A BMP with the 12-byte header, whose width and height take 16 bits each; its pixels would start
// at 14 + 12 = 26. The 40 zeros do not cover the rows of a 300 x 20 image, which does not matter
// as the header's size is the expected reason for refusal.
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

// Just the 18-byte header of an uncompressed true-colour TGA of 32 bits a pixel. The format opens
// with no signature, so it has to be recognised from the values of its fields.
Bytes Tga(unsigned w, unsigned h)
{
    Bytes b = {0, 0, 2};
    Zeros(b, 9);
    Le16(b, w);
    Le16(b, h);
    b.insert(b.end(), {32, 0});
    return b;
}

// Size must not be less than the signature's length, or the count of zeros wraps. A signature with
// a zero byte in it needs std::string's form with a length, as the TIFF cases use, since a plain
// literal would end at that byte.
Bytes Starting(const std::string& signature, size_t size = 128)
{
    Bytes b;
    Text(b, signature);
    Zeros(b, size - signature.size());
    return b;
}

// A fixed limit given to ImageRefusal in place of one asked of a driver, so these tests need no GL
// context.
const uint32_t kGlMax = 16384;

// The size of a file whose structure is walked is read, and its damage (an
// empty one: none) is the reason it is refused.
void ExpectDamage(const Bytes& bytes, uint32_t width, const std::string& damage)
{
    // problem and damage are separate results: problem means no usable size was read, while damage
    // leaves the size valid and speaks of the rest of the file.
    ImageSize size = ReadImageSize(ImageBytes(bytes));
    EXPECT_EQ(size.problem, "");
    EXPECT_EQ(size.width, width);
    // Only the beginning is compared, so a case may leave out the byte position or the closing
    // advice.
    EXPECT_EQ(size.damage.substr(0, damage.size()), damage) << size.damage;
    // An empty expectation is a prefix of any text, so the line above would let damage pass
    // unnoticed in a sound file; this one catches it.
    EXPECT_EQ(size.damage.empty(), damage.empty()) << size.damage;
    // Holds only for sizes within the limits, as a size that is too large is reported ahead of
    // damage.
    EXPECT_EQ(ImageRefusal(size, kGlMax), size.damage);
}

} // namespace

// Every file here is whole, so besides the right size each must come through with no refusal at
// all. The top-down cases give a negative height and expect it back as a positive one.
TEST(ImageSize, EachFormatsSizeIsReadFromItsHeader)
{
    struct Case {
        const char* what;
        Bytes bytes;
        ImageFormat format;
        uint32_t width, height;
    } cases[] = {
        {"png", Png(640, 480), ImageFormat::Png, 640, 480},
        {"jpeg", Jpeg(320, 200), ImageFormat::Jpeg, 320, 200},
        {"progressive grey jpeg", Jpeg(321, 201, 1, 0xC2), ImageFormat::Jpeg, 321, 201},
        {"bmp", WindowsBmp(100, 50), ImageFormat::Bmp, 100, 50},
        {"top-down bmp", WindowsBmp(100, -50), ImageFormat::Bmp, 100, 50},
        {"8-bit bmp", WindowsBmp(9, 3, 40, 8), ImageFormat::Bmp, 9, 3},
        {"1-bit bmp", WindowsBmp(9, 3, 40, 1), ImageFormat::Bmp, 9, 3},
        {"bit-field bmp", WindowsBmp(9, 3, 40, 16, 3), ImageFormat::Bmp, 9, 3},
        // The V4 and V5 headers of ImageMagick and GIMP begin as the Windows one.
        {"v4 bmp", WindowsBmp(128, 128, 108), ImageFormat::Bmp, 128, 128},
        {"v5 bmp", WindowsBmp(128, -128, 124, 32), ImageFormat::Bmp, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageSize size = ReadImageSize(ImageBytes(c.bytes));
        EXPECT_EQ(size.problem, "");
        EXPECT_EQ(size.format, c.format);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        EXPECT_EQ(ImageRefusal(size, kGlMax), "");
    }
}

// The decoders of the other formats the image library has crash on
// damaged files (a PPM's double free, a DDS or GIF that sends them astray),
// so those formats are refused, by their content whatever the file's name.
TEST(ImageSize, OtherFormatsAreRefusedByTheirContent)
{
    Bytes gif;
    Text(gif, "GIF89a");
    Zeros(gif, 20);
    // With the 124 zeros this fills the 128 bytes of a PCX header: its mark 10, version 5,
    // run-length encoding and 8 bits.
    Bytes pcx = {10, 5, 1, 8};
    Zeros(pcx, 124);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* refusal;
    } cases[] = {
        {"gif", gif, "GIF image: not read, only PNG, JPEG and BMP images are (save it as PNG)"},
        {"tga", Tga(64, 32), "TGA image: not read"},
        {"little-endian tiff", Starting(std::string("II*\0", 4)), "TIFF image: not read"},
        {"big-endian tiff", Starting(std::string("MM\0*", 4)), "TIFF image: not read"},
        {"psd", Starting("8BPS"), "PSD image: not read"},
        {"dds", Starting("DDS "), "DDS image: not read"},
        {"pcx", pcx, "PCX image: not read"},
        {"ppm", Starting("P6\n17 9\n255\n"), "PNM image: not read"},
        {"pbm", Starting("P1 3 2\n", 8), "PNM image: not read"},
        {"os/2 bmp", Os2Bmp(300, 20), "BMP with a header of 12 bytes (OS/2's, or damaged): not read"},
        {"56-byte header bmp", WindowsBmp(2, 3, 56), "BMP with a header of 56 bytes"},
        {"rle8 bmp", WindowsBmp(8, 8, 40, 8, 1), "run-length compressed BMP: not read (save it uncompressed)"},
        {"rle4 bmp", WindowsBmp(8, 8, 40, 4, 2), "run-length compressed BMP: not read"},
        {"bmp of 7 bits", WindowsBmp(8, 8, 40, 7), "damaged BMP: 7 bits a pixel, 1 planes, compression 0"},
        {"24-bit bit fields", WindowsBmp(8, 8, 40, 24, 3), "damaged BMP: 24 bits a pixel"},
        {"bmp compression 4", WindowsBmp(8, 8, 40, 24, 4), "damaged BMP: 24 bits a pixel, 1 planes, compression 4"},
        {"text", Starting("hello, world"), "cannot read the image size (not a PNG, JPEG or BMP file)"},
        {"ico", Bytes{0, 0, 1, 0, 1, 0}, "cannot read the image size (not a PNG, JPEG or BMP file)"},
        {"empty", {}, "cannot read the image size (not a PNG, JPEG or BMP file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageSize size = ReadImageSize(ImageBytes(c.bytes));
        // The table holds beginnings of messages; the full text is printed on failure.
        EXPECT_EQ(size.problem.substr(0, strlen(c.refusal)), c.refusal) << size.problem;
        EXPECT_EQ(ImageRefusal(size, kGlMax), size.problem);
    }
}

TEST(ImageSize, ASizeThatCannotBeReadIsAReason)
{
    // A scan header of length 2, thus empty, directly behind SOI: the walk meets image data before
    // any frame header has given a size.
    Bytes sosFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0, 2};
    Bytes pngCut = Png(10, 10);
    // 20 bytes end right after the width at 16 to 19, so the height is missing.
    pngCut.resize(20);
    Bytes jpegCut = Jpeg(10, 10);
    jpegCut.resize(22); // inside the fill bytes before the frame header
    Bytes bmpCut = WindowsBmp(10, 10);
    // Width and height lie within these 40 bytes, but the headers need 54: a size is not taken
    // from a header that is itself incomplete.
    bmpCut.resize(40);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* says;
    } cases[] = {
        {"png cut short", pngCut, "header cut short"},
        {"png of no width", Png(0, 10), "the header says 0 x 10"},
        {"jpeg cut short", jpegCut, "no frame header"},
        {"jpeg scan first", sosFirst, "no frame header before the image data"},
        {"jpeg of no height", Jpeg(100, 0), "the header says 100 x 0"},
        {"bmp cut short", bmpCut, "header cut short"},
        {"bmp of negative width", WindowsBmp(-5, 10), "the header says -5 x 10"},
        {"v5 bmp of negative width", WindowsBmp(-128, 128, 124), "the header says -128 x 128"},
        {"bmp of no height", WindowsBmp(10, 0), "the header says 10 x 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageSize size = ReadImageSize(ImageBytes(c.bytes));
        EXPECT_NE(size.problem.find(c.says), std::string::npos) << size.problem;
        // Position 0 means the message begins with these words, while the case's own reason may
        // stand anywhere in it.
        EXPECT_EQ(0u, size.problem.find("cannot read the image size")) << size.problem;
        EXPECT_EQ(ImageRefusal(size, kGlMax), size.problem);
    }
}

// Two limits are tried from both sides: the longest side the GL takes, and 8192 x 8192 pixels in
// all. 16384 x 1 passes both, 16384 x 16384 passes only the first. The PNGs are 45 bytes long
// whatever they claim, so huge sizes cost nothing.
TEST(ImageSize, TooLargeForTheGlOrForMemoryIsRefused)
{
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t glMax;
        const char* says; // empty: accepted
    } cases[] = {
        {"png claims", Png(60000, 60000), kGlMax, "image too large: 60000 x 60000 (the GL takes at most 16384 a side)"},
        {"jpeg claims", Jpeg(60000, 60000), kGlMax, "image too large: 60000 x 60000"},
        {"png", Png(20000, 20000), kGlMax, "at most 16384 a side"},
        {"tall", Png(1, 16385), kGlMax, "at most 16384 a side"},
        {"side", Png(16384, 1), kGlMax, ""},
        {"square", Png(16384, 16384), kGlMax, "image too large: 16384 x 16384 (at most 8192 x 8192 pixels in all)"},
        {"limit", Png(8192, 8192), kGlMax, ""},
        {"over", Png(8193, 8192), kGlMax, "at most 8192 x 8192 pixels in all"},
        {"small gl", Png(4097, 16), 4096, "at most 4096 a side"},
        {"bmp", WindowsBmp(20000, 2), kGlMax, "at most 16384 a side"},
        {"bmp past every limit", WindowsBmp(0x7FFFFFFF, 0x7FFFFFFF), kGlMax, "at most 16384 a side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageSize size = ReadImageSize(ImageBytes(c.bytes));
        // Too large is not a failure to read: the size comes back without a problem, and the
        // refusal is decided afterwards against the case's own GL limit.
        ASSERT_EQ(size.problem, "");
        std::string refusal = ImageRefusal(size, c.glMax);
        // Searching for an empty string succeeds in any text, so accepted cases need their own
        // comparison.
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
        // The temporary file lives until the end of this full expression, long enough for
        // ReadImageSize even if ImageBytes merely refers to it.
        ImageSize size = ReadImageSize(ImageBytes(Jpeg(16, 16, components)));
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
    // 7 letters, a zero and 12 more characters: the 20 bytes that the expected messages mention.
    Bytes text;
    Text(text, "Comment");
    text.push_back(0);
    Text(text, "made by hand");
    Bytes textChunk, claims, tooLong, idat;
    Chunk(textChunk, "tEXt", text);
    // The largest length PNG allows, caught only because the file is shorter. The next chunk
    // claims one more, which is refused as a length in itself and has its own message.
    Chunk(claims, "tEXt", text, 0x7fffffff);
    Chunk(tooLong, "zTXt", text, 0x80000000u);
    Chunk(idat, "IDAT", Bytes(40, 7));
    Bytes withText = Png(16, 16, textChunk);
    Bytes trailing = withText;
    Text(trailing, "junk after IEND");
    Bytes noEnd = Png(16, 16, idat);
    // Removes exactly the IEND chunk. What is left ends at 33 + 12 + 40 = 85, the byte named in
    // the message.
    noEnd.resize(noEnd.size() - 12); // whole chunks, but no IEND
    Bytes cutInText = withText;
    // Signature, IHDR, then the text chunk's length and type and two of its 20 data bytes.
    cutInText.resize(8 + 25 + 10);
    Bytes cutInCrc = withText;
    // Takes off IEND and half of the text chunk's CRC. All the data is there, so this passes
    // unnoticed if the check forgets to count the CRC's four bytes.
    cutInCrc.resize(withText.size() - 12 - 2);
    Bytes oddType = Png(16, 16, claims);
    // Byte 37 is the first letter of the chunk's type. No longer printable, the type must be
    // reported as the number 0x01455874.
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
        ExpectDamage(c.bytes, 16, c.damage);
    }
    // A size too large for the GL is the first reason.
    EXPECT_NE(ImageRefusal(ReadImageSize(ImageBytes(Png(60000, 60000, claims))), kGlMax).find("too large"),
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
        // Baseline, extended and progressive frames: the precision has to be checked for each
        // kind.
        for (unsigned marker : {0xC0u, 0xC1u, 0xC2u}) {
            SCOPED_TRACE(std::to_string(c.precision) + " bits, marker " + std::to_string(marker));
            Bytes jpeg = Jpeg(64, 48, 3, marker);
            // Only this byte is changed, so the rest of the file is still well formed and
            // precision is the sole reason for refusal.
            jpeg[kJpegPrecisionAt] = uint8_t(c.precision);
            ImageSize size = ReadImageSize(ImageBytes(jpeg));
            ASSERT_EQ(size.problem, "");
            EXPECT_EQ(size.width, 64u);
            EXPECT_EQ(size.precision, c.precision);
            EXPECT_EQ(ImageRefusal(size, kGlMax), c.refusal);
        }
    }
}

// The decoder trusts each segment's length as it reads on, and makes up
// what a file cut short lacks. Such a file is refused, its size read or not.
TEST(ImageSize, JpegSegmentsAreWalkedToEoiBeforeDecoding)
{
    const Bytes whole = Jpeg(16, 16);
    // The offset just behind the frame header, 64 - 23 = 41. The files built below without a scan
    // are damaged from this point on, and the messages must name it.
    const size_t frameEnd = whole.size() - JpegScan(3).size();
    Bytes noScan = Jpeg(16, 16, 3, 0xC0, false);
    noScan.insert(noScan.end(), {0xFF, 0xD9});
    Bytes comment = {0xFF, 0xFE};
    // The largest length a segment can claim, with nine bytes of comment behind it.
    Be16(comment, 0xFFFF);
    Text(comment, "a comment");
    Bytes claims = Jpeg(16, 16, 3, 0xC0, false);
    claims.insert(claims.end(), comment.begin(), comment.end());
    Bytes frameCut = Jpeg(16, 16, 3, 0xC0, false);
    // Cuts into the last component's entry. The width and height come earlier in the segment, so
    // the size is still read and the fault counts as damage.
    frameCut.resize(frameCut.size() - 2);
    Bytes shortLength = Jpeg(16, 16, 3, 0xC0, false);
    // A segment's length includes its own two bytes, so 1 is impossible; a walk that simply added
    // it would step to a place inside the length field.
    shortLength.insert(shortLength.end(), {0xFF, 0xC4, 0, 1});
    Bytes secondStart = Jpeg(16, 16, 3, 0xC0, false);
    secondStart.insert(secondStart.end(), {0xFF, 0xD8});
    Bytes trailing = whole;
    Text(trailing, "junk after EOI");
    Bytes cutInData = whole;
    // Removes just the EOI marker, leaving the scan's data complete but without an end.
    cutInData.resize(whole.size() - 2);
    struct Case {
        const char* what;
        Bytes bytes;
        std::string damage; // empty: none
    } cases[] = {
        {"whole", whole, ""},
        {"junk after EOI", trailing, ""},
        {"cut in the scan's data", cutInData, "damaged JPEG: cut short at byte "},
        {"cut after the frame header", Jpeg(16, 16, 3, 0xC0, false),
         "damaged JPEG: cut short at byte " + std::to_string(frameEnd) + ", before its EOI marker"},
        {"cut in the frame header", frameCut, "damaged JPEG: the 0xFFC0 segment at byte 22 claims 17 bytes, past the end"},
        {"a comment claiming 65535 bytes", claims,
         "damaged JPEG: the 0xFFFE segment at byte " + std::to_string(frameEnd) +
             " claims 65535 bytes, past the end of the file (cut short?)"},
        {"a length of 1", shortLength, "damaged JPEG: the 0xFFC4 segment at byte "},
        {"a second SOI", secondStart, "damaged JPEG: a second SOI marker at byte " + std::to_string(frameEnd)},
        {"no scan before EOI", noScan, "damaged JPEG: no image data before its EOI marker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectDamage(c.bytes, 16, c.damage);
    }
}

// The decoder reads the colour table, the bit fields and the rows where
// the header puts them, whatever the file holds.
TEST(ImageSize, BmpTablesAndRowsMustBeInsideTheFile)
{
    Bytes cutInRows = WindowsBmp(10, 10);
    // One byte short of ten rows of 32: the last row counts to its very end, padding included.
    cutInRows.resize(cutInRows.size() - 1);
    Bytes cutInTable = WindowsBmp(10, 10, 40, 8);
    // The table needs 1024 bytes behind the 54 of headers, and the file stops after 1000.
    cutInTable.resize(54 + 1000);
    Bytes tooManyColours = WindowsBmp(10, 10, 40, 4);
    // The low byte of the count of colours used. Four bits can index 16 entries, so 17 is one too
    // many.
    tooManyColours[46] = 17;
    Bytes fewerColours = WindowsBmp(10, 10, 40, 8);
    fewerColours[46] = 2; // a table of 2 entries: the pixels follow it
    fewerColours[10] = 54 + 8;
    // The full table put the pixels at 1078, or 0x0436, so the second byte must be cleared too for
    // the offset to become 62.
    fewerColours[11] = 0;
    // Ten pixels of 8 bits are padded to 12 bytes a row; the file ends exactly with the tenth.
    fewerColours.resize(54 + 8 + 12 * 10);
    Bytes fieldsTooEarly = WindowsBmp(10, 10, 40, 32, 3);
    // The three masks fill bytes 54 to 65, so pixels at 60 would overlap them.
    fieldsTooEarly[10] = 60;
    Bytes pixelsPastEnd = WindowsBmp(10, 10);
    pixelsPastEnd[13] = 0x10; // pixels at 256 MB and 54 bytes
    Bytes pixelsInHeader = WindowsBmp(10, 10);
    // Byte 20 lies within the 54 bytes of headers. The expected words are the same as for an
    // offset past the end.
    pixelsInHeader[10] = 20;
    struct Case {
        const char* what;
        Bytes bytes;
        const char* damage; // empty: none
    } cases[] = {
        {"whole", WindowsBmp(10, 10), ""},
        {"whole with a short table", fewerColours, ""},
        {"cut in the rows", cutInRows, "damaged BMP: its pixels run past the end of the file (cut short?)"},
        {"cut in the colour table", cutInTable, "damaged BMP: its colour table runs past the end of the file"},
        {"17 colours at 4 bits", tooManyColours,
         "damaged BMP: its colour table claims 17 colours (at most 16 at 4 bits a pixel)"},
        {"bit fields inside the header", fieldsTooEarly, "damaged BMP: its bit fields are not before its pixels"},
        {"pixels past the end", pixelsPastEnd, "damaged BMP: its pixels run past the end"},
        {"pixels inside the header", pixelsInHeader, "damaged BMP: its pixels run past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectDamage(c.bytes, 10, c.damage);
    }
}

// A scan's data longer than one block of the walk, read from a file.
TEST(ImageSize, ReadsFromAnOpenFileAsFromMemory)
{
    Bytes bytes = Jpeg(70, 80, 3, 0xC0, false);
    // Jpeg() can only add a scan of the default length, so the long one is made apart and
    // appended.
    Bytes scan = JpegScan(3, 200000);
    bytes.insert(bytes.end(), scan.begin(), scan.end());
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    // Writing leaves the stream at its end, so the reader has to go to the offsets it wants and
    // not read on from where the stream stands.
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ImageSize fromFile = ReadImageSize(ImageBytes(file));
    ImageSize fromMemory = ReadImageSize(ImageBytes(bytes));
    EXPECT_EQ(fromFile.problem, "");
    EXPECT_EQ(fromFile.damage, "");
    EXPECT_EQ(fromFile.width, fromMemory.width);
    EXPECT_EQ(fromFile.height, fromMemory.height);
    EXPECT_EQ(fromMemory.damage, "");
    // Cut short by one byte, the file is found out too.
    ASSERT_EQ(ftruncate(fileno(file), off_t(bytes.size() - 1)), 0);
    // The 28 characters stop before the byte's number, which is left unchecked.
    EXPECT_EQ(ReadImageSize(ImageBytes(file)).damage.substr(0, 28), "damaged JPEG: cut short at b");
    fclose(file);

    unsigned char byte = 0;
    EXPECT_FALSE(ImageBytes(bytes).Read(bytes.size(), &byte, 1));
    // Offset plus length wraps to 0 here, so a bounds check that adds the two would let this read
    // through.
    EXPECT_FALSE(ImageBytes(bytes).Read(UINT64_MAX, &byte, 1));
    unsigned char some[8];
    // Unlike Read, which fails unless all is there, ReadSome gives what is left: three of the
    // eight bytes asked for.
    EXPECT_EQ(ImageBytes(bytes).ReadSome(bytes.size() - 3, some, sizeof some), 3u);
    EXPECT_EQ(ImageBytes(bytes).ReadSome(UINT64_MAX, some, sizeof some), 0u);
}
