#pragma once

// What the benchmarks share: a clock, a window, and a
// steady music level.

#include "postfx/glow_pass.h"

class ShowSurface;

// Seconds on a monotonic clock.
double BenchNow();

// A visible 1920 x 1080 window opened as the show opens its own, its GL
// context current, swaps unsynchronised, GLEW and the image library ready;
// false when any step fails.
bool OpenBenchWindow(ShowSurface* surface, const char* title);

// A steady, moderately loud level for the layered scenes: the layers
// spread a little, the same in every frame and run.
float BenchLevel();

// What draw draws, inside the glow pass as the show wraps a scene: captured,
// then composited onto the window, each step in its own attribute push.
template <typename Draw>
void DrawGlowWrapped(RyGlowPass& glow, Draw draw)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glow.BeginCapture();
    draw();
    glow.EndCapture();
    glPopAttrib();
    glow.Composite();
    glPopAttrib();
}

// The bare glow pass: the window cleared white, a scene's own clear in the
// capture (a colour that does not saturate the glow), the composite. The
// floor every frame of the show pays.
void BareGlowFrame(RyGlowPass& glow);
