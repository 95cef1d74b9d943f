#pragma once

#include "scenes/layer_stack.h"

// The stacks in one GLSL 1.10 pass: over the stack's screen rectangle each
// pixel's view ray meets every quad's plane, and the texels it finds there
// are multiplied into the frame at once, with the reference's blend and
// texture environment. The reference rounds the frame to 8 bits after each
// layer; this pass rounds once.

// Whether this GL can draw the stacks so.
bool LayerShaderAvailable();

// Draws the stack's quads (BeginLayers has set the state and bound its
// texture); false, having drawn nothing, where the pass cannot give the
// reference's picture: no GLSL, fog or lighting on, a texture environment
// other than decal, or quads it cannot follow; then why (when given) says
// which.
bool DrawStackWithShader(const LayerStack& stack, const char** why = nullptr);
