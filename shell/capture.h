#pragma once

#include <cstddef>
#include <cstdint>

// Frame capture: while F1 is held, every frame is written as an uncompressed
// 24-bit BMP "./capture/a%08d.bmp", numbered from 0 for each run, at the
// size of the window's framebuffer (1920 x 1080 fullscreen).

// Where the captures go, relative to the working directory; never created.
constexpr const char kCaptureFolder[] = "./capture";

constexpr int kCaptureWidth = 1920;
constexpr int kCaptureHeight = 1080;
constexpr size_t kCapturePixelBytes = size_t(kCaptureWidth) * kCaptureHeight * 3; // 6,220,800
constexpr size_t kBmpHeaderBytes = 54;
constexpr size_t kCaptureFileBytes = kCapturePixelBytes + kBmpHeaderBytes; // 6,220,854

// Number in the next capture's file name; advances on every attempt.
extern int captureCount;

// Starts a run's captures afresh, as a process starts them: numbered from
// 0, and a frame that cannot be saved said again.
void StartCaptures();

// Bytes in one BMP row: three per pixel, padded to a multiple of four. A
// readback at a pack alignment of 4 gives rows of this length.
size_t BmpRowBytes(int width);

// Fills the 14-byte file header and the 40-byte info header of a bottom-up
// 24-bit BMP of the given size.
void BuildBmpHeader(uint8_t header[kBmpHeaderBytes], int width, int height);

// The capture with the pixel source left open: readPixels fills a zeroed
// buffer of BmpRowBytes(width) * height bytes, bottom row first,
// blue-green-red. No GL needed.
void CaptureFrameWith(int width, int height, void (*readPixels)(unsigned char* buffer, int width, int height));

// Reads the back buffer (called after the swap) at the size of the
// window's framebuffer and writes the next file.
void CaptureFrame();
