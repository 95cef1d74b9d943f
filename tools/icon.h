#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An 8-bit RGBA picture, rows top to bottom, alpha not premultiplied.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4
};

// The program's icon at size x size pixels: the show's logo on a white
// rounded tile, transparent outside the tile.
RgbaImage MakeIconImage(int size);

// The sizes the .ico holds, largest first; the first is the PNG's size.
extern const int kIconSizes[4];

// PNG bytes of an image through DevIL (ilInit must have run).
bool EncodePng(const RgbaImage& image, std::vector<uint8_t>* png, std::string* error);

// A Windows icon file holding the given PNG images, each with its size.
std::vector<uint8_t> MakeIco(const std::vector<std::vector<uint8_t>>& pngs, const std::vector<int>& sizes);

// Writes dir/vorlix.png (the largest size) and dir/vorlix.ico (every
// size), making dir if missing.
bool WriteIconFiles(const std::string& dir, std::string* error);
