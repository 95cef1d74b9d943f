#include "postfx/glow_layers.h"

#include <cmath>

float GlowLayerDepth(int layer)
{
    return float(layer) * 0.001f - 1.4f;
}

double GlowLayerExtent(int layer)
{
    // The projection's x and y scale is cot(fovy / 2); a point at depth z
    // lands at that scale over -z.
    const double half = kGlowFieldOfView * 0.5 * M_PI / 180.0;
    const double cotangent = std::cos(half) / std::sin(half);
    return cotangent / -double(GlowLayerDepth(layer));
}

float GlowLayerTexScale(int layer)
{
    return float(1.0 / GlowLayerExtent(layer));
}
