#include "postfx/glow_pass.h"

#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/shader_program.h"
#include "common/texture_units.h"
#include "core/log.h"
#include "postfx/framebuffer.h"

namespace {

int ListIndex(GlowPath path)
{
    switch (path) {
    case GlowPath::Combiner:
        return 1;
    case GlowPath::Shader:
        return 2;
    default:
        return 0;
    }
}

// The viewport's corners in the order the reference quads give them.
const float kCorners[4][2] = {{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, 1.0f}};

// Each layer samples the capture at its own scale about the centre; the
// per-layer factors are written into the source so the compiler folds them.
std::string FragmentSource()
{
    std::string source = "#version 110\n"
                         "uniform sampler2D capture;\n"
                         "varying vec2 centred;\n"
                         "void main()\n"
                         "{\n"
                         "    vec4 sum = vec4(0.0);\n";
    for (int i = 0; i < kGlowLayerCount; ++i)
        source += "    sum += texture2D(capture, 0.5 + centred * " + GlslFloat(GlowLayerTexScale(i)) + ");\n";
    // Opaque, as the layers added onto the window's cleared black give it.
    source += "    gl_FragColor = vec4(sum.rgb * " + GlslFloat(kGlowLayerWeight) + ", 1.0);\n}\n";
    return source;
}

// Clears the window to the clear colour outside the viewport: the scissor
// clamps the far sides to the window, whatever its size.
void ClearAround(const GLint viewport[4])
{
    const GLint big = 1 << 15;
    const GLint x = viewport[0], y = viewport[1], w = viewport[2], h = viewport[3];
    const GLint sides[4][4] = {
        {0, 0, big, y},          // below
        {0, y + h, big, big},    // above
        {0, y, x, h},            // left
        {x + w, y, big, h},      // right
    };
    glPushAttrib(GL_SCISSOR_BIT);
    glEnable(GL_SCISSOR_TEST);
    for (const auto& side : sides) {
        if (side[2] <= 0 || side[3] <= 0)
            continue;
        glScissor(side[0], side[1], side[2], side[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glPopAttrib();
}

// The quad is given in clip coordinates, so no matrix applies.
const char* const kVertexSource = "#version 110\n"
                                  "varying vec2 centred;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    gl_Position = gl_Vertex;\n"
                                  "    centred = gl_Vertex.xy * 0.5;\n"
                                  "}\n";

// Each fragment of the minima target is one block of the capture: the
// smallest of red, green and blue over its texels, read at their centres
// (the capture filters to the nearest texel).
std::string MinimaSource(int captureWidth, int captureHeight)
{
    std::string source = "#version 110\n"
                         "uniform sampler2D capture;\n"
                         "void main()\n"
                         "{\n"
                         "    vec2 texel = vec2(" +
                         GlslFloat(1.0f / float(captureWidth)) + ", " + GlslFloat(1.0f / float(captureHeight)) +
                         ");\n"
                         "    vec2 base = (floor(gl_FragCoord.xy) * " +
                         GlslFloat(float(kGlowBlock)) +
                         " + 0.5) * texel;\n"
                         "    vec3 m = vec3(1.0);\n";
    for (int j = 0; j < kGlowBlock; ++j)
        for (int i = 0; i < kGlowBlock; ++i)
            source += "    m = min(m, texture2D(capture, base + vec2(" + GlslFloat(float(i)) + ", " +
                      GlslFloat(float(j)) + ") * texel).rgb);\n";
    source += "    float least = min(m.r, min(m.g, m.b));\n"
              "    gl_FragColor = vec4(least, least, least, 1.0);\n}\n";
    return source;
}

const char* const kMinimaVertexSource = "#version 110\n"
                                        "void main()\n"
                                        "{\n"
                                        "    gl_Position = gl_Vertex;\n"
                                        "}\n";

} // namespace

// The GL objects are made by Create, once the context exists. The saved
// values start at 0 so a pass that is not a zero-filled static global never
// hands GL an indeterminate draw buffer.
RyGlowPass::RyGlowPass()
    : savedDrawBuffer(0), savedViewport{0, 0, 0, 0}, captureTexture(0), framebuffer(nullptr),
      depthBuffer(nullptr), textureUnit(0), compositeList(0), requestedPath(GlowPath::Auto),
      activePath(GlowPath::Reference), combinerOp(0), combinerUnits(0), shaderProgram(0),
      pathLists{0, 0, 0}, whiteTiles(true), lastDrawnShare(1.0), minimaProgram(0), minimaTexture(0),
      minimaFramebuffer(nullptr)
{
}

// The capture texture, the shader and the display lists live until the
// context goes.
RyGlowPass::~RyGlowPass()
{
    if (framebuffer)
        delete framebuffer;
    if (depthBuffer)
        delete depthBuffer;
    if (minimaFramebuffer)
        delete minimaFramebuffer;
}

void RyGlowPass::Create()
{
    if (!GLEW_EXT_framebuffer_object)
        return;

    framebuffer = new FramebufferObject();
    depthBuffer = new Renderbuffer();

    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    textureUnit = GLenum(active);
    glActiveTextureARB(textureUnit);

    glEnable(GL_TEXTURE_2D);
    glGenTextures(1, &captureTexture);
    glBindTexture(GL_TEXTURE_2D, captureTexture);
    // One level with non-mipmap filters: complete without mipmap generation.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kCaptureWidth, kCaptureHeight, 0, GL_RGB, GL_FLOAT,
                 nullptr);

    framebuffer->Bind();
    framebuffer->AttachTexture(GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, captureTexture, 0, 0);
    depthBuffer->Set(GL_DEPTH_COMPONENT24, kCaptureWidth, kCaptureHeight);
    framebuffer->AttachRenderBuffer(GL_DEPTH_ATTACHMENT_EXT, depthBuffer->GetId());
    FramebufferObject::Disable();

    ProbeCombiner();
    BuildShader();
    BuildMinima();
    activePath = Resolve(requestedPath);
}

void RyGlowPass::BeginCapture()
{
    if (!GLEW_EXT_framebuffer_object)
        return;

    // Read while the window is still the target.
    glGetIntegerv(GL_DRAW_BUFFER, &savedDrawBuffer);
    framebuffer->Bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    glViewport(0, 0, kCaptureWidth, kCaptureHeight);
}

void RyGlowPass::EndCapture()
{
    // Without the extension BeginCapture redirected nothing, and the unbind's
    // entry point was never loaded.
    if (!GLEW_EXT_framebuffer_object)
        return;

    FramebufferObject::Disable();
    glDrawBuffer(GLenum(savedDrawBuffer));
}

void RyGlowPass::Composite()
{
    if (!GLEW_EXT_framebuffer_object)
        return;

    // The layers add up on black. The shader path writes its sum opaque
    // over the whole viewport, so there only the window around it (the bars
    // beside a picture of another shape) needs the black: a window-wide
    // pass saved. Its first composite only records, so that one clears all.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    if (compositeList != 0 && activePath == GlowPath::Shader) {
        glClear(GL_DEPTH_BUFFER_BIT);
        ClearAround(savedViewport);
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);

    // Aspect 1.0 scales both axes alike, so the 16:9 capture keeps its shape.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kGlowFieldOfView, 1.0, kGlowNear, kGlowFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    if (compositeList != 0) {
        if (activePath == GlowPath::Shader && whiteTiles && minimaProgram) {
            DrawShaderTiles();
        } else {
            glCallList(compositeList);
            lastDrawnShare = 1.0;
        }
        return;
    }

