#include "assets/image_size.h"

#include "assets/bmp_v4v5.h"

#include <cstring>
#include <strings.h>

const uint64_t kMaxImagePixels = uint64_t(8192) * 8192;

ImageBytes::ImageBytes(FILE* file_) : file(file_), memory(nullptr) {}

ImageBytes::ImageBytes(const std::vector<unsigned char>& bytes) : file(nullptr), memory(&bytes) {}

bool ImageBytes::Read(uint64_t offset, void* out, size_t count) const
{
    if (memory) {
        if (offset > memory->size() || count > memory->size() - offset)
            return false;
        if (count)
            memcpy(out, memory->data() + offset, count);
        return true;
    }
    if (offset > uint64_t(INT64_MAX) || fseeko(file, off_t(offset), SEEK_SET) != 0)
        return false;
    return fread(out, 1, count, file) == count;
}

size_t ImageBytes::ReadSome(uint64_t offset, void* out, size_t count) const
{
    if (memory) {
        if (offset >= memory->size())
            return 0;
        size_t have = size_t(memory->size() - offset) < count ? size_t(memory->size() - offset) : count;
        if (have)
            memcpy(out, memory->data() + offset, have);
        return have;
    }
    if (offset > uint64_t(INT64_MAX) || fseeko(file, off_t(offset), SEEK_SET) != 0)
        return 0;
    return fread(out, 1, count, file);
}

namespace {

uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint16_t Be16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Le32(const unsigned char* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }
uint32_t Be32(const unsigned char* p) { return uint32_t(Be16(p)) << 16 | uint32_t(Be16(p + 2)); }

ImageSize Unread(ImageFormat format, const char* why)
{
    ImageSize size;
    size.format = format;
    size.problem = std::string("cannot read the image size (") + why + ")";
    return size;
}

ImageSize Sized(ImageFormat format, uint64_t width, uint64_t height)
{
    ImageSize size;
    size.format = format;
    if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX) {
        size.problem = "cannot read the image size (the header says " + std::to_string(width) + " x " +
                       std::to_string(height) + ")";
        return size;
    }
    size.width = uint32_t(width);
    size.height = uint32_t(height);
    return size;
}

