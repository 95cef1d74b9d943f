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

std::string QuadRow(int q, int k)
{
    return "quads[" + std::to_string(4 * q + k) + "]";
}

std::string Declarations(int count)
{
    std::string text = "#version 110\n"
                       "uniform vec4 quads[" +
                       std::to_string(4 * count) + "];\n";
    for (int q = 0; q < count; ++q)
        text += "varying vec3 toward" + std::to_string(q) + ";\n";
    return text;
}

// The rectangle is given in normalised device coordinates, so no matrix
// applies. Per quad (LayerRays) the ray's products with its plane's normal
// and with its u and v rows vary linearly across the screen, so they are
// interpolated: the fragments only divide by the first.
std::string VertexSource(int count)
{
    std::string source = Declarations(count) +
                         "void main()\n"
                         "{\n"
                         "    gl_Position = gl_Vertex;\n"
                         "    vec3 ray = vec3(gl_Vertex.xy * " +
                         GlslFloat(float(1.0 / ScreenFocal())) + ", -1.0);\n";
    for (int q = 0; q < count; ++q)
        source += "    toward" + std::to_string(q) + " = vec3(dot(" + QuadRow(q, 0) + ".xyz, ray), dot(" +
                  QuadRow(q, 1) + ".xyz, ray), dot(" + QuadRow(q, 2) + ".xyz, ray));\n";
    return source + "}\n";
}

// The ray has z -1, so its length to the plane is the eye depth that the
// near and far planes clip. Outside a quad the factor is exactly 1; inside
// it is the decal environment's white x (1 - alpha) + texel x alpha.
std::string FragmentSource(int count)
{
    std::string source = Declarations(count) +
                         "uniform sampler2D layerTexture;\n"
                         "void main()\n"
                         "{\n"
                         "    vec3 product = vec3(1.0);\n"
                         "    float depth;\n"
                         "    vec2 uv;\n"
                         "    vec4 texel;\n"
                         "    float inside;\n";
    const std::string nearText = GlslFloat(float(kScreenNear));
    const std::string farText = GlslFloat(float(kScreenFarLayers));
    for (int q = 0; q < count; ++q) {
        const std::string toward = "toward" + std::to_string(q);
        source += "    depth = -" + QuadRow(q, 0) + ".w / " + toward + ".x;\n"
                  "    uv = depth * " + toward + ".yz + vec2(" + QuadRow(q, 1) + ".w, " + QuadRow(q, 2) + ".w);\n"
                  "    texel = texture2D(layerTexture, " + QuadRow(q, 3) + ".xz + uv * " + QuadRow(q, 3) + ".yw);\n"
                  "    inside = step(" + nearText + ", depth) * step(depth, " + farText +
                  ") * step(0.0, min(min(uv.x, uv.y), min(1.0 - uv.x, 1.0 - uv.y)));\n"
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
            program.handle = BuildShaderProgram(VertexSource(count).c_str(), FragmentSource(count));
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
