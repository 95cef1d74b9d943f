#include "scenes/layer_stack.h"

#include <algorithm>
#include <cmath>

namespace {

struct Vec {
    double x, y, z;
};

Vec operator-(const Vec& a, const Vec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec Scaled(const Vec& a, double k)
{
    return {a.x * k, a.y * k, a.z * k};
}

double Dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec Cross(const Vec& a, const Vec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec Corner(const LayerQuad& quad, int k)
{
    return {quad.vertex[k][0], quad.vertex[k][1], quad.vertex[k][2]};
}

// row.xyz . p + row.w is 1 at origin + along and 0 at origin, for points of
// the quad's plane; across is the quad's other side.
void SideRow(const Vec& along, const Vec& dual, const Vec& origin, float row[4])
{
    Vec r = Scaled(dual, 1.0 / Dot(along, dual));
    row[0] = float(r.x);
    row[1] = float(r.y);
    row[2] = float(r.z);
    row[3] = float(-Dot(r, origin));
}

} // namespace

double ScreenFocal()
{
    return 1.0 / std::tan(kScreenFieldOfView * 0.5 * M_PI / 180.0);
}

int StackQuadCount(const LayerStack& stack)
{
    return 2 * stack.layers;
}

LayerQuad StackQuad(const LayerStack& stack, int q)
{
    static const float kT[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const LayerSet& set = stack.sets[q % 2];
    float fi = float(q / 2);
    float at = set.first - set.spacing * fi * stack.level;
    LayerQuad quad;
    for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 3; ++k)
            quad.vertex[c][k] = set.corners[c][k];
        quad.vertex[c][set.axis] = at + set.corners[c][set.axis];
        quad.s[c] = c < 2 ? set.scroll + 1.0f : set.scroll;
        quad.t[c] = kT[c];
    }
    return quad;
}

bool QuadRays(const LayerQuad& quad, LayerRays* rays)
{
    // Corner 4 is the origin: u runs towards corner 1, v towards corner 3.
    const Vec origin = Corner(quad, 3);
    const Vec a = Corner(quad, 0) - origin;
    const Vec b = Corner(quad, 2) - origin;
    const Vec opposite = Corner(quad, 1) - Corner(quad, 2);
    const double size = std::max(std::sqrt(Dot(a, a)), std::sqrt(Dot(b, b)));
    const Vec gap = opposite - a;
    if (!(size > 0.0) || std::sqrt(Dot(gap, gap)) > 1e-5 * size)
        return false;
    if (quad.s[0] != quad.s[1] || quad.s[2] != quad.s[3] || quad.t[0] != quad.t[3] || quad.t[1] != quad.t[2])
        return false;
    Vec n = Cross(a, b);
    double length = std::sqrt(Dot(n, n));
    if (!(length > 1e-12 * size * size))
        return false;
    n = Scaled(n, 1.0 / length);
    rays->plane[0] = float(n.x);
    rays->plane[1] = float(n.y);
    rays->plane[2] = float(n.z);
    rays->plane[3] = float(-Dot(n, origin));
    SideRow(a, Cross(b, n), origin, rays->uRow);
    SideRow(b, Cross(n, a), origin, rays->vRow);
    rays->texMap[0] = quad.s[3];
    rays->texMap[1] = float(double(quad.s[0]) - double(quad.s[3]));
    rays->texMap[2] = quad.t[3];
    rays->texMap[3] = float(double(quad.t[2]) - double(quad.t[3]));
    return true;
}

bool StackScreenRect(const LayerStack& stack, NdcRect* rect)
{
    const double focal = ScreenFocal();
    bool any = false;
    NdcRect r = {1e300, 1e300, -1e300, -1e300};
    auto add = [&](const Vec& p) {
        double x = focal * p.x / -p.z;
        double y = focal * p.y / -p.z;
        r.x0 = std::min(r.x0, x);
        r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x);
        r.y1 = std::max(r.y1, y);
        any = true;
    };
    for (int q = 0; q < StackQuadCount(stack); ++q) {
        LayerQuad quad = StackQuad(stack, q);
        // The outline clipped to the near plane: corners in front of it, and
        // where an edge crosses it.
        for (int c = 0; c < 4; ++c) {
            Vec p = Corner(quad, c);
            Vec next = Corner(quad, (c + 1) % 4);
            double dp = -p.z - kScreenNear;
            double dn = -next.z - kScreenNear;
            if (dp >= 0.0)
                add(p);
            if ((dp < 0.0) != (dn < 0.0)) {
                double k = dp / (dp - dn);
                add({p.x + (next.x - p.x) * k, p.y + (next.y - p.y) * k, -kScreenNear});
            }
        }
    }
    if (!any)
        return false;
    rect->x0 = std::max(r.x0, -1.0);
    rect->y0 = std::max(r.y0, -1.0);
    rect->x1 = std::min(r.x1, 1.0);
    rect->y1 = std::min(r.y1, 1.0);
    return rect->x0 < rect->x1 && rect->y0 < rect->y1;
}

