#pragma once

#include <string>

class RyDemo;
class RyGlowPass;
class RyLayerDrawer;

// The drawing paths this run uses, as the log and the export's first line
// give them: "glow shader, layers shader, models auto". A path asked for
// that this GL lacks is named with what is drawn instead:
// "glow combiner (shader asked; this GL lacks it)". Known once the show
// has loaded (the glow pass has probed the GL).
std::string DrawingPathsText(const RyGlowPass& glow, RyLayerDrawer& layers, const RyDemo& demo);
