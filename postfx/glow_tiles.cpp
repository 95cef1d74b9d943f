#include "postfx/glow_tiles.h"

#include <algorithm>
#include <cmath>

#include "postfx/glow_layers.h"

namespace {

struct Span {
    int first, last; // blocks, inclusive
};

// The blocks along one axis that the pixels first..last (inclusive) of a
// viewport of viewSize can sample through any layer, with a texel of
// margin each side for the rasteriser's interpolation. Nearest filtering
// with clamping takes the edge texel for a coordinate outside the capture.
Span ReachedBlocks(int first, int last, int viewSize, int captureSize)
{
    int lo = captureSize, hi = -1;
    for (int i = 0; i < kGlowLayerCount; ++i) {
        const double scale = GlowLayerTexScale(i);
        for (int p : {first, last}) {
            const double u = 0.5 + scale * ((p + 0.5) / viewSize - 0.5);
            const int texel = int(std::floor(u * captureSize));
            lo = std::min(lo, texel - 1);
            hi = std::max(hi, texel + 1);
        }
    }
    lo = std::max(0, std::min(lo, captureSize - 1));
    hi = std::max(0, std::min(hi, captureSize - 1));
    return Span{lo / kGlowBlock, hi / kGlowBlock};
}

struct Run {
    int band, first, last; // tiles, inclusive
};

} // namespace

std::vector<GlowRect> GlowDrawRects(const unsigned char* minMap, int captureWidth, int captureHeight, int viewWidth,
                                    int viewHeight, int maxDraws)
{
    const int mapWidth = captureWidth / kGlowBlock, mapHeight = captureHeight / kGlowBlock;
    const int tilesX = (viewWidth + kGlowTile - 1) / kGlowTile;
    const int tilesY = (viewHeight + kGlowTile - 1) / kGlowTile;
    // Dark blocks counted over every rectangle from the map's corner, so
    // that any rectangle's count is four lookups.
    std::vector<int> dark(size_t(mapWidth + 1) * (mapHeight + 1), 0);
    auto at = [&](int x, int y) -> int& { return dark[size_t(y) * (mapWidth + 1) + x]; };
    for (int y = 0; y < mapHeight; ++y)
        for (int x = 0; x < mapWidth; ++x)
            at(x + 1, y + 1) = at(x, y + 1) + at(x + 1, y) - at(x, y) +
                               (minMap[size_t(y) * mapWidth + x] < kGlowWhiteLevel ? 1 : 0);
    std::vector<Span> columns(tilesX), rows(tilesY);
    for (int t = 0; t < tilesX; ++t)
        columns[t] = ReachedBlocks(t * kGlowTile, std::min(viewWidth, (t + 1) * kGlowTile) - 1, viewWidth,
                                   captureWidth);
    for (int t = 0; t < tilesY; ++t)
        rows[t] = ReachedBlocks(t * kGlowTile, std::min(viewHeight, (t + 1) * kGlowTile) - 1, viewHeight,
                                captureHeight);
    auto white = [&](int tx, int ty) {
        const Span& c = columns[tx];
        const Span& r = rows[ty];
        const int n = at(c.last + 1, r.last + 1) - at(c.first, r.last + 1) - at(c.last + 1, r.first) +
                      at(c.first, r.first);
        return n == 0;
    };

    // Runs of tiles to draw along each band.
    std::vector<Run> runs;
    for (int ty = 0; ty < tilesY; ++ty) {
        for (int tx = 0; tx < tilesX; ++tx) {
            if (white(tx, ty))
                continue;
            if (!runs.empty() && runs.back().band == ty && runs.back().last == tx - 1)
                runs.back().last = tx;
            else
                runs.push_back(Run{ty, tx, tx});
        }
    }
    // Too many: close the narrowest gaps within a band first (the white
    // tiles drawn over come out white all the same).
    const int limit = std::max(maxDraws, tilesY);
    if (int(runs.size()) > limit) {
        std::vector<int> gaps; // the gap's width in tiles, for each run followed by one in its band
        for (size_t k = 0; k + 1 < runs.size(); ++k)
            if (runs[k + 1].band == runs[k].band)
                gaps.push_back(runs[k + 1].first - runs[k].last - 1);
        std::sort(gaps.begin(), gaps.end());
        const size_t excess = runs.size() - size_t(limit);
        // Every gap narrower than the widest one closed, and as many of that width as still needed.
        const int widest = gaps[excess - 1];
        size_t widestToClose = size_t(std::count(gaps.begin(), gaps.begin() + long(excess), widest));
        std::vector<Run> merged;
        for (const Run& run : runs) {
            if (!merged.empty() && merged.back().band == run.band) {
                const int gap = run.first - merged.back().last - 1;
                if (gap < widest || (gap == widest && widestToClose > 0)) {
                    if (gap == widest)
                        --widestToClose;
                    merged.back().last = run.last;
                    continue;
                }
            }
            merged.push_back(run);
        }
        runs.swap(merged);
    }
    // A run the band below had too grows upward into one rectangle.
    std::vector<GlowRect> rects;
    std::vector<size_t> open; // rectangles that end at the current band's bottom
    int band = -1;
    std::vector<size_t> nowOpen;
    for (const Run& run : runs) {
        if (run.band != band) {
            open = run.band == band + 1 ? nowOpen : std::vector<size_t>();
            nowOpen.clear();
            band = run.band;
        }
        const int x = run.first * kGlowTile;
        const int w = std::min(viewWidth, (run.last + 1) * kGlowTile) - x;
        const int y = run.band * kGlowTile;
        const int h = std::min(viewHeight, y + kGlowTile) - y;
        size_t grown = rects.size();
        for (size_t k : open)
            if (rects[k].x == x && rects[k].w == w)
                grown = k;
        if (grown < rects.size()) {
            rects[grown].h += h;
        } else {
            rects.push_back(GlowRect{x, y, w, h});
        }
        nowOpen.push_back(grown);
    }
    return rects;
}

long GlowRectsArea(const std::vector<GlowRect>& rects)
{
    long area = 0;
    for (const GlowRect& r : rects)
        area += long(r.w) * r.h;
    return area;
}