    // Compile only: the first composite draws nothing but the clear. Every
    // path this GL has is recorded now, so a later change of path draws at once.
    for (GlowPath path : {GlowPath::Reference, GlowPath::Combiner, GlowPath::Shader}) {
        if (!PathAvailable(path))
            continue;
        GLuint list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        RecordOverlayState();
        if (path == GlowPath::Reference)
            RecordReference();
        else if (path == GlowPath::Combiner)
            RecordCombiner();
        else
            RecordShader();
        glEndList();
        pathLists[ListIndex(path)] = list;
    }
    compositeList = pathLists[ListIndex(activePath)];
}

void RyGlowPass::SetPath(GlowPath path)
{
    requestedPath = path;
    if (!framebuffer)
        return; // Create resolves it once it knows the GL
    activePath = Resolve(path);
    compositeList = pathLists[ListIndex(activePath)];
}

bool RyGlowPass::PathAvailable(GlowPath path) const
{
    switch (path) {
    case GlowPath::Auto:
    case GlowPath::Reference:
        return true;
    case GlowPath::Combiner:
        return combinerOp != 0;
    case GlowPath::Shader:
        return shaderProgram != 0;
    }
    return false;
}

bool RyGlowPass::WritesWholeWindow() const
{
    return framebuffer && compositeList != 0 && activePath == GlowPath::Shader;
}

