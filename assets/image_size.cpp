#include "assets/image_size.h"

#include "assets/bmp_v4v5.h"

#include <cstring>
#include <set>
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

namespace {

uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint16_t Be16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Le32(const unsigned char* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }
uint32_t Be32(const unsigned char* p) { return uint32_t(Be16(p)) << 16 | uint32_t(Be16(p + 2)); }
uint64_t Le64(const unsigned char* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }
uint64_t Be64(const unsigned char* p) { return uint64_t(Be32(p)) << 32 | uint64_t(Be32(p + 4)); }

ImageSize Unread(ImageFormat format, const char* why)
{
    ImageSize size;
    size.format = format;
    size.problem = std::string("cannot read the image size (") + why + ")";
    return size;
}

ImageSize Sized(ImageFormat format, uint64_t width, uint64_t height, uint64_t pictures = 1)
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
    // Saturates instead of wrapping: anything this large is refused anyway.
    uint64_t one = width * height;
    size.pixels = pictures > UINT64_MAX / one ? UINT64_MAX : one * pictures;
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

// Walks the markers up to the first frame header, as the JPEG library does
// before it decodes anything.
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
            return size;
        }
        at += length;
    }
}

// The decoder takes the Windows header when it holds together, else reads
// the OS/2 one's 16-bit sides at the same place.
ImageSize ReadBmp(const ImageBytes& bytes)
{
    unsigned char h[34];
    if (!bytes.Read(0, h, 22) || h[0] != 'B' || h[1] != 'M')
        return Unread(ImageFormat::Bmp, "not a BMP file");
    bool whole = bytes.Read(0, h, sizeof h);
    uint32_t headerSize = Le32(h + 14);
    int32_t width = int32_t(Le32(h + 18));
    int32_t height = int32_t(Le32(h + 22));
    uint16_t planes = Le16(h + 26);
    uint16_t bits = Le16(h + 28);
    uint32_t compression = Le32(h + 30);
    bool windows = whole && headerSize == 40 && height != 0 && width >= 1 && planes <= 1 && compression <= 3 &&
                   (compression != 3 || bits == 16 || bits == 32) &&
                   (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
    int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
    if (windows)
        return Sized(ImageFormat::Bmp, uint64_t(width), uint64_t(rows));
    // The V4 and V5 headers (ImageMagick's, GIMP's) begin as the Windows
    // one does; the decoder does not take them, and their pixels are read
    // by DecodeBmpV4OrV5 instead.
    if (whole && (headerSize == kBmpV4HeaderBytes || headerSize == kBmpV5HeaderBytes)) {
        if (width < 1)
            return Unread(ImageFormat::Bmp,
                          ("the header says " + std::to_string(width) + " x " + std::to_string(height)).c_str());
        ImageSize size = Sized(ImageFormat::Bmp, uint64_t(width), uint64_t(rows));
        size.bmpV4OrV5 = true;
        return size;
    }
    return Sized(ImageFormat::Bmp, Le16(h + 18), Le16(h + 20));
}

ImageSize ReadTga(const ImageBytes& bytes)
{
    unsigned char h[18];
    if (!bytes.Read(0, h, sizeof h))
        return Unread(ImageFormat::Tga, "header cut short");
    return Sized(ImageFormat::Tga, Le16(h + 12), Le16(h + 14));
}

// A list of data sub-blocks; false when it runs past the file's end.
bool SkipSubBlocks(const ImageBytes& bytes, uint64_t* at)
{
    for (;;) {
        unsigned char length = 0;
        if (!bytes.Read(*at, &length, 1))
            return false;
        *at += 1 + uint64_t(length);
        if (length == 0)
            return true;
    }
}

// Every frame is decoded into a picture of the whole screen.
ImageSize ReadGif(const ImageBytes& bytes)
{
    unsigned char h[13];
    if (!bytes.Read(0, h, sizeof h) ||
        (strncasecmp(reinterpret_cast<char*>(h), "GIF87a", 6) != 0 &&
         strncasecmp(reinterpret_cast<char*>(h), "GIF89a", 6) != 0))
        return Unread(ImageFormat::Gif, "not a GIF file");
    uint64_t at = 13;
    if (h[10] & 0x80)
        at += 3u << ((h[10] & 7) + 1);
    uint64_t frames = 0;
    for (;;) {
        unsigned char block = 0;
        if (!bytes.Read(at++, &block, 1))
            break;
        if (block == 0x21) {
            ++at; // the label
            if (!SkipSubBlocks(bytes, &at))
                break;
        } else if (block == 0x2C) {
            unsigned char d[9];
            if (!bytes.Read(at, d, sizeof d))
                break;
            ++frames;
            at += sizeof d;
            if (d[8] & 0x80)
                at += 3u << ((d[8] & 7) + 1);
            ++at; // the code size
            if (!SkipSubBlocks(bytes, &at))
                break;
        } else {
            break; // the trailer, or what the decoder stops at too
        }
    }
    return Sized(ImageFormat::Gif, Le16(h + 6), Le16(h + 8), frames > 0 ? frames : 1);
}

// Every directory (page) is decoded; the first becomes the texture.
ImageSize ReadTiff(const ImageBytes& bytes)
{
    unsigned char h[16];
    if (!bytes.Read(0, h, 8))
        return Unread(ImageFormat::Tiff, "not a TIFF file");
    bool little;
    if (h[0] == 'I' && h[1] == 'I')
        little = true;
    else if (h[0] == 'M' && h[1] == 'M')
        little = false;
    else
        return Unread(ImageFormat::Tiff, "not a TIFF file");
    auto u16 = [little](const unsigned char* p) { return little ? Le16(p) : Be16(p); };
    auto u32 = [little](const unsigned char* p) { return little ? Le32(p) : Be32(p); };
    auto u64 = [little](const unsigned char* p) { return little ? Le64(p) : Be64(p); };

    uint16_t version = u16(h + 2);
    bool big = version == 43;
    if (!big && version != 42)
        return Unread(ImageFormat::Tiff, "not a TIFF file");
    uint64_t next;
    if (big) {
        if (!bytes.Read(0, h, 16) || u16(h + 4) != 8)
            return Unread(ImageFormat::Tiff, "damaged BigTIFF header");
        next = u64(h + 8);
    } else {
        next = u32(h + 4);
    }
    const size_t countSize = big ? 8 : 2, entrySize = big ? 20 : 12, offsetSize = big ? 8 : 4;

    ImageSize first;
    uint64_t pixels = 0;
    std::set<uint64_t> seen;
    std::vector<unsigned char> entries;
    while (next != 0 && seen.insert(next).second) {
        unsigned char c[8];
        if (!bytes.Read(next, c, countSize))
            break;
        uint64_t count = big ? u64(c) : u16(c);
        if (count > 65535)
            break;
        entries.resize(size_t(count) * entrySize + offsetSize);
        if (!bytes.Read(next + countSize, entries.data(), entries.size()))
            break;
        uint64_t width = 0, height = 0;
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* e = &entries[i * entrySize];
            uint16_t tag = u16(e), type = u16(e + 2);
            if (tag != 256 && tag != 257)
                continue;
            const unsigned char* value = e + (big ? 12 : 8);
            uint64_t v = type == 3 ? u16(value) : type == 4 ? u32(value) : type == 16 && big ? u64(value) : 0;
            (tag == 256 ? width : height) = v;
        }
        if (width == 0 || height == 0)
            break; // the decoder stops at a directory it cannot read
        ImageSize page = Sized(ImageFormat::Tiff, width, height);
        if (!page.problem.empty())
            break;
        if (seen.size() == 1)
            first = page;
        pixels = page.pixels > UINT64_MAX - pixels ? UINT64_MAX : pixels + page.pixels;
        const unsigned char* n = &entries[size_t(count) * entrySize];
        next = big ? u64(n) : u32(n);
    }
    if (first.width == 0)
        return Unread(ImageFormat::Tiff, "no readable first directory");
    first.pixels = pixels;
    return first;
}

