#pragma once

#include <cstddef>
#include <cstdint>

// Frame capture: while F1 is held, every frame is written as an uncompressed
// 24-bit BMP "./capture/a%08d.bmp", numbered from 0 for each run.

constexpr int kCaptureWidth = 1920;
constexpr int kCaptureHeight = 1080;
constexpr size_t kCapturePixelBytes = size_t(kCaptureWidth) * kCaptureHeight * 3; // 6,220,800
constexpr size_t kBmpHeaderBytes = 54;
constexpr size_t kCaptureFileBytes = kCapturePixelBytes + kBmpHeaderBytes; // 6,220,854

// Number in the next capture's file name; advances on every attempt.
extern int captureCount;

// Fills the 14-byte file header and the 40-byte info header of a bottom-up
// 24-bit BMP of the given size.
void BuildBmpHeader(uint8_t header[kBmpHeaderBytes], int width, int height);

// The capture with the pixel source left open: readPixels fills a buffer of
// kCapturePixelBytes, bottom row first, blue-green-red. No GL needed.
void CaptureFrameWith(void (*readPixels)(unsigned char* buffer));

// Reads the back buffer (called after the swap) and writes the next file.
void CaptureFrame();
