#pragma once

#include <GL/glew.h>

#include <string>
#include <vector>

#include "postfx/glow_pass.h"

// The glow's picture worked out on the CPU, to hold every composite path
// against: the twenty layers summed exactly, each sampled at the nearest
// texel of the capture, then rounded once and saturated.

struct Rgba8 {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels; // rows bottom-up, 4 bytes a pixel

    const unsigned char* At(int x, int y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// A capture of one level everywhere.
Rgba8 UniformContent(int width, int height, unsigned char level);
// Test content for the capture, all levels at most 70 so that twenty layers
// at 0.18 (3.6 times) stay below saturation. Smooth: neighbouring texels
// differ by at most 3 levels. Blocks: 16 x 16 texel squares of unrelated
// levels, sharp at every edge.
Rgba8 SmoothContent(int width, int height);
Rgba8 BlockContent(int width, int height);

void UploadTexture(GLuint texture, const Rgba8& image);
Rgba8 ReadTexture(GLuint texture);
// The back buffer's pixels in the box.
Rgba8 ReadWindow(int x, int y, int width, int height);

// The glow of the capture on a viewport of the given size, as exact sums in
// levels (three a pixel: red, green, blue), saturated at 255.
std::vector<float> ExactGlow(const Rgba8& capture, int width, int height);

// How far a drawn picture is from the exact sum, per colour component.
struct GlowDifference {
    float largest = 0.0f;  // the difference of largest size, drawn minus exact, in levels
    long beyond = 0;       // components further than the tolerance
    long components = 0;   // components compared
    std::string worst;     // where the largest one is, for messages

    double ShareBeyond() const { return components ? double(beyond) / double(components) : 0.0; }
};
GlowDifference CompareGlow(const Rgba8& drawn, const std::vector<float>& exact, float tolerance);

// The largest step between neighbouring texels, across and up.
int LargestStep(const Rgba8& image);

// How far each path may be from the exact sum. The fast paths round once
// per pass (the shader once, the combiner three times): 2 levels. The
// reference rounds after each of its twenty blends, half a level each: 10.
float PathTolerance(GlowPath path);

// One pass for the whole test program, made and primed once (its first
// composite only records), so that a change of path or of white tiles
// takes effect on the very next composite. The context must be current.
RyGlowPass& PrimedGlowPass();

// Content straight into the capture, then one frame's composite onto the
// viewport as the controller brackets it; returns the viewport's pixels.
// The pass must have composited once before (the first only records).
Rgba8 CompositeContent(RyGlowPass& glow, const Rgba8& content, int x, int y, int width, int height);

// The level each path draws from a capture of 26 levels everywhere. Each
// layer adds 4.68 levels, 93.6 in all: the reference rounds each blend up,
// 5 at a time, to 100; the combiner rounds its passes of 8, 8 and 4 layers
// to 37, 74 and 93; the shader rounds once, to 94. So the picture tells
// which path drew it.
const unsigned char kFingerprintCapture = 26;
int FingerprintLevel(GlowPath drawn);
