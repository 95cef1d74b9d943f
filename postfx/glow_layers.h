#pragma once

// Where the glow's layers fall. Layer i is a quad with corners at x, y = +-1
// at depth GlowLayerDepth(i), seen through a perspective of kGlowFieldOfView
// degrees at aspect 1 with an identity model-view. Every composite, however
// it draws, shows the capture where these quads put it.

const int kGlowLayerCount = 20;
// Each layer adds this share of the captured colour (and alpha).
const float kGlowLayerWeight = 0.18f;
const double kGlowFieldOfView = 70.0;
// The near plane is the single-precision 0.01 widened to double.
const double kGlowNear = double(0.01f);
const double kGlowFar = 4000.0;

// Depth of layer i (0 is the farthest), in single precision as the quads
// give it: -1.4 for layer 0 up to -1.381 for layer 19.
float GlowLayerDepth(int layer);

// Half-size of layer i in the viewport's normalised coordinates: above 1,
// since every layer overfills the viewport (about 1.020 to 1.034).
double GlowLayerExtent(int layer);

// The capture point that layer i shows at a viewport point, both measured
// from the centre in units of the whole width or height (-0.5 to 0.5 across):
// capture = GlowLayerTexScale(i) x viewport, so that the capture's texture
// coordinate is 0.5 + GlowLayerTexScale(i) x viewport.
float GlowLayerTexScale(int layer);
