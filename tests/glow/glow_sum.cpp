/*
 * Supplies the glow tests with test pictures, texture and window transfers, the expected result
 * worked out on the CPU, and the comparison of the two. CompositeContent puts a picture in the
 * pass's capture texture, composites it and reads the viewport back; ExactGlow works out from a
 * capture what should have appeared, and CompareGlow measures the difference. Pictures are tightly
 * packed rows of four bytes per pixel, in GL's order with the bottom row first. The transfers and
 * the pass need a current GL context, and the transfers leave their texture binding and pixel
 * store settings changed.
 */
#include "glow_sum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

Rgba8 UniformContent(int width, int height, unsigned char level)
{
    Rgba8 image;
    image.width = width;
    image.height = height;
    // The level fills alpha as well as the colours.
    image.pixels.assign(size_t(width) * height * 4, level);
    return image;
}

// No component exceeds 70, so twenty layers at 0.18 reach at most 252 and the sum never saturates,
// which would hide errors. Both sizes must be at least 2, because the blue ramp divides by each
// size less one.
Rgba8 SmoothContent(int width, int height)
{
    Rgba8 image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * height * 4);
    const double tau = 2.0 * M_PI;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &image.pixels[(size_t(y) * width + x) * 4];
            // Waves across both axes, so that a layer drawn a few texels off
            // in either direction shows.
            p[0] = (unsigned char)std::lround(35.0 + 34.0 * std::sin(tau * (x / 173.0 + y / 311.0)));
            p[1] = (unsigned char)std::lround(35.0 + 34.0 * std::cos(tau * (x / 97.0 - y / 127.0)));
            p[2] = (unsigned char)std::lround(70.0 * x / (width - 1) * y / (height - 1));
            p[3] = 255;
        }
    }
    return image;
}

Rgba8 BlockContent(int width, int height)
{
    Rgba8 image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division gives the 16 pixels of a block the same hash, so colour jumps only
            // at block borders. The hash depends on position alone, so each run gets the same
            // picture.
            uint32_t h = uint32_t(x / 16) * 73856093u ^ uint32_t(y / 16) * 19349663u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            unsigned char* p = &image.pixels[(size_t(y) * width + x) * 4];
            // The remainder keeps levels within 0 to 70, below saturation as in SmoothContent.
            p[0] = (unsigned char)(h % 71);
            p[1] = (unsigned char)((h >> 8) % 71);
            p[2] = (unsigned char)((h >> 16) % 71);
            p[3] = 255;
        }
    }
    return image;
}

// Replaces texels in storage the texture must already have, at least as large as the image.
void UploadTexture(GLuint texture, const Rgba8& image)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.pixels.data());
}

Rgba8 ReadTexture(GLuint texture)
{
    Rgba8 image;
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    image.width = w;
    image.height = h;
    image.pixels.resize(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    return image;
}

Rgba8 ReadWindow(int x, int y, int width, int height)
{
    Rgba8 image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * height * 4);
    // The composite is read from the back buffer, so this has to come before a buffer swap.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    return image;
}

namespace {

// For each viewport column (or row), the capture texel that each layer
// shows there. Layer i is a quad of half-size 1 at depth 0.001 i - 1.4
// under a 70 degree perspective of aspect 1: it covers cot(35 degrees) /
// (1.4 - 0.001 i) of the viewport's half-size, stretched evenly over the
// capture, and sampled at the pixel's centre.
std::vector<int> LayerTexels(int viewportSize, int captureSize, int layers)
{
    const double cotangent = 1.0 / std::tan(35.0 * M_PI / 180.0);
    std::vector<int> texels(size_t(viewportSize) * layers);
    for (int i = 0; i < layers; ++i) {
        // Layer 0 extends to about 1.020 and layer 19 to about 1.034 of the viewport's half-size,
        // so the capture's rim falls outside the view. With 1920 pixels and 1920 texels, pixel 0
        // shows texel 19 in layer 0 and texel 32 in layer 19.
        const double extent = cotangent / (1.4 - 0.001 * i);
        for (int p = 0; p < viewportSize; ++p) {
            const double centred = (p + 0.5) / viewportSize - 0.5;
            const double s = 0.5 + centred / extent;
            const int t = int(std::floor(s * captureSize));
            // The layers of one pixel lie side by side, so ExactGlow can step through them with
            // one pointer.
            texels[size_t(p) * layers + i] = std::clamp(t, 0, captureSize - 1);
        }
    }
    return texels;
}

} // namespace