namespace {

// Along the columns of each band's edges: the level of detail changes
// smoothly across a plane, and the margin of one level covers what lies
// between the samples.
const int kBandColumns = 9;
const double kMagnifiedRate = 0.5; // texels per pixel: a level of detail of -1

struct PlaneSamples {
    int met = 0;    // rays that meet the plane in front of the eye and the far plane
    int missed = 0; // rays that do not
    double largestRate = 0.0;
};

// Texels per pixel where the ray through (x, y) meets the quad's plane, or
// false where it meets it behind the eye or past the far plane.
bool TexelRate(const LayerRays& rays, const TexelGrid& grid, double focal, double x, double y, double* rate)
{
    const Vec n = {rays.plane[0], rays.plane[1], rays.plane[2]};
    const Vec ray = {x / focal, y / focal, -1.0};
    const double facing = Dot(n, ray);
    if (facing == 0.0)
        return false;
    const double depth = -double(rays.plane[3]) / facing;
    if (!(depth > 0.0) || depth > kScreenFarLayers)
        return false;
    // On the plane u = -w (uRow . ray) / (n . ray) + uRow.w; its derivatives
    // along the screen's axes, in pixels.
    const double toPixelX = 2.0 / (grid.viewportWidth * focal);
    const double toPixelY = 2.0 / (grid.viewportHeight * focal);
    const double w = rays.plane[3];
    auto step = [&](const float row[4], int axis, double toPixel) {
        const Vec r = {row[0], row[1], row[2]};
        const double along = Dot(r, ray);
        const double dAlong = (axis == 0 ? r.x : r.y);
        const double dFacing = (axis == 0 ? n.x : n.y);
        return -w * (dAlong * facing - along * dFacing) / (facing * facing) * toPixel;
    };
    const double sScale = grid.textureWidth * double(rays.texMap[1]);
    const double tScale = grid.textureHeight * double(rays.texMap[3]);
    const double alongX = std::hypot(sScale * step(rays.uRow, 0, toPixelX), tScale * step(rays.vRow, 0, toPixelX));
    const double alongY = std::hypot(sScale * step(rays.uRow, 1, toPixelY), tScale * step(rays.vRow, 1, toPixelY));
    *rate = std::max(alongX, alongY);
    return true;
}

} // namespace

int StackBands(const LayerRays* rays, int quads, const NdcRect& rect, const TexelGrid& grid,
               StackBand bands[kStackBands])
{
    const double focal = ScreenFocal();
    const double scale = std::exp2(grid.lodBias);
    auto edge = [&](int k) { return k == kStackBands ? rect.y1 : rect.y0 + (rect.y1 - rect.y0) * k / kStackBands; };
    int count = 0;
    for (int b = 0; b < kStackBands; ++b) {
        bool magnified = true;
        for (int q = 0; magnified && q < quads; ++q) {
            // The band's corners are among the samples: where no ray meets a
            // plane at them, none meets it inside the band, since the rays
            // that do fill a half of the screen.
            PlaneSamples samples;
            for (int row = b; row <= b + 1; ++row) {
                for (int c = 0; c < kBandColumns; ++c) {
                    double x = rect.x0 + (rect.x1 - rect.x0) * c / (kBandColumns - 1);
                    double rate = 0.0;
                    if (TexelRate(rays[q], grid, focal, x, edge(row), &rate)) {
                        ++samples.met;
                        samples.largestRate = std::max(samples.largestRate, rate);
                    } else {
                        ++samples.missed;
                    }
                }
            }
            magnified = samples.met == 0 || (samples.missed == 0 && samples.largestRate * scale <= kMagnifiedRate);
        }
        if (count > 0 && bands[count - 1].magnified == magnified) {
            bands[count - 1].y1 = edge(b + 1);
        } else {
            bands[count] = {edge(b), edge(b + 1), magnified};
            ++count;
        }
    }
    return count;
}
