#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/image_size.h"

// BMPs whose info header is the V4 (108 bytes) or V5 (124 bytes) one, as
// ImageMagick and GIMP write them. The image decoder takes only the 40-byte
// header (and reads these as OS/2 ones, 128 x 0), so their pixels are read
// here. Needs no GL.

// Sizes of the V4 and V5 info headers.
extern const uint32_t kBmpV4HeaderBytes;
extern const uint32_t kBmpV5HeaderBytes;

struct BmpPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<unsigned char> bgra;  // blue, green, red, alpha; bottom row first
    std::string problem;              // why it was not decoded; empty when it was
};

// Decodes the file: uncompressed 1, 4, 8, 16, 24 or 32 bits a pixel,
// or bit fields of 16 or 32 bits (with the alpha mask the header gives).
// Run-length, JPEG and PNG compression are refused with the reason.
BmpPicture DecodeBmpV4OrV5(const ImageBytes& file);
