#pragma once

#include <set>
#include <string>

#include "scenes/layer_path.h"
#include "scenes/layer_shader.h"
#include "scenes/layer_stack.h"

// Draws the cloud and smoke stacks of scenes 00, 02, 03 and 05 through the
// path asked, as the glow pass draws its composite: the show owns one and
// hands it to those scenes when it constructs them, and the shell sets its
// path from the options before the show starts.
class RyLayerDrawer {
public:
    // Auto until set. A shader the GL lacks, or a stack it cannot draw,
    // falls back to the reference.
    void SetPath(LayerPath path) { requestedPath = path; }
    LayerPath RequestedPath() const { return requestedPath; }
    // What the request comes to on this GL, with the context current:
    // Shader where the GL has it, else Reference. Single stacks the shader
    // cannot draw still go to the reference (logged once a run for each
    // reason).
    LayerPath ActivePath();
    // The path the last Draw drew with: Reference or Shader.
    LayerPath LastPath() const { return lastPath; }

    // BeginLayers with the stack's texture, then its quads through the path.
    void Draw(const LayerStack& stack);

private:
    void SayFallback(const char* why);

    LayerPath requestedPath = LayerPath::Auto;
    LayerPath lastPath = LayerPath::Reference;
    std::set<std::string> saidFallbacks; // once a run for each reason
    LayerShader shader;
};
