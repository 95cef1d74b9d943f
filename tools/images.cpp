#include "tools/images.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <IL/il.h>

#include "common/printable.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

double Lattice(int x, int y, int period, uint32_t seed)
{
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return (Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) & 0xffff) / 65535.0;
}

double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise that repeats every period lattice cells.
double Noise(double x, double y, int period, uint32_t seed)
{
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    double fx = Smooth(x - xi), fy = Smooth(y - yi);
    double a = Lattice(xi, yi, period, seed), b = Lattice(xi + 1, yi, period, seed);
    double c = Lattice(xi, yi + 1, period, seed), d = Lattice(xi + 1, yi + 1, period, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Fractal sum over octaves; u, v in [0, 1) tile seamlessly.
double Fbm(double u, double v, int basePeriod, int octaves, uint32_t seed, bool turbulent)
{
    double sum = 0, amp = 1, norm = 0;
    int period = basePeriod;
    for (int o = 0; o < octaves; ++o) {
        double n = Noise(u * period, v * period, period, seed + o * 101);
        if (turbulent)
            n = 1.0 - std::fabs(2.0 * n - 1.0);
        sum += amp * n;
        norm += amp;
        amp *= 0.5;
        period *= 2;
    }
    return sum / norm;
}

uint8_t Byte(double v)
{
    return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
}

RgbImage Blank(int w, int h)
{
    RgbImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<size_t>(w) * h * 3, 255);
    return img;
}

void Put(RgbImage& img, int x, int y, double r, double g, double b)
{
    uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 3];
    p[0] = Byte(r);
    p[1] = Byte(g);
    p[2] = Byte(b);
}

// The layers map the image once from edge to edge across their quads, whose
// top and bottom (or near and far) edges would otherwise show as hard lines
// on the white picture: fade the rows near both edges to white, where a
// multiplied layer leaves the picture as it is.
double EdgeFade(int y, int height)
{
    double v = (y + 0.5) / height;
    double edge = std::min(v, 1.0 - v) / 0.3;
    return Smooth(std::clamp(edge, 0.0, 1.0));
}

} // namespace

RgbImage MakeCloudImage()
{
    RgbImage img = Blank(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            double n = Fbm(x / 256.0, y / 256.0, 4, 5, 17, false);
            // Mostly white: only the denser parts darken what they cover.
            double d = std::clamp((n - 0.45) * 2.2, 0.0, 1.0);
            double v = 1.0 - 0.55 * Smooth(d) * EdgeFade(y, 256);
            Put(img, x, y, v, v, std::min(1.0, v + 0.03));
        }
    return img;
}

RgbImage MakeSmokeImage(int variant)
{
    RgbImage img = Blank(256, 256);
    uint32_t seed = variant == 0 ? 41 : 73;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            double u = x / 256.0, v = y / 256.0;
            // Domain warp gives the streaky look of smoke.
            double w = Fbm(u, v, 3, 3, seed + 7, false);
            double n = Fbm(std::fmod(u + 0.25 * w + 1.0, 1.0), v, 4, 4, seed, true);
            double d = std::clamp((n - 0.5) * 2.5, 0.0, 1.0);
            double val = 1.0 - (variant == 0 ? 0.4 : 0.35) * d * d * EdgeFade(y, 256);
            Put(img, x, y, val, val, val);
        }
    return img;
}

RgbImage MakeChromeImage(bool dark)
{
    RgbImage img = Blank(256, 256);
    double k = dark ? 0.45 : 1.0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            double nx = (x + 0.5) / 128.0 - 1.0, ny = 1.0 - (y + 0.5) / 128.0;
            double r2 = nx * nx + ny * ny;
            double r, g, b;
            if (ny > 0.02) { // sky: pale at the horizon, deeper blue above
                double t = std::min(1.0, ny);
                r = 0.85 - 0.45 * t;
                g = 0.9 - 0.35 * t;
                b = 1.0 - 0.15 * t;
            } else if (ny > -0.02) { // bright horizon line
                r = g = b = 1.0;
            } else { // dark ground with a warm tint
                double t = std::min(1.0, -ny);
                r = 0.25 - 0.2 * t;
                g = 0.2 - 0.17 * t;
                b = 0.15 - 0.13 * t;
            }
            if (r2 > 1.0) // outside the sphere map's circle
                r = g = b = 0.1;
            Put(img, x, y, r * k, g * k, b * k);
        }
    return img;
}