GlowPath RyGlowPass::Resolve(GlowPath wanted) const
{
    if (wanted == GlowPath::Auto || wanted == GlowPath::Shader) {
        if (PathAvailable(GlowPath::Shader))
            return GlowPath::Shader;
        wanted = GlowPath::Combiner;
    }
    if (wanted == GlowPath::Combiner && PathAvailable(GlowPath::Combiner))
        return GlowPath::Combiner;
    return GlowPath::Reference;
}

void RyGlowPass::ProbeCombiner()
{
    if (!GLEW_ARB_multitexture || !GLEW_ARB_texture_env_combine)
        return;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    if (units < 2)
        return;
    combinerUnits = std::min(int(units), kGlowLayerCount);
    if (GLEW_ATI_texture_env_combine3)
        combinerOp = GL_MODULATE_ADD_ATI;
    else if (GLEW_NV_texture_env_combine4)
        combinerOp = GL_COMBINE4_NV;
}

void RyGlowPass::BuildShader()
{
    if (!ShaderProgramsAvailable())
        return;
    std::string log;
    GLhandleARB program = BuildShaderProgram(kVertexSource, FragmentSource(), &log);
    if (!program) {
        LogProblem("Shader program \"glow composite\" not built: %s\n", log.c_str());
        return;
    }
    // The capture is sampled on the unit the composite binds it to.
    glUseProgramObjectARB(program);
    glUniform1iARB(glGetUniformLocationARB(program, "capture"), GLint(textureUnit - GL_TEXTURE0));
    glUseProgramObjectARB(0);
    shaderProgram = program;
}

