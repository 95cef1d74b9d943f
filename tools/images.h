#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An 8-bit RGB picture, rows top to bottom.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 3
};

// The show's pictures. All are deterministic.
RgbImage MakeCloudImage();      // soft tileable clouds, light on white
RgbImage MakeSmokeImage(int variant); // tileable wisps; 0 and 1 differ
RgbImage MakeChromeImage(bool dark);  // sphere-map environment: sky, horizon, ground
RgbImage MakeLogoImage();       // dark marks on white, for multiplying
RgbImage MakeInkImage();        // near-black lacquer for diffuse maps
RgbImage MakeStoneImage();      // dark granite for diffuse maps
RgbImage MakeGridImage();       // white lines on black, for opacity maps
RgbImage MakeStripeImage();     // dark diagonal bands for diffuse maps

// The rows of a picture kept top to bottom, bottom row first. DevIL keeps
// its origin at the bottom-left: pixels handed over this way come out of
// its files top to bottom as drawn.
std::vector<uint8_t> RowsBottomFirst(const std::vector<uint8_t>& pixels, int width, int height, int bytesPerPixel);

// Saves through DevIL; the format follows the extension (.png, .jpg).
// ilInit must have run. Returns false with error on failure.
bool SaveImage(const RgbImage& image, const std::string& path, std::string* error);
