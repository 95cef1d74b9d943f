#include "scenes/layer_shader.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "assets/texture.h"
#include "common/shader_program.h"
#include "core/log.h"

namespace {

static_assert(sizeof(GLhandleARB) == sizeof(unsigned), "a program handle is kept as an unsigned");

const int kMaxQuads = LayerShader::kMaxQuads;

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

// What the reference's fixed-function drawing does that the pass does not.
bool FixedFunctionDiffers(const RyDevILTexture& texture)
{
    if (texture.sphereMap || (!texture.decal && texture.blend))
        return true;
    return glIsEnabled(GL_FOG) || glIsEnabled(GL_LIGHTING);
}

bool IsMipmapFilter(GLint filter)
{
    return filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_LINEAR_MIPMAP_NEAREST ||
           filter == GL_NEAREST_MIPMAP_LINEAR || filter == GL_LINEAR_MIPMAP_LINEAR;
}

// The bound texture's filters and what its level of detail depends on.
struct Sampling {
    GLint minFilter = GL_NEAREST_MIPMAP_LINEAR;
    GLint magFilter = GL_LINEAR;
    bool mipmapped = false; // a mipmap minification filter the bands may avoid
    TexelGrid grid = {};
    GLint viewport[4] = {0, 0, 0, 0};
};

Sampling ReadSampling()
{
    Sampling sampling;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &sampling.minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &sampling.magFilter);
    GLint baseLevel = 0;
    GLfloat minLod = 0.0f, textureBias = 0.0f, unitBias = 0.0f;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &baseLevel);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, &minLod);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, &textureBias);
    glGetTexEnvfv(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, &unitBias);
    const GLint* viewport = sampling.viewport;
    glGetIntegerv(GL_VIEWPORT, sampling.viewport);
    TexelGrid& grid = sampling.grid;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, baseLevel, GL_TEXTURE_WIDTH, &grid.textureWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, baseLevel, GL_TEXTURE_HEIGHT, &grid.textureHeight);
    grid.viewportWidth = viewport[2];
    grid.viewportHeight = viewport[3];
    grid.lodBias = double(textureBias) + double(unitBias);
    // A positive lower clamp on the level of detail would minify even
    // magnified texels.
    sampling.mipmapped = IsMipmapFilter(sampling.minFilter) && minLod <= 0.0f && grid.textureWidth > 0 &&
                         grid.textureHeight > 0 && grid.viewportWidth > 0 && grid.viewportHeight > 0;
    return sampling;
}

// The stack's rectangle, a little wider, so that no pixel centre on the
// outline is left to the rectangle's own edge rule; outside the quads the
// pass multiplies by 1.
void DrawRect(const NdcRect& rect)
{
    const double margin = 1e-3;
    glBegin(GL_QUADS);
    glVertex2d(rect.x1 + margin, rect.y1 + margin);
    glVertex2d(rect.x1 + margin, rect.y0 - margin);
    glVertex2d(rect.x0 - margin, rect.y0 - margin);
    glVertex2d(rect.x0 - margin, rect.y1 + margin);
    glEnd();
}

// The window row whose pixel centres start at normalised device y. A band's
// rows, and the neighbours the renderer takes their level of detail from,
// reach about a pixel past what its samples saw: the margin on the level of
// detail covers that.
GLint BandRow(double y, const GLint viewport[4])
{
    return viewport[1] + GLint(std::lround((y + 1.0) * 0.5 * viewport[3]));
}

} // namespace

LayerShader::Program* LayerShader::ProgramFor(int count)
{
    if (count < 1 || count > kMaxQuads)
        return nullptr;
    Program& program = programs[count];
    if (!program.tried) {
        program.tried = true;
        if (ShaderProgramsAvailable()) {
            std::string log;
            program.handle = BuildShaderProgram(VertexSource(count).c_str(), FragmentSource(count), &log);
            if (!program.handle)
                LogProblem("Shader program \"layers of %d quads\" not built: %s\n", count, log.c_str());
        }
        if (program.handle) {
            program.texture = glGetUniformLocationARB(program.handle, "layerTexture");
            program.quads = glGetUniformLocationARB(program.handle, "quads");
        }
    }
    return program.handle ? &program : nullptr;
}