ImageSize ReadPsd(const ImageBytes& bytes)
{
    unsigned char h[26];
    if (!bytes.Read(0, h, sizeof h) || memcmp(h, "8BPS", 4) != 0)
        return Unread(ImageFormat::Psd, "not a PSD file");
    return Sized(ImageFormat::Psd, Be32(h + 18), Be32(h + 14));
}

// Faces of a cube map and slices of a volume are decoded alongside.
ImageSize ReadDds(const ImageBytes& bytes)
{
    unsigned char h[128];
    if (!bytes.Read(0, h, sizeof h) || memcmp(h, "DDS ", 4) != 0)
        return Unread(ImageFormat::Dds, "not a DDS file");
    uint32_t depth = Le32(h + 24);
    uint32_t caps2 = Le32(h + 112);
    uint64_t pictures = (caps2 & 0x200000u) && depth > 1 ? depth : 1;
    if (caps2 & 0x200u)
        pictures *= 6;
    return Sized(ImageFormat::Dds, Le32(h + 16), Le32(h + 12), pictures);
}

ImageSize ReadPcx(const ImageBytes& bytes)
{
    unsigned char h[12];
    if (!bytes.Read(0, h, sizeof h) || h[0] != 10)
        return Unread(ImageFormat::Pcx, "not a PCX file");
    uint16_t xmin = Le16(h + 4), ymin = Le16(h + 6), xmax = Le16(h + 8), ymax = Le16(h + 10);
    if (xmax < xmin || ymax < ymin)
        return Unread(ImageFormat::Pcx, "its window ends before it starts");
    return Sized(ImageFormat::Pcx, uint64_t(xmax - xmin) + 1, uint64_t(ymax - ymin) + 1);
}