void RyGlowPass::BuildMinima()
{
    if (!shaderProgram)
        return;
    std::string log;
    GLhandleARB program =
        BuildShaderProgram(kMinimaVertexSource, MinimaSource(kCaptureWidth, kCaptureHeight), &log);
    if (!program) {
        LogProblem("Shader program \"glow minima\" not built: %s\n", log.c_str());
        return;
    }
    glUseProgramObjectARB(program);
    glUniform1iARB(glGetUniformLocationARB(program, "capture"), GLint(textureUnit - GL_TEXTURE0));
    glUseProgramObjectARB(0);

    const int w = kCaptureWidth / kGlowBlock, h = kCaptureHeight / kGlowBlock;
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGenTextures(1, &minimaTexture);
    glBindTexture(GL_TEXTURE_2D, minimaTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    minimaFramebuffer = new FramebufferObject();
    minimaFramebuffer->AttachTexture(GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, minimaTexture, 0, 0);
    minimaMap.assign(size_t(w) * h, 0);
    minimaProgram = program;
}

void RyGlowPass::DrawShaderTiles()
{
    const int mapWidth = kCaptureWidth / kGlowBlock, mapHeight = kCaptureHeight / kGlowBlock;
    // The block minima, drawn into their own target and read back: the
    // read waits for the capture, which the composite needs done anyway.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_TEXTURE_BIT | GL_PIXEL_MODE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    minimaFramebuffer->Bind();
    glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    glViewport(0, 0, mapWidth, mapHeight);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    DisableTextureUnits();
    glActiveTextureARB(textureUnit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, captureTexture);
    glUseProgramObjectARB(minimaProgram);
    glBegin(GL_QUADS);
    for (const auto& corner : kCorners)
        glVertex2f(corner[0], corner[1]);
    glEnd();
    glUseProgramObjectARB(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, mapWidth, mapHeight, GL_RED, GL_UNSIGNED_BYTE, minimaMap.data());
    FramebufferObject::Disable();
    glPopClientAttrib();
    glPopAttrib();

    const GLint* v = savedViewport;
    drawRects = GlowDrawRects(minimaMap.data(), kCaptureWidth, kCaptureHeight, v[2], v[3], kGlowMaxDraws);
    const long drawn = GlowRectsArea(drawRects);
    lastDrawnShare = v[2] > 0 && v[3] > 0 ? double(drawn) / (double(v[2]) * v[3]) : 1.0;

    // Only the scissor is put back: the list leaves the overlay its state.
    // Saved by hand, not on the attribute stack: Mesa's pop restores only the
    // groups it saw change since the push, and a push and pop around the
    // list hide the list's changes from the frame's own pop, so the capture
    // binding and the layer weight as colour outlived the frame and the
    // next frame's models drew with them.
    GLint savedScissor[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, savedScissor);
    const GLboolean scissorWasOn = glIsEnabled(GL_SCISSOR_TEST);
    glEnable(GL_SCISSOR_TEST);
    if (drawn < long(v[2]) * v[3]) {
        glScissor(v[0], v[1], v[2], v[3]);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    }
    // The same list, the same quad: scissoring leaves each drawn pixel's
    // value as the whole-viewport draw gives it. With nothing to draw the
    // list still runs, under an empty scissor, for the state it leaves.
    if (drawRects.empty()) {
        glScissor(v[0], v[1], 0, 0);
        glCallList(compositeList);
    }
    for (const GlowRect& r : drawRects) {
        glScissor(v[0] + r.x, v[1] + r.y, r.w, r.h);
        glCallList(compositeList);
    }
    glScissor(savedScissor[0], savedScissor[1], savedScissor[2], savedScissor[3]);
    if (!scissorWasOn)
        glDisable(GL_SCISSOR_TEST);
}

// The state every path leaves for the overlay: additive blending, no depth
// test or lighting, the layer weight as the current colour and the capture
// bound on its own unit, the only one with texturing on.
void RyGlowPass::RecordOverlayState()
{
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glColor4f(kGlowLayerWeight, kGlowLayerWeight, kGlowLayerWeight, kGlowLayerWeight);
    DisableTextureUnits();
    glActiveTextureARB(textureUnit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, captureTexture);
}

// Each layer a little nearer overfills the viewport a little more, which
// smears the picture outward from the centre. The blend after each layer
// rounds the sum to 8 bits.
void RyGlowPass::RecordReference()
{
    glBegin(GL_QUADS);
    for (int i = 0; i < kLayerCount; ++i) {
        float z = GlowLayerDepth(i);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(1.0f, 1.0f, z);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(1.0f, -1.0f, z);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(-1.0f, -1.0f, z);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(-1.0f, 1.0f, z);
    }
    glEnd();
}

namespace {

// Unit u of a combiner pass, whose texture is bound and enabled: unit 0
// weighs its layer by the current colour, every further unit adds its own
// weighted layer to the one before, through combinerOp
// (GL_MODULATE_ADD_ATI or GL_COMBINE4_NV).
void SetCombinerUnit(int u, GLenum combinerOp)
{
    if (u == 0 || combinerOp == GL_MODULATE_ADD_ATI) {
        // Unit 0: texture x colour. Further units, MODULATE_ADD:
        // texture x colour + previous.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
        const GLenum op = u == 0 ? GLenum(GL_MODULATE) : GLenum(GL_MODULATE_ADD_ATI);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, op);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, op);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
        const GLenum weight = u == 0 ? GLenum(GL_SOURCE1_RGB_ARB) : GLenum(GL_SOURCE2_RGB_ARB);
        const GLenum weightAlpha = u == 0 ? GLenum(GL_SOURCE1_ALPHA_ARB) : GLenum(GL_SOURCE2_ALPHA_ARB);
        const GLenum weightOp = u == 0 ? GLenum(GL_OPERAND1_RGB_ARB) : GLenum(GL_OPERAND2_RGB_ARB);
        const GLenum weightOpAlpha = u == 0 ? GLenum(GL_OPERAND1_ALPHA_ARB) : GLenum(GL_OPERAND2_ALPHA_ARB);
        glTexEnvi(GL_TEXTURE_ENV, weight, GL_PRIMARY_COLOR_ARB);
        glTexEnvi(GL_TEXTURE_ENV, weightAlpha, GL_PRIMARY_COLOR_ARB);
        glTexEnvi(GL_TEXTURE_ENV, weightOp, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, weightOpAlpha, GL_SRC_ALPHA);
        if (u > 0) {
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, GL_PREVIOUS_ARB);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
        }
    } else {
        // COMBINE4 with ADD: texture x colour + previous x (1 - 0).
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_ADD);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_ADD);
        const GLenum sources[4] = {GL_TEXTURE, GL_PRIMARY_COLOR_ARB, GL_PREVIOUS_ARB, GL_ZERO};
        for (int a = 0; a < 4; ++a) {
            const bool inverse = a == 3;
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB + a, sources[a]);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB + a, sources[a]);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB + a,
                      inverse ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB + a,
                      inverse ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA);
        }
    }
}