RgbImage MakeLogoImage()
{
    RgbImage img = Blank(512, 256);
    // An emblem symmetric about the horizontal middle, so it reads the
    // same whichever way up the loader hands it over. Scene 00 inks its
    // words over the bottom sixth of the picture (its top sixth when turned
    // over), so the emblem keeps to rows 44 to 212 and leaves those white.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double ink = 0.0;
            double dx = px - 128, dy = py - 128;
            double r = std::sqrt(dx * dx + dy * dy);
            // Ring, disc and three bars, edges softened by one pixel.
            ink = std::max(ink, std::clamp(12.5 - std::fabs(r - 72), 0.0, 1.0));
            ink = std::max(ink, std::clamp(36.5 - r, 0.0, 1.0));
            for (int i = 0; i < 3; ++i) {
                double cx = 270 + i * 78;
                double halfH = 84 - i * 18;
                double edge = std::min(22.5 - std::fabs(px - cx), halfH + 0.5 - std::fabs(py - 128));
                ink = std::max(ink, std::clamp(edge, 0.0, 1.0));
            }
            double v = 1.0 - 0.92 * std::clamp(ink, 0.0, 1.0);
            Put(img, x, y, v, v - 0.02 * (1.0 - v), v - 0.04 * (1.0 - v)); // the paper stays pure white
        }
    return img;
}

RgbImage MakeStoneImage()
{
    RgbImage img = Blank(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            double n = Fbm(x / 128.0, y / 128.0, 8, 4, 5, false);
            double fleck = (Hash(x, y, 99) & 0xff) / 255.0;
            double v = 0.06 + 0.16 * n + (fleck > 0.93 ? 0.12 : 0.0);
            Put(img, x, y, v * 1.05, v, v * 0.92);
        }
    return img;
}

RgbImage MakeInkImage()
{
    RgbImage img = Blank(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            double v = 0.03 + 0.04 * Fbm(x / 64.0, y / 64.0, 4, 3, 11, false);
            Put(img, x, y, v, v, v * 1.1);
        }
    return img;
}

RgbImage MakeGridImage()
{
    RgbImage img = Blank(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            bool line = (x % 32) < 5 || (y % 32) < 5;
            double v = line ? 1.0 : 0.0;
            Put(img, x, y, v, v, v);
        }
    return img;
}

RgbImage MakeStripeImage()
{
    RgbImage img = Blank(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            double s = std::sin((x + y) * 2.0 * kPi / 32.0);
            double v = s > 0.2 ? 0.08 : 0.3;
            Put(img, x, y, v, v * 0.95, v * 1.1);
        }
    return img;
}

std::vector<uint8_t> RowsBottomFirst(const std::vector<uint8_t>& pixels, int width, int height, int bytesPerPixel)
{
    std::vector<uint8_t> flipped(pixels.size());
    size_t row = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    for (int y = 0; y < height; ++y)
        std::copy_n(&pixels[static_cast<size_t>(height - 1 - y) * row], row, &flipped[static_cast<size_t>(y) * row]);
    return flipped;
}

bool SaveImage(const RgbImage& image, const std::string& path, std::string* error)
{
    ILuint id = 0;
    ilGenImages(1, &id);
    ilBindImage(id);
    std::vector<uint8_t> flipped = RowsBottomFirst(image.pixels, image.width, image.height, 3);
    bool ok = ilTexImage(image.width, image.height, 1, 3, IL_RGB, IL_UNSIGNED_BYTE, flipped.data());
    if (ok) {
        ilEnable(IL_FILE_OVERWRITE);
        ilSetInteger(IL_JPG_QUALITY, 92);
        std::remove(path.c_str());
        ok = ilSaveImage(path.c_str());
    }
    ILenum err = ilGetError();
    ilDeleteImages(1, &id);
    if (!ok) {
        *error = Printable(path) + ": DevIL could not save the image (error 0x" + [&] {
            char b[16];
            std::snprintf(b, sizeof b, "%04x", static_cast<unsigned>(err));
            return std::string(b);
        }() + ")";
        return false;
    }
    while (ilGetError() != IL_NO_ERROR) {
    }
    return true;
}
