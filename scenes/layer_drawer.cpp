#include "scenes/layer_drawer.h"

#include <GL/glew.h>

#include "core/log.h"
#include "scenes/scene_common.h"

LayerPath RyLayerDrawer::ActivePath()
{
    return requestedPath != LayerPath::Reference && shader.Available() ? LayerPath::Shader : LayerPath::Reference;
}

// A stack the shader cannot draw as the reference does goes to the
// reference; said once a run for each reason. A GL without the shader at
// all is said where the paths are chosen.
void RyLayerDrawer::SayFallback(const char* why)
{
    if (!shader.Available() || !saidFallbacks.insert(why).second)
        return;
    Log("Layer path: %s asked, a stack drawn with reference: %s\n", LayerPathName(requestedPath), why);
}

void RyLayerDrawer::Draw(const LayerStack& stack)
{
    BeginLayers(*stack.texture);
    lastPath = LayerPath::Shader;
    const char* why = nullptr;
    if (requestedPath != LayerPath::Reference) {
        if (shader.Draw(stack, &why))
            return;
        SayFallback(why);
    }
    lastPath = LayerPath::Reference;
    glBegin(GL_QUADS);
    for (int q = 0; q < StackQuadCount(stack); ++q) {
        LayerQuad quad = StackQuad(stack, q);
        for (int c = 0; c < 4; ++c) {
            glTexCoord2f(quad.s[c], quad.t[c]);
            glVertex3fv(quad.vertex[c]);
        }
    }
    glEnd();
}