// The pass's viewport quad, each of its count units reading layer first + u
// at that layer's scale.
void DrawCombinerPass(int first, int count)
{
    glBegin(GL_QUADS);
    for (const auto& corner : kCorners) {
        for (int u = 0; u < count; ++u) {
            const float scale = 0.5f * GlowLayerTexScale(first + u);
            glMultiTexCoord2fARB(GL_TEXTURE0 + u, 0.5f + corner[0] * scale, 0.5f + corner[1] * scale);
        }
        glVertex2f(corner[0], corner[1]);
    }
    glEnd();
}

} // namespace

// Passes of one viewport quad each: unit 0 weighs its layer by the current
// colour, every further unit adds its own weighted layer to the one before,
// and the passes add up in the window. Eight units give three passes.
void RyGlowPass::RecordCombiner()
{
    glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);

    for (int first = 0; first < kLayerCount; first += combinerUnits) {
        const int count = std::min(combinerUnits, kLayerCount - first);
        for (int u = 0; u < combinerUnits; ++u) {
            glActiveTextureARB(GL_TEXTURE0 + u);
            if (u >= count) {
                glDisable(GL_TEXTURE_2D);
                continue;
            }
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, captureTexture);
            SetCombinerUnit(u, combinerOp);
        }
        DrawCombinerPass(first, count);
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

// One viewport quad; the program sums the twenty layers.
void RyGlowPass::RecordShader()
{
    glUseProgramObjectARB(shaderProgram);
    // Written, not added: the sum is all the viewport shows (Composite left
    // it uncleared), then the overlay's additive blending again.
    glDisable(GL_BLEND);
    glBegin(GL_QUADS);
    for (const auto& corner : kCorners)
        glVertex2f(corner[0], corner[1]);
    glEnd();
    glEnable(GL_BLEND);
    glUseProgramObjectARB(0);
}
