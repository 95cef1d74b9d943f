#include "scenes/layer_shader.h"

#include <GL/glew.h>

#include <cmath>
#include <string>

#include "assets/texture.h"
#include "common/shader_program.h"

namespace {

// Quads a program is built for; larger stacks take the reference.
const int kMaxQuads = 16;

struct Program {
    bool tried = false;
    GLhandleARB handle = 0;
    GLint texture = -1;
    GLint quads = -1;
};
Program programs[kMaxQuads + 1];

// The rectangle is given in normalised device coordinates, so no matrix
// applies; the ray through each point of it is interpolated exactly.
std::string VertexSource()
{
    return "#version 110\n"
           "varying vec3 ray;\n"
           "void main()\n"
           "{\n"
           "    gl_Position = gl_Vertex;\n"
           "    ray = vec3(gl_Vertex.xy * " +
           GlslFloat(float(1.0 / ScreenFocal())) +
           ", -1.0);\n"
           "}\n";
}

// Per quad four rows (LayerRays): plane, u, v, texture map. The ray has z
// -1, so the distance along it is the eye depth that the near and far planes
// clip. Outside a quad the factor is exactly 1; inside it is the decal
// environment's white x (1 - alpha) + texel x alpha.
std::string FragmentSource(int count)
{
    std::string source = "#version 110\n"
                         "uniform sampler2D layerTexture;\n"
                         "uniform vec4 quads[" +
                         std::to_string(4 * count) +
                         "];\n"
                         "varying vec3 ray;\n"
                         "void main()\n"
                         "{\n"
                         "    vec3 product = vec3(1.0);\n"
                         "    float depth;\n"
                         "    vec3 p;\n"
                         "    vec2 uv;\n"
                         "    vec4 texel;\n"
                         "    float inside;\n";
    const std::string nearText = GlslFloat(float(kScreenNear));
    const std::string farText = GlslFloat(float(kScreenFarLayers));
    for (int q = 0; q < count; ++q) {
        auto row = [&](int k) { return "quads[" + std::to_string(4 * q + k) + "]"; };
        source += "    depth = -" + row(0) + ".w / dot(" + row(0) + ".xyz, ray);\n"
                  "    p = ray * depth;\n"
                  "    uv = vec2(dot(" + row(1) + ".xyz, p) + " + row(1) + ".w, dot(" + row(2) +
                  ".xyz, p) + " + row(2) + ".w);\n"
                  "    texel = texture2D(layerTexture, " + row(3) + ".xz + uv * " + row(3) + ".yw);\n"
                  "    inside = step(" + nearText + ", depth) * step(depth, " + farText +
                  ") * step(0.0, uv.x) * step(uv.x, 1.0) * step(0.0, uv.y) * step(uv.y, 1.0);\n"
                  "    product *= mix(vec3(1.0), texel.rgb, texel.a * inside);\n";
    }
    source += "    gl_FragColor = vec4(product, 1.0);\n}\n";
    return source;
}

Program* ProgramFor(int count)
{
    if (count < 1 || count > kMaxQuads)
        return nullptr;
    Program& program = programs[count];
    if (!program.tried) {
        program.tried = true;
        if (ShaderProgramsAvailable())
            program.handle = BuildShaderProgram(VertexSource().c_str(), FragmentSource(count));
        if (program.handle) {
            program.texture = glGetUniformLocationARB(program.handle, "layerTexture");
            program.quads = glGetUniformLocationARB(program.handle, "quads");
        }
    }
    return program.handle ? &program : nullptr;
}

// What the reference's fixed-function drawing does that the pass does not.
bool FixedFunctionDiffers(const RyDevILTexture& texture)
{
    if (texture.sphereMap || (!texture.decal && texture.blend))
        return true;
    return glIsEnabled(GL_FOG) || glIsEnabled(GL_LIGHTING);
}

} // namespace

bool LayerShaderAvailable()
{
    return ProgramFor(10) != nullptr;
}

bool DrawStackWithShader(const LayerStack& stack)
{
    const int count = StackQuadCount(stack);
    Program* program = ProgramFor(count);
    if (!program || FixedFunctionDiffers(*stack.texture))
        return false;
    float rows[4 * kMaxQuads][4];
    for (int q = 0; q < count; ++q) {
        LayerRays rays;
        if (!QuadRays(StackQuad(stack, q), &rays))
            return false;
        for (int k = 0; k < 4; ++k) {
            rows[4 * q][k] = rays.plane[k];
            rows[4 * q + 1][k] = rays.uRow[k];
            rows[4 * q + 2][k] = rays.vRow[k];
            rows[4 * q + 3][k] = rays.texMap[k];
        }
    }
    NdcRect rect;
    if (!StackScreenRect(stack, &rect))
        return true; // nothing shows: the frame stays as it is
    // A little wider, so that no pixel centre on the outline is left to the
    // rectangle's own edge rule; outside the quads the pass multiplies by 1.
    const double margin = 1e-3;
    glUseProgramObjectARB(program->handle);
    glUniform1iARB(program->texture, GLint(stack.texture->unit - GL_TEXTURE0));
    glUniform4fvARB(program->quads, 4 * count, &rows[0][0]);
    glBegin(GL_QUADS);
    glVertex2d(rect.x1 + margin, rect.y1 + margin);
    glVertex2d(rect.x1 + margin, rect.y0 - margin);
    glVertex2d(rect.x0 - margin, rect.y0 - margin);
    glVertex2d(rect.x0 - margin, rect.y1 + margin);
    glEnd();
    glUseProgramObjectARB(0);
    return true;
}