// The ASCII header: "P1" to "P6", then width and height as decimal words,
// with "#" comments to the end of a line.
ImageSize ReadPnm(const ImageBytes& bytes)
{
    unsigned char h[2];
    if (!bytes.Read(0, h, 2) || h[0] != 'P' || h[1] < '1' || h[1] > '6')
        return Unread(ImageFormat::Pnm, "not a PNM file");
    uint64_t at = 2;
    uint64_t sides[2] = {0, 0};
    for (uint64_t& side : sides) {
        unsigned char c = 0;
        for (;;) {
            if (!bytes.Read(at++, &c, 1))
                return Unread(ImageFormat::Pnm, "header cut short");
            if (c == '#') {
                do {
                    if (!bytes.Read(at++, &c, 1))
                        return Unread(ImageFormat::Pnm, "header cut short");
                } while (c != '\n' && c != '\r');
            } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
                break;
            }
        }
        if (c < '0' || c > '9')
            return Unread(ImageFormat::Pnm, "a side is not a number");
        while (c >= '0' && c <= '9') {
            side = side * 10 + uint64_t(c - '0');
            if (side > UINT32_MAX)
                return Unread(ImageFormat::Pnm, "a side is out of range");
            if (!bytes.Read(at++, &c, 1))
                break;
        }
    }
    return Sized(ImageFormat::Pnm, sides[0], sides[1]);
}

ImageFormat FormatFromExtension(const char* name)
{
    const char* dot = strrchr(name, '.');
    const char* slash = strrchr(name, '/');
    if (!dot || (slash && dot < slash))
        return ImageFormat::Unknown;
    static const struct {
        const char* extension;
        ImageFormat format;
    } table[] = {
        {"tga", ImageFormat::Tga},  {"vda", ImageFormat::Tga},  {"icb", ImageFormat::Tga},
        {"vst", ImageFormat::Tga},  {"jpg", ImageFormat::Jpeg}, {"jpe", ImageFormat::Jpeg},
        {"jpeg", ImageFormat::Jpeg}, {"jif", ImageFormat::Jpeg}, {"jfif", ImageFormat::Jpeg},
        {"dds", ImageFormat::Dds},  {"png", ImageFormat::Png},  {"bmp", ImageFormat::Bmp},
        {"dib", ImageFormat::Bmp},  {"gif", ImageFormat::Gif},  {"pcx", ImageFormat::Pcx},
        {"pbm", ImageFormat::Pnm},  {"pgm", ImageFormat::Pnm},  {"pnm", ImageFormat::Pnm},
        {"ppm", ImageFormat::Pnm},  {"psd", ImageFormat::Psd},  {"pdd", ImageFormat::Psd},
        {"tif", ImageFormat::Tiff}, {"tiff", ImageFormat::Tiff},
    };
    for (const auto& entry : table) {
        if (strcasecmp(dot + 1, entry.extension) == 0)
            return entry.format;
    }
    return ImageFormat::Unknown;
}

// By the content, in the order the decoder tries formats; the targa header
// has no signature, so it comes last and must hold together.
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

} // namespace

ImageSize ReadImageSize(const char* name, const ImageBytes& bytes)
{
    ImageFormat format = FormatFromExtension(name);
    if (format == ImageFormat::Unknown)
        format = FormatFromContent(bytes);
    switch (format) {
    case ImageFormat::Png: return ReadPng(bytes);
    case ImageFormat::Jpeg: return ReadJpeg(bytes);
    case ImageFormat::Bmp: return ReadBmp(bytes);
    case ImageFormat::Tga: return ReadTga(bytes);
    case ImageFormat::Gif: return ReadGif(bytes);
    case ImageFormat::Tiff: return ReadTiff(bytes);
    case ImageFormat::Psd: return ReadPsd(bytes);
    case ImageFormat::Dds: return ReadDds(bytes);
    case ImageFormat::Pcx: return ReadPcx(bytes);
    case ImageFormat::Pnm: return ReadPnm(bytes);
    case ImageFormat::Unknown: break;
    }
    return Unread(ImageFormat::Unknown, "not a PNG, JPEG, BMP, TGA, GIF, TIFF, PSD, DDS, PCX or PNM file");
}

std::string ImageRefusal(const ImageSize& size, uint32_t maxSide)
{
    if (!size.problem.empty())
        return size.problem;
    std::string sides = std::to_string(size.width) + " x " + std::to_string(size.height);
    if (size.width > maxSide || size.height > maxSide)
        return "image too large: " + sides + " (the GL takes at most " + std::to_string(maxSide) + " a side)";
    if (size.pixels > kMaxImagePixels) {
        bool several = size.pixels != uint64_t(size.width) * size.height;
        std::string all = several ? ", " + std::to_string(size.pixels) + " pixels in all its pictures" : "";
        return "image too large: " + sides + all + " (at most 8192 x 8192 pixels in all)";
    }
    // The decoder hands ink values over as if they were red, green, blue
    // and alpha.
    if (!size.damage.empty())
        return size.damage;
    if (size.format == ImageFormat::Jpeg && size.components == 4)
        return "CMYK JPEG: its colours would come out wrong (save it as RGB)";
    // The JPEG library is built for 8-bit samples only.
    if (size.format == ImageFormat::Jpeg && size.precision != 8)
        return std::to_string(size.precision) + "-bit JPEG: only JPEGs of 8-bit samples are read (save it with 8 bits)";
    return "";
}