// A chunk's type as the log may show it: four letters, else its bytes in hex.
std::string ChunkType(const unsigned char* type)
{
    bool letters = true;
    for (int i = 0; i < 4; ++i)
        letters = letters && ((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'));
    if (letters)
        return std::string(reinterpret_cast<const char*>(type), 4);
    char hex[16];
    snprintf(hex, sizeof hex, "0x%02X%02X%02X%02X", type[0], type[1], type[2], type[3]);
    return hex;
}

// Walks the chunks from IHDR to IEND. The decoder trusts each chunk's
// length: one that runs past the end of the file (a file cut short, a text
// chunk that claims 2 GB) sends it reading, or allocating, for good. Empty
// when every chunk, its CRC included, is inside the file and IEND ends them.
std::string PngChunkDamage(const ImageBytes& bytes)
{
    uint64_t at = 8;
    for (;;) {
        unsigned char c[8];
        if (!bytes.Read(at, c, sizeof c))
            return "damaged PNG: cut short at byte " + std::to_string(at) + ", before its IEND chunk";
        uint32_t length = Be32(c);
        std::string where = "the " + ChunkType(c + 4) + " chunk at byte " + std::to_string(at);
        if (length >= 0x80000000u)
            return "damaged PNG: " + where + " claims " + std::to_string(length) + " bytes (at most 2147483647)";
        unsigned char crc[4];
        if (!bytes.Read(at + 8 + length, crc, sizeof crc))
            return "damaged PNG: " + where + " claims " + std::to_string(length) +
                   " bytes, past the end of the file (cut short?)";
        if (memcmp(c + 4, "IEND", 4) == 0)
            return "";
        at += 12 + uint64_t(length);
    }
}

ImageSize ReadPng(const ImageBytes& bytes)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char h[24];
    if (!bytes.Read(0, h, 8) || memcmp(h, signature, 8) != 0)
        return Unread(ImageFormat::Png, "not a PNG file");
    if (!bytes.Read(0, h, sizeof h))
        return Unread(ImageFormat::Png, "header cut short");
    if (memcmp(h + 12, "IHDR", 4) != 0)
        return Unread(ImageFormat::Png, "no IHDR chunk first");
    ImageSize size = Sized(ImageFormat::Png, Be32(h + 16), Be32(h + 20));
    if (size.problem.empty())
        size.damage = PngChunkDamage(bytes);
    return size;
}

// The bytes of a file read forwards one at a time, a block at a time from
// the file.
class ByteWalk {
public:
    ByteWalk(const ImageBytes& bytes_, uint64_t at_) : bytes(bytes_), at(at_), block(65536) {}

    bool Next(unsigned char* c)
    {
        if (next == have) {
            have = bytes.ReadSome(at, block.data(), block.size());
            next = 0;
            if (have == 0)
                return false;
        }
        *c = block[next++];
        ++at;
        return true;
    }
    uint64_t At() const { return at; }
    void Skip(uint64_t count)
    {
        at += count;
        next = have = 0;
    }

private:
    const ImageBytes& bytes;
    uint64_t at;
    std::vector<unsigned char> block;
    size_t have = 0, next = 0;
};

std::string MarkerName(unsigned char marker)
{
    char name[8];
    snprintf(name, sizeof name, "0xFF%02X", marker);
    return name;
}

// Walks every marker segment, and the image data after each scan header,
// to the EOI marker. The decoder trusts each segment's length as it reads
// on; a file cut short is decoded from whatever the library makes up past
// its end. Empty when every segment is inside the file, a scan comes
// after the frame header and EOI ends them.
std::string JpegSegmentDamage(const ImageBytes& bytes, uint64_t afterFrame)
{
    ByteWalk walk(bytes, afterFrame);
    bool scanned = false;
    for (;;) {
        // The next marker: skip a scan's data (and, as the library does,
        // stray bytes) up to an 0xFF, then fill bytes.
        unsigned char c = 0;
        do {
            if (!walk.Next(&c))
                return "damaged JPEG: cut short at byte " + std::to_string(walk.At()) + ", before its EOI marker";
        } while (c != 0xFF);
        do {
            if (!walk.Next(&c))
                return "damaged JPEG: cut short at byte " + std::to_string(walk.At()) + ", before its EOI marker";
        } while (c == 0xFF);
        const uint64_t at = walk.At() - 2; // the marker's last 0xFF
        // A stuffed zero in a scan's data, restart markers: no segment.
        if (c == 0x00 || c == 0x01 || (c >= 0xD0 && c <= 0xD7))
            continue;
        if (c == 0xD9)
            return scanned ? "" : "damaged JPEG: no image data before its EOI marker";
        if (c == 0xD8)
            return "damaged JPEG: a second SOI marker at byte " + std::to_string(at);
        unsigned char lengthBytes[2];
        if (!walk.Next(&lengthBytes[0]) || !walk.Next(&lengthBytes[1]))
            return "damaged JPEG: cut short at byte " + std::to_string(walk.At()) + ", before its EOI marker";
        uint16_t length = Be16(lengthBytes);
        std::string where = "the " + MarkerName(c) + " segment at byte " + std::to_string(at);
        if (length < 2)
            return "damaged JPEG: " + where + " claims " + std::to_string(length) + " bytes (at least 2)";
        // Its last byte, read where it should be.
        unsigned char last = 0;
        if (!bytes.Read(walk.At() + length - 3, &last, 1))
            return "damaged JPEG: " + where + " claims " + std::to_string(length) +
                   " bytes, past the end of the file (cut short?)";
        walk.Skip(length - 2u);
        scanned = scanned || c == 0xDA;
    }
}

// Walks the markers up to the first frame header, as the JPEG library does
// before it decodes anything, then on to the end for the damage.
ImageSize ReadJpeg(const ImageBytes& bytes)
{
    unsigned char m[2];
    if (!bytes.Read(0, m, 2) || m[0] != 0xFF || m[1] != 0xD8)
        return Unread(ImageFormat::Jpeg, "not a JPEG file");
    uint64_t at = 2;
    for (;;) {
        // The next marker: skip anything up to an 0xFF, then fill bytes.
        unsigned char c = 0;
        do {
            if (!bytes.Read(at++, &c, 1))
                return Unread(ImageFormat::Jpeg, "no frame header");
        } while (c != 0xFF);
        do {
            if (!bytes.Read(at++, &c, 1))
                return Unread(ImageFormat::Jpeg, "no frame header");
        } while (c == 0xFF);
        if (c == 0x00)
            continue; // a stuffed zero is no marker
        if (c == 0x01 || (c >= 0xD0 && c <= 0xD7))
            continue; // markers without a segment
        if (c == 0xD8 || c == 0xD9 || c == 0xDA)
            return Unread(ImageFormat::Jpeg, "no frame header before the image data");
        unsigned char lengthBytes[2];
        if (!bytes.Read(at, lengthBytes, 2) || Be16(lengthBytes) < 2)
            return Unread(ImageFormat::Jpeg, "damaged marker segment");
        uint16_t length = Be16(lengthBytes);
        bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
        if (frame) {
            unsigned char f[6];
            if (length < 8 || !bytes.Read(at + 2, f, sizeof f))
                return Unread(ImageFormat::Jpeg, "damaged frame header");
            ImageSize size = Sized(ImageFormat::Jpeg, Be16(f + 3), Be16(f + 1));
            size.components = f[5];
            size.precision = f[0];
            unsigned char last = 0;
            if (size.problem.empty() && !bytes.Read(at + length - 1, &last, 1))
                size.damage = "damaged JPEG: the " + MarkerName(c) + " segment at byte " + std::to_string(at - 2) +
                              " claims " + std::to_string(length) + " bytes, past the end of the file (cut short?)";
            else if (size.problem.empty())
                size.damage = JpegSegmentDamage(bytes, at + length);
            return size;
        }
        at += length;
    }
}

// A format, or a kind of it, that is not read: the decoder is not checked
// against damaged files of it.
ImageSize NotRead(ImageFormat format, const std::string& why)
{
    ImageSize size;
    size.format = format;
    size.problem = why;
    return size;
}

// The colour table, the bit fields and every row of an uncompressed BMP
// inside the file, as the decoder reads them: the table right after the
// 40-byte header, the fields in the 12 bytes before the pixels.
std::string BmpDamage(const ImageBytes& bytes, const unsigned char* h, uint64_t width, uint64_t rows)
{
    uint16_t bits = Le16(h + 28);
    uint32_t compression = Le32(h + 30);
    uint32_t colours = Le32(h + 46);
    uint64_t pixelsAt = Le32(h + 10);
    unsigned char last = 0;
    if (bits <= 8) {
        uint32_t most = 1u << bits;
        if (colours > most)
            return "damaged BMP: its colour table claims " + std::to_string(colours) + " colours (at most " +
                   std::to_string(most) + " at " + std::to_string(bits) + " bits a pixel)";
        uint64_t entries = colours ? colours : most;
        if (!bytes.Read(54 + entries * 4 - 1, &last, 1))
            return "damaged BMP: its colour table runs past the end of the file (cut short?)";
    }
    if (compression == 3) {
        unsigned char fields[12];
        if (pixelsAt < 54 + sizeof fields || !bytes.Read(pixelsAt - sizeof fields, fields, sizeof fields))
            return "damaged BMP: its bit fields are not before its pixels";
    }
    const uint64_t stride = (width * bits + 31) / 32 * 4;
    if (pixelsAt < 54 || rows > (UINT64_MAX - pixelsAt) / stride ||
        !bytes.Read(pixelsAt + stride * rows - 1, &last, 1))
        return "damaged BMP: its pixels run past the end of the file (cut short?)";
    return "";
}

// The decoder reads the 40-byte Windows header, uncompressed or in bit
// fields; V4 and V5 headers are read by DecodeBmpV4OrV5. Run-length
// compression and the OS/2 header are not read.
ImageSize ReadBmp(const ImageBytes& bytes)
{
    unsigned char h[54];
    if (!bytes.Read(0, h, 18) || h[0] != 'B' || h[1] != 'M')
        return Unread(ImageFormat::Bmp, "not a BMP file");
    uint32_t headerSize = Le32(h + 14);
    bool v4OrV5 = headerSize == kBmpV4HeaderBytes || headerSize == kBmpV5HeaderBytes;
    if (headerSize != 40 && !v4OrV5)
        return NotRead(ImageFormat::Bmp, "BMP with a header of " + std::to_string(headerSize) +
                                             " bytes (OS/2's, or damaged): not read (save it with a Windows header)");
    if (!bytes.Read(0, h, sizeof h))
        return Unread(ImageFormat::Bmp, "header cut short");
    int32_t width = int32_t(Le32(h + 18));
    int32_t height = int32_t(Le32(h + 22));
    if (width < 1 || height == 0)
        return Unread(ImageFormat::Bmp,
                      ("the header says " + std::to_string(width) + " x " + std::to_string(height)).c_str());
    int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
    ImageSize size = Sized(ImageFormat::Bmp, uint64_t(width), uint64_t(rows));
    // The V4 and V5 headers (ImageMagick's, GIMP's) begin as the Windows
    // one does; the decoder does not take them, and DecodeBmpV4OrV5 reads
    // their pixels, checking them against the file as it goes.
    if (v4OrV5) {
        size.bmpV4OrV5 = true;
        return size;
    }
    uint16_t planes = Le16(h + 26);
    uint16_t bits = Le16(h + 28);
    uint32_t compression = Le32(h + 30);
    if (compression == 1 || compression == 2)
        return NotRead(ImageFormat::Bmp, "run-length compressed BMP: not read (save it uncompressed)");
    bool depth = compression == 3 ? (bits == 16 || bits == 32)
                                  : (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (compression > 3 || planes > 1 || !depth)
        return NotRead(ImageFormat::Bmp, "damaged BMP: " + std::to_string(bits) + " bits a pixel, " +
                                             std::to_string(planes) + " planes, compression " +
                                             std::to_string(compression) + " (not a BMP the decoder reads)");
    size.damage = BmpDamage(bytes, h, uint64_t(width), uint64_t(rows));
    return size;
}

// By the content's signature; the targa header has none, so it comes last
// and must hold together.
ImageFormat FormatFromContent(const ImageBytes& bytes)
{
    unsigned char h[18] = {};
    size_t have = sizeof h;
    while (have > 0 && !bytes.Read(0, h, have))
        --have;
    auto starts = [&](const char* magic, size_t n) { return have >= n && memcmp(h, magic, n) == 0; };
    if (starts("\xFF\xD8", 2))
        return ImageFormat::Jpeg;
    if (starts("DDS ", 4))
        return ImageFormat::Dds;
    if (starts("\x89PNG\r\n\x1A\n", 8))
        return ImageFormat::Png;
    if (starts("BM", 2))
        return ImageFormat::Bmp;
    if (have >= 6 && (strncasecmp(reinterpret_cast<char*>(h), "GIF87a", 6) == 0 ||
                      strncasecmp(reinterpret_cast<char*>(h), "GIF89a", 6) == 0))
        return ImageFormat::Gif;
    if (have >= 3 && h[0] == 10 && h[2] == 1)
        return ImageFormat::Pcx;
    if (have >= 2 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6')
        return ImageFormat::Pnm;
    if (starts("8BPS", 4))
        return ImageFormat::Psd;
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return ImageFormat::Tiff;
    if (have == 18) {
        static const unsigned char types[] = {0, 1, 2, 3, 9, 10, 11};
        static const unsigned char depths[] = {8, 15, 16, 24, 32};
        bool type = memchr(types, h[2], sizeof types) != nullptr;
        bool depth = memchr(depths, h[16], sizeof depths) != nullptr;
        if (type && depth && !(h[17] & 0x10) && Le16(h + 12) && Le16(h + 14))
            return ImageFormat::Tga;
    }
    return ImageFormat::Unknown;
}

ImageSize NotReadFormat(ImageFormat format, const char* name)
{
    return NotRead(format, std::string(name) + " image: not read, only PNG, JPEG and BMP images are (save it as PNG)");
}

} // namespace

ImageSize ReadImageSize(const ImageBytes& bytes)
{
    ImageFormat format = FormatFromContent(bytes);
    switch (format) {
    case ImageFormat::Png: return ReadPng(bytes);
    case ImageFormat::Jpeg: return ReadJpeg(bytes);
    case ImageFormat::Bmp: return ReadBmp(bytes);
    case ImageFormat::Tga: return NotReadFormat(format, "TGA");
    case ImageFormat::Gif: return NotReadFormat(format, "GIF");
    case ImageFormat::Tiff: return NotReadFormat(format, "TIFF");
    case ImageFormat::Psd: return NotReadFormat(format, "PSD");
    case ImageFormat::Dds: return NotReadFormat(format, "DDS");
    case ImageFormat::Pcx: return NotReadFormat(format, "PCX");
    case ImageFormat::Pnm: return NotReadFormat(format, "PNM");
    case ImageFormat::Unknown: break;
    }
    return Unread(ImageFormat::Unknown, "not a PNG, JPEG or BMP file");
}

std::string ImageRefusal(const ImageSize& size, uint32_t maxSide)
{
    if (!size.problem.empty())
        return size.problem;
    std::string sides = std::to_string(size.width) + " x " + std::to_string(size.height);
    if (size.width > maxSide || size.height > maxSide)
        return "image too large: " + sides + " (the GL takes at most " + std::to_string(maxSide) + " a side)";
    if (uint64_t(size.width) * size.height > kMaxImagePixels)
        return "image too large: " + sides + " (at most 8192 x 8192 pixels in all)";
    if (!size.damage.empty())
        return size.damage;
    // The decoder hands ink values over as if they were red, green, blue
    // and alpha.
    if (size.format == ImageFormat::Jpeg && size.components == 4)
        return "CMYK JPEG: its colours would come out wrong (save it as RGB)";
    // The JPEG library is built for 8-bit samples only.
    if (size.format == ImageFormat::Jpeg && size.precision != 8)
        return std::to_string(size.precision) + "-bit JPEG: only JPEGs of 8-bit samples are read (save it with 8 bits)";
    return "";
}
