/*
 * Builds BMP files in memory, so that a decoder's result can be compared with the pixels they were
 * made from. TestPicture gives the pixels and BmpLayout says how to store them; WriteBmp then
 * appends headers, masks, palette and padded rows in file order, numbers going through BmpLe and
 * masked channels through BmpField. Layouts are not checked, so a test can also ask for
 * combinations that a decoder should refuse.
 */
#pragma once

// BMP files with the 40-byte, V4 or V5 info header, written here for the
// tests from a picture of RGBA pixels (top row first). Palette depths take
// the picture's own colours, in order of first use.

#include <algorithm>
#include <cstdint>
#include <vector>

// The tests fill this by position in braces, so the order of the fields matters.
struct BmpLayout {
    uint32_t header = 124;   // 40, 108 or 124
    int bits = 24;
    uint32_t compression = 0;
    uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha, for bit fields
    bool topDown = false;
};

// Appends the low bytes of v, lowest first: 138 in 4 bytes gives 8A 00 00 00. bytes is at most 4,
// as a shift by 32 is undefined.
inline void BmpLe(std::vector<unsigned char>& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A value of 8 bits placed in a mask of any width.
inline uint32_t BmpField(unsigned char value, uint32_t mask)
{
    // Without a set bit the loop below would never find its end.
    if (!mask)
        return 0;
    int shift = 0;
    while (!(mask >> shift & 1))
        ++shift;
    uint64_t top = mask >> shift;
    // Scaled to the field's largest value and rounded: 128 in mask 0x07E0 has shift 5 and top 63,
    // (8064 + 127) / 255 = 32, giving 0x0400.
    return uint32_t((value * top + 127) / 255) << shift;
}

inline std::vector<unsigned char> WriteBmp(const BmpLayout& layout, int width, int height,
                                           const std::vector<unsigned char>& rgba)
{
    std::vector<uint32_t> palette; // 0x00RRGGBB
    std::vector<uint32_t> indices;
    if (layout.bits <= 8) {
        for (size_t i = 0; i < rgba.size(); i += 4) {
            // Alpha is left out, so pixels that differ only in alpha share an entry.
            uint32_t c = uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
            auto at = std::find(palette.begin(), palette.end(), c);
            if (at == palette.end())
                at = palette.insert(palette.end(), c);
            indices.push_back(uint32_t(at - palette.begin()));
        }
    }
    // Rows are padded to whole 4 bytes: 7 pixels of 24 bits are 168 bits, (168 + 31) / 32 = 6
    // words, 24 bytes.
    const uint32_t stride = (uint32_t(width) * layout.bits + 31) / 32 * 4;
    const bool fields = layout.compression == 3 || layout.compression == 6;
    // Only the 40-byte header has its masks behind it; the longer ones contain them.
    const uint32_t maskBytes = fields && layout.header == 40 ? 12 : 0;
    const uint32_t offset = 14 + layout.header + maskBytes + uint32_t(palette.size()) * 4;
    std::vector<unsigned char> b = {'B', 'M'};
    BmpLe(b, offset + stride * uint32_t(height), 4);
    BmpLe(b, 0, 4);
    BmpLe(b, offset, 4);
    BmpLe(b, layout.header, 4);
    BmpLe(b, uint32_t(width), 4);
    // A negative height marks the top row as first.
    BmpLe(b, uint32_t(layout.topDown ? -height : height), 4);
    BmpLe(b, 1, 2);
    BmpLe(b, uint32_t(layout.bits), 2);
    BmpLe(b, layout.compression, 4);
    BmpLe(b, stride * uint32_t(height), 4);
    BmpLe(b, 2835, 4);
    BmpLe(b, 2835, 4);
    BmpLe(b, uint32_t(palette.size()), 4);
    BmpLe(b, 0, 4);
    if (layout.header > 40 || maskBytes) {
        for (int i = 0; i < (layout.header > 40 ? 4 : 3); ++i)
            BmpLe(b, layout.masks[i], 4);
    }
    if (layout.header > 40) {
        BmpLe(b, 0x73524742, 4); // 'sRGB'
        // Zeroes the rest of the header, so that the palette starts where offset counted it.
        b.resize(14 + layout.header, 0);
        if (layout.header == 124)
            b[14 + 108] = 4; // intent: perceptual
    }
    for (uint32_t c : palette)
        BmpLe(b, c, 4);
    for (int r = 0; r < height; ++r) {
        int y = layout.topDown ? r : height - 1 - r;
        std::vector<unsigned char> row(stride, 0);
        for (int x = 0; x < width; ++x) {
            size_t i = size_t(y) * size_t(width) + size_t(x);
            const unsigned char* p = &rgba[i * 4];
            if (layout.bits <= 8) {
                uint32_t bit = uint32_t(x) * uint32_t(layout.bits);
                // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0. An index too large for the depth would spill into its neighbour.
                row[bit / 8] |= static_cast<unsigned char>(indices[i] << (8 - layout.bits - bit % 8));
            } else if (layout.bits == 24) {
                row[size_t(x) * 3] = p[2], row[size_t(x) * 3 + 1] = p[1], row[size_t(x) * 3 + 2] = p[0];
            } else {
                uint32_t m[4] = {layout.masks[0], layout.masks[1], layout.masks[2], layout.masks[3]};
                if (!fields && layout.bits == 16)
                    m[0] = 0x7C00, m[1] = 0x3E0, m[2] = 0x1F, m[3] = 0;
                if (!fields && layout.bits == 32)
                    m[0] = 0xFF0000, m[1] = 0xFF00, m[2] = 0xFF, m[3] = 0;
                uint32_t v = BmpField(p[0], m[0]) | BmpField(p[1], m[1]) | BmpField(p[2], m[2]) | BmpField(p[3], m[3]);
                for (int k = 0; k < layout.bits / 8; ++k)
                    row[size_t(x) * size_t(layout.bits / 8) + size_t(k)] = static_cast<unsigned char>(v >> (8 * k));
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// A picture of width x height: colour (x + 2y) mod colours of red, green,
// blue, white, black, yellow, cyan, magenta, with alpha 255, 128, 0, 64 in
// turn when withAlpha (else 255).
inline std::vector<unsigned char> TestPicture(int width, int height, int colours, bool withAlpha)
{
    static const unsigned char table[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 255},
                                              {0, 0, 0},     {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    static const unsigned char alphas[4] = {255, 128, 0, 64};
    std::vector<unsigned char> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // colours must be 1 to 8, the size of table. With 5, x = 3 and y = 2 give 7 % 5 = 2,
            // blue.
            int i = (x + 2 * y) % colours;
            unsigned char alpha = withAlpha ? alphas[(x + y) % 4] : 255;
            rgba.insert(rgba.end(), {table[i][0], table[i][1], table[i][2], alpha});
        }
    return rgba;
}
