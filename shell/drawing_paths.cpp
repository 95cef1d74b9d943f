#include "shell/drawing_paths.h"

#include "assets/model_draw_path.h"
#include "postfx/glow_pass.h"
#include "scenes/layer_drawer.h"
#include "timeline/demo.h"

namespace {

// "shader", or "reference (shader asked; this GL lacks it)" where the
// request could not be met. Auto asks for nothing in particular.
std::string PathText(const char* drawn, const char* asked, bool askedAuto)
{
    std::string text = drawn;
    if (!askedAuto && text != asked)
        text += std::string(" (") + asked + " asked; this GL lacks it)";
    return text;
}

} // namespace

std::string DrawingPathsText(const RyGlowPass& glow, RyLayerDrawer& layers, const RyDemo& demo)
{
    GlowPath glowAsked = glow.RequestedPath();
    LayerPath layersAsked = layers.RequestedPath();
    return "glow " +
           PathText(GlowPathName(glow.ActivePath()), GlowPathName(glowAsked), glowAsked == GlowPath::Auto) +
           ", layers " +
           PathText(LayerPathName(layers.ActivePath()), LayerPathName(layersAsked), layersAsked == LayerPath::Auto) +
           ", models " + ModelPathName(demo.ModelsPath());
}