bool LayerShader::Available()
{
    return ProgramFor(10) != nullptr;
}

bool LayerShader::Draw(const LayerStack& stack, const char** why)
{
    const char* ignored = nullptr;
    if (!why)
        why = &ignored;
    const int quadCount = StackQuadCount(stack);
    Program* program = ProgramFor(quadCount);
    if (!program) {
        *why = quadCount > kMaxQuads ? "a stack of more quads than the pass takes" : "no program for the stack";
        return false;
    }
    if (FixedFunctionDiffers(*stack.texture)) {
        *why = "fog, lighting, a sphere map or a texture environment the pass does not follow";
        return false;
    }
    LayerRays rays[kMaxQuads];
    float rows[4 * kMaxQuads][4];
    for (int q = 0; q < quadCount; ++q) {
        if (!QuadRays(StackQuad(stack, q), &rays[q])) {
            *why = "a quad that is no parallelogram";
            return false;
        }
        for (int k = 0; k < 4; ++k) {
            rows[4 * q][k] = rays[q].plane[k];
            rows[4 * q + 1][k] = rays[q].uRow[k];
            rows[4 * q + 2][k] = rays[q].vRow[k];
            rows[4 * q + 3][k] = rays[q].texMap[k];
        }
    }
    NdcRect rect;
    if (!StackScreenRect(stack, &rect))
        return true; // nothing shows: the frame stays as it is
    Sampling sampling = ReadSampling();
    StackBand bands[kStackBands];
    int count = 1;
    bands[0] = {rect.y0, rect.y1, false};
    if (sampling.mipmapped)
        count = StackBands(rays, quadCount, rect, sampling.grid, bands);

    glUseProgramObjectARB(program->handle);
    glUniform1iARB(program->texture, GLint(stack.texture->unit - GL_TEXTURE0));
    glUniform4fvARB(program->quads, 4 * quadCount, &rows[0][0]);
    // Where every texel is magnified the minification filter is never used,
    // so setting it to the magnification filter draws the same picture
    // without the level of detail the software renderer works out per pixel
    // for a mipmap filter; a third of the stack's time on this renderer.
    // Every band draws the same rectangle, cut to its rows by the scissor:
    // a rectangle of the band's own would interpolate the rays from other
    // corners, a rounding apart.
    GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
    GLint saved[4];
    glGetIntegerv(GL_SCISSOR_BOX, saved);
    glEnable(GL_SCISSOR_TEST);
    const GLint* viewport = sampling.viewport;
    for (int b = 0; b < count; ++b) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        bands[b].magnified ? sampling.magFilter : sampling.minFilter);
        GLint row0 = b == 0 ? viewport[1] : BandRow(bands[b].y0, viewport);
        GLint row1 = b == count - 1 ? viewport[1] + viewport[3] : BandRow(bands[b].y1, viewport);
        GLint x0 = viewport[0], x1 = viewport[0] + viewport[2];
        if (scissored) {
            x0 = std::max(x0, saved[0]);
            x1 = std::min(x1, saved[0] + saved[2]);
            row0 = std::max(row0, saved[1]);
            row1 = std::min(row1, saved[1] + saved[3]);
        }
        if (x1 <= x0 || row1 <= row0)
            continue;
        glScissor(x0, row0, x1 - x0, row1 - row0);
        DrawRect(rect);
    }
    glScissor(saved[0], saved[1], saved[2], saved[3]);
    if (!scissored)
        glDisable(GL_SCISSOR_TEST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, sampling.minFilter);
    glUseProgramObjectARB(0);
    return true;
}
