#include "postfx/glow_pass.h"

// Placeholder until the offscreen pass lands: scenes draw straight to the window.
RyGlowPass::RyGlowPass() {}
void RyGlowPass::Create() {}
void RyGlowPass::BeginCapture() {}
void RyGlowPass::EndCapture() {}
void RyGlowPass::Composite() {}
