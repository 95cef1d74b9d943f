#include "assets/bmp_v4v5.h"

const uint32_t kBmpV4HeaderBytes = 108;
const uint32_t kBmpV5HeaderBytes = 124;

namespace {

// Offsets in the file: the 14-byte file header, then the info header.
const size_t kFileHeaderBytes = 14;

uint32_t Le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// One colour channel of a bit-field pixel, widened or narrowed to 8 bits.
class Channel {
public:
    Channel(uint32_t mask_, unsigned char absent_) : mask(mask_), absent(absent_)
    {
        while (mask && !(mask >> shift & 1))
            ++shift;
        for (uint32_t m = mask >> shift; m; m >>= 1)
            top = top << 1 | 1;
    }
    unsigned char Of(uint32_t pixel) const
    {
        if (!mask)
            return absent;
        uint64_t v = (pixel & mask) >> shift;
        return static_cast<unsigned char>((v * 255 + top / 2) / top);
    }

private:
    uint32_t mask;
    unsigned char absent;
    int shift = 0;
    uint64_t top = 0;
};

BmpPicture Refused(const std::string& why)
{
    BmpPicture picture;
    picture.problem = why;
    return picture;
}

} // namespace

BmpPicture DecodeBmpV4OrV5(const ImageBytes& file)
{
    unsigned char start[kFileHeaderBytes + 124];
    if (!file.Read(0, start, kFileHeaderBytes + 4) || start[0] != 'B' || start[1] != 'M')
        return Refused("not a BMP file");
    const unsigned char* h = start + kFileHeaderBytes;
    uint32_t headerBytes = Le32(h);
    if (headerBytes != kBmpV4HeaderBytes && headerBytes != kBmpV5HeaderBytes)
        return Refused("not a V4 or V5 BMP");
    const std::string kind = headerBytes == kBmpV4HeaderBytes ? "V4 BMP" : "V5 BMP";
    if (!file.Read(0, start, kFileHeaderBytes + headerBytes))
        return Refused("damaged " + kind + ": its header is cut short");
    int32_t width = int32_t(Le32(h + 4));
    int32_t height = int32_t(Le32(h + 8));
    uint16_t bits = Le16(h + 14);
    uint32_t compression = Le32(h + 16);
    uint32_t colours = Le32(h + 32);
    if (width < 1 || height == 0)
        return Refused("damaged " + kind + ": the header says " + std::to_string(width) + " x " +
                       std::to_string(height));

    enum { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, Jpeg = 4, Png = 5, AlphaBitFields = 6 };
    if (compression == Rle8 || compression == Rle4)
        return Refused("run-length compressed " + kind + ": not read (save it uncompressed)");
    if (compression == Jpeg || compression == Png)
        return Refused(kind + " holding a " + (compression == Jpeg ? "JPEG" : "PNG") + ": not read (save it as such)");
    bool fields = compression == BitFields || compression == AlphaBitFields;
    if (compression != Rgb && !fields)
        return Refused(kind + " of unknown compression " + std::to_string(compression));
    bool depthKnown = fields ? (bits == 16 || bits == 32)
                             : (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!depthKnown)
        return Refused(kind + " of " + std::to_string(bits) + " bits a pixel" + (fields ? " in bit fields" : "") +
                       ": not a depth BMPs have");

    // Without bit fields, 16 bits are 5-5-5 and 32 bits hold no alpha.
    uint32_t masks[4] = {0x7C00, 0x03E0, 0x001F, 0};
    if (bits == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (fields)
        for (int i = 0; i < 4; ++i)
            masks[i] = Le32(h + 40 + 4 * i);
    const Channel red(masks[0], 0), green(masks[1], 0), blue(masks[2], 0), alpha(masks[3], 255);

    std::vector<unsigned char> palette; // 4 bytes an entry: blue, green, red, unused
    if (bits <= 8) {
        size_t entries = size_t(1) << bits;
        if (colours != 0 && colours < entries)
            entries = colours;
        palette.resize(entries * 4);
        if (!file.Read(kFileHeaderBytes + headerBytes, palette.data(), palette.size()))
            return Refused("damaged " + kind + ": its colour table runs past the end of the file");
    }

    const uint64_t rows = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t pixelsAt = Le32(start + 10);
    unsigned char last = 0;
    if (!file.Read(pixelsAt + stride * rows - 1, &last, 1))
        return Refused("damaged " + kind + ": its pixels run past the end of the file (cut short?)");

    BmpPicture picture;
    picture.width = uint32_t(width);
    picture.height = uint32_t(rows);
    picture.bgra.resize(size_t(width) * rows * 4);
    std::vector<unsigned char> row(stride);
    unsigned char* out = picture.bgra.data();
    for (uint64_t r = 0; r < rows; ++r) {
        // Rows are stored bottom first unless the height is negative.
        uint64_t stored = height > 0 ? r : rows - 1 - r;
        if (!file.Read(pixelsAt + stored * stride, row.data(), row.size()))
            return Refused("damaged " + kind + ": its pixels cannot be read");
        for (int32_t x = 0; x < width; ++x, out += 4) {
            if (bits <= 8) {
                uint64_t bit = uint64_t(x) * bits;
                unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                if (size_t(index) * 4 < palette.size()) {
                    const unsigned char* entry = &palette[size_t(index) * 4];
                    out[0] = entry[0], out[1] = entry[1], out[2] = entry[2];
                } else {
                    out[0] = out[1] = out[2] = 0; // an index past the table
                }
                out[3] = 255;
            } else if (bits == 24) {
                const unsigned char* p = &row[size_t(x) * 3];
                out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
            } else {
                const unsigned char* p = &row[size_t(x) * (bits / 8)];
                uint32_t pixel = bits == 16 ? Le16(p) : Le32(p);
                out[0] = blue.Of(pixel), out[1] = green.Of(pixel), out[2] = red.Of(pixel), out[3] = alpha.Of(pixel);
            }
        }
    }
    return picture;
}