// Column and row choices are independent, so each axis is worked out once and combined per pixel.
// The result holds three floats per pixel, without alpha, and stays unrounded so that CompareGlow
// sees each path's own rounding.
std::vector<float> ExactGlow(const Rgba8& capture, int width, int height)
{
    const int layers = 20;
    const double weight = 0.18;
    const std::vector<int> columns = LayerTexels(width, capture.width, layers);
    const std::vector<int> rows = LayerTexels(height, capture.height, layers);
    std::vector<float> sums(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const int* row = &rows[size_t(y) * layers];
        for (int x = 0; x < width; ++x) {
            const int* column = &columns[size_t(x) * layers];
            double r = 0.0, g = 0.0, b = 0.0;
            for (int i = 0; i < layers; ++i) {
                const unsigned char* p = capture.At(column[i], row[i]);
                r += p[0];
                g += p[1];
                b += p[2];
            }
            float* out = &sums[(size_t(y) * width + x) * 3];
            out[0] = float(std::min(255.0, weight * r));
            out[1] = float(std::min(255.0, weight * g));
            out[2] = float(std::min(255.0, weight * b));
        }
    }
    return sums;
}

GlowDifference CompareGlow(const Rgba8& drawn, const std::vector<float>& exact, float tolerance)
{
    GlowDifference d;
    for (int y = 0; y < drawn.height; ++y) {
        for (int x = 0; x < drawn.width; ++x) {
            const unsigned char* p = drawn.At(x, y);
            const float* e = &exact[(size_t(y) * drawn.width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                // Positive means drawn too bright; the sign is kept in the largest difference.
                const float diff = float(p[c]) - e[c];
                ++d.components;
                if (std::fabs(diff) > tolerance)
                    ++d.beyond;
                if (std::fabs(diff) > std::fabs(d.largest)) {
                    d.largest = diff;
                    d.worst = "at " + std::to_string(x) + "," + std::to_string(y) + " component " +
                              std::to_string(c) + ": drawn " + std::to_string(int(p[c])) + ", exact " +
                              std::to_string(e[c]);
                }
            }
        }
    }
    return d;
}

int LargestStep(const Rgba8& image)
{
    int largest = 0;
    for (int y = 0; y + 1 < image.height; ++y)
        for (int x = 0; x + 1 < image.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int here = image.At(x, y)[c];
                largest = std::max(largest, std::abs(here - image.At(x + 1, y)[c]));
                largest = std::max(largest, std::abs(here - image.At(x, y + 1)[c]));
            }
    return largest;
}

// In levels of 0 to 255. Ten is what twenty layers add up to when each is off by half a level.
float PathTolerance(GlowPath path)
{
    return path == GlowPath::Reference ? 10.0f : 2.0f;
}

// One pass is shared by all callers and never deleted. The first call needs a current context, and
// its extra composite runs between a push and a pop so that the attributes it changes are
// restored.
RyGlowPass& PrimedGlowPass()
{
    static RyGlowPass* glow = nullptr;
    if (!glow) {
        glow = new RyGlowPass();
        glow->Create();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glow->Composite();
        glPopAttrib();
    }
    return *glow;
}

Rgba8 CompositeContent(RyGlowPass& glow, const Rgba8& content, int x, int y, int width, int height)
{
    UploadTexture(glow.CaptureTexture(), content);
    glViewport(x, y, width, height);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // The inner push is undone before Composite, which therefore starts from the viewport set
    // above whatever the capture changed; the outer one undoes Composite's own changes.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glow.BeginCapture();
    glow.EndCapture();
    glPopAttrib();
    glow.Composite();
    glPopAttrib();
    return ReadWindow(x, y, width, height);
}

// The levels differ by path, so one pixel of a uniform picture tells which path drew it. Pass the
// resolved path: Auto would get the shader's level.
int FingerprintLevel(GlowPath drawn)
{
    switch (drawn) {
    case GlowPath::Reference:
        return 100;
    case GlowPath::Combiner:
        return 93;
    default:
        return 94;
    }
}
