#include "tools/icon.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <IL/il.h>

#include "common/printable.h"
#include "tools/images.h"

const int kIconSizes[4] = {256, 48, 32, 16};

namespace {

// The tile's corner radius and its grey rim, as fractions of the icon's
// side; the rim keeps the white tile apart from a white background.
constexpr double kCornerRadius = 0.18;
constexpr double kRimWidth = 0.012;
constexpr double kRimGrey = 0.72;
// How much of the tile's width the logo's marks span.
constexpr double kInkSpan = 0.84;
// Below this grey (of 255) a logo pixel is part of its marks.
constexpr int kInkGrey = 230;

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

// Signed distance from the rounded tile's edge (negative inside), for a
// point of the unit square.
double TileDistance(double u, double v)
{
    double qx = std::fabs(u - 0.5) - (0.5 - kCornerRadius);
    double qy = std::fabs(v - 0.5) - (0.5 - kCornerRadius);
    double out = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return out + std::min(std::max(qx, qy), 0.0) - kCornerRadius;
}

// Where the logo's marks are, and the scale that fits them to the tile.
struct LogoPlacement {
    double centreX = 0, centreY = 0;
    double pixelsPerUnit = 1;
};

LogoPlacement PlaceLogo(const RgbImage& logo)
{
    int x0 = logo.width, x1 = -1, y0 = logo.height, y1 = -1;
    for (int y = 0; y < logo.height; ++y)
        for (int x = 0; x < logo.width; ++x) {
            const uint8_t* p = &logo.pixels[(static_cast<size_t>(y) * logo.width + x) * 3];
            if ((p[0] + p[1] + p[2]) / 3 < kInkGrey) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    LogoPlacement place;
    if (x1 < 0) // no marks: the whole picture
        x0 = y0 = 0, x1 = logo.width - 1, y1 = logo.height - 1;
    place.centreX = (x0 + x1 + 1) / 2.0;
    place.centreY = (y0 + y1 + 1) / 2.0;
    place.pixelsPerUnit = std::max(x1 - x0 + 1, y1 - y0 + 1) / kInkSpan;
    return place;
}

// The icon's colour at a point of the unit square.
Rgba Sample(const RgbImage& logo, const LogoPlacement& place, double u, double v)
{
    Rgba c;
    double d = TileDistance(u, v);
    if (d > 0)
        return c;
    c.a = 1;
    if (d > -kRimWidth) {
        c.r = c.g = c.b = kRimGrey;
        return c;
    }
    int x = static_cast<int>(std::floor(place.centreX + (u - 0.5) * place.pixelsPerUnit));
    int y = static_cast<int>(std::floor(place.centreY + (v - 0.5) * place.pixelsPerUnit));
    if (x < 0 || y < 0 || x >= logo.width || y >= logo.height) {
        c.r = c.g = c.b = 1; // the logo's white paper goes on
        return c;
    }
    const uint8_t* p = &logo.pixels[(static_cast<size_t>(y) * logo.width + x) * 3];
    c.r = p[0] / 255.0;
    c.g = p[1] / 255.0;
    c.b = p[2] / 255.0;
    return c;
}

uint8_t Byte(double v)
{
    return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
}

void Put16(std::vector<uint8_t>* out, unsigned v)
{
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t v)
{
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

std::string DevilError(const std::string& what)
{
    char b[16];
    std::snprintf(b, sizeof b, "%04x", static_cast<unsigned>(ilGetError()));
    while (ilGetError() != IL_NO_ERROR) {
    }
    return what + ": DevIL error 0x" + b;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok)
        *error = Printable(path) + ": cannot write the file: " + std::strerror(errno);
    return ok;
}

} // namespace

RgbaImage MakeIconImage(int size)
{
    const RgbImage logo = MakeLogoImage();
    const LogoPlacement place = PlaceLogo(logo);
    // Each pixel averages a grid of samples (by coverage, so the tile's
    // edge and a small icon's marks stay smooth); smaller icons cover more
    // of the logo per pixel and take more samples.
    const int n = std::max(4, 1024 / std::max(size, 1));
    RgbaImage img;
    img.width = img.height = size;
    img.pixels.resize(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgba sum;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    Rgba s = Sample(logo, place, (x + (i + 0.5) / n) / size, (y + (j + 0.5) / n) / size);
                    sum.r += s.r * s.a;
                    sum.g += s.g * s.a;
                    sum.b += s.b * s.a;
                    sum.a += s.a;
                }
            uint8_t* p = &img.pixels[(static_cast<size_t>(y) * size + x) * 4];
            double a = sum.a > 0 ? sum.a : 1;
            p[0] = Byte(sum.r / a);
            p[1] = Byte(sum.g / a);
            p[2] = Byte(sum.b / a);
            p[3] = Byte(sum.a / (n * n));
        }
    return img;
}

bool EncodePng(const RgbaImage& image, std::vector<uint8_t>* png, std::string* error)
{
    ILuint id = 0;
    ilGenImages(1, &id);
    ilBindImage(id);
    std::vector<uint8_t> flipped = RowsBottomFirst(image.pixels, image.width, image.height, 4);
    bool ok = ilTexImage(image.width, image.height, 1, 4, IL_RGBA, IL_UNSIGNED_BYTE, flipped.data());
    ILuint written = 0;
    if (ok) {
        // A PNG is never larger than its raw pixels plus the filter bytes
        // and the chunks around them.
        png->assign(flipped.size() + static_cast<size_t>(image.height) + 4096, 0);
        written = ilSaveL(IL_PNG, png->data(), static_cast<ILuint>(png->size()));
        ok = written > 0;
    }
    if (!ok)
        *error = DevilError("PNG of the icon");
    ilDeleteImages(1, &id);
    png->resize(written);
    return ok;
}

std::vector<uint8_t> MakeIco(const std::vector<std::vector<uint8_t>>& pngs, const std::vector<int>& sizes)
{
    std::vector<uint8_t> ico;
    Put16(&ico, 0); // reserved
    Put16(&ico, 1); // an icon, not a cursor
    Put16(&ico, static_cast<unsigned>(pngs.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * pngs.size());
    for (size_t i = 0; i < pngs.size(); ++i) {
        // A side of 256 is written as 0.
        ico.push_back(static_cast<uint8_t>(sizes[i] & 0xff));
        ico.push_back(static_cast<uint8_t>(sizes[i] & 0xff));
        ico.push_back(0); // no palette
        ico.push_back(0); // reserved
        Put16(&ico, 1);   // colour planes
        Put16(&ico, 32);  // bits per pixel
        Put32(&ico, static_cast<uint32_t>(pngs[i].size()));
        Put32(&ico, offset);
        offset += static_cast<uint32_t>(pngs[i].size());
    }
    for (const std::vector<uint8_t>& png : pngs)
        ico.insert(ico.end(), png.begin(), png.end());
    return ico;
}

bool WriteIconFiles(const std::string& dir, std::string* error)
{
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        *error = Printable(dir) + ": cannot make the folder: " + std::strerror(errno);
        return false;
    }
    ilInit();
    std::vector<std::vector<uint8_t>> pngs;
    std::vector<int> sizes(std::begin(kIconSizes), std::end(kIconSizes));
    for (int size : sizes) {
        pngs.emplace_back();
        if (!EncodePng(MakeIconImage(size), &pngs.back(), error))
            return false;
    }
    return WriteFile(dir + "/vorlix.png", pngs.front(), error) &&
           WriteFile(dir + "/vorlix.ico", MakeIco(pngs, sizes), error);
}
