#pragma once

#include "scenes/layer_stack.h"

// The stacks in one GLSL 1.10 pass: over the stack's screen rectangle each
// pixel's view ray meets every quad's plane, and the texels it finds there
// are multiplied into the frame at once, with the reference's blend and
// texture environment. The reference rounds the frame to 8 bits after each
// layer; this pass rounds once.
//
// The programs are built on first use, one per quad count, in the context
// current then, and kept for the object's life (the show's is never
// destroyed while its context lives).
class LayerShader {
public:
    // Quads a program is built for; larger stacks take the reference.
    static const int kMaxQuads = 16;

    // Whether this GL can draw the stacks so.
    bool Available();

    // Draws the stack's quads (BeginLayers has set the state and bound its
    // texture); false, having drawn nothing, where the pass cannot give the
    // reference's picture: no GLSL, fog or lighting on, a texture
    // environment other than decal, or quads it cannot follow; then why
    // (when given) says which.
    bool Draw(const LayerStack& stack, const char** why = nullptr);

private:
    struct Program {
        bool tried = false;
        unsigned handle = 0; // GLhandleARB
        int texture = -1;
        int quads = -1;
    };
    Program* ProgramFor(int count);

    Program programs[kMaxQuads + 1];
};
