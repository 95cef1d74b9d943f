#include <GL/glew.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/texture_units.h"
#include "postfx/framebuffer.h"
#include "postfx/glow_pass.h"
#include "support/test_support.h"

namespace {

struct Rgb {
    float r, g, b;
};

Rgb ReadPixel(int x, int y)
{
    unsigned char p[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

// A quad in normalised device coordinates, drawn with identity matrices.
void FillNdc(float x0, float y0, float x1, float y1, Rgb c, float z = 0.0f)
{
    glColor3f(c.r, c.g, c.b);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glEnd();
}

// Puts the state back to GL's defaults that matter here, since all tests
// share one context and Create leaves texturing on.
void ResetState()
{
    FramebufferObject::Disable();
    glDrawBuffer(GL_BACK);
    DisableTextureUnits();
    glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glViewport(0, 0, 1920, 1080);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

class GlowPassTest : public ::testing::Test {
protected:
    // The context stays open until the process ends: Mesa loses a few bytes
    // of every display list when a context is destroyed, which the leak
    // checker of the sanitizer build would report as ours.
    static void SetUpTestSuite() { ASSERT_TRUE(OpenTestContext(1920, 1080)); }
    void SetUp() override { ResetState(); }

    // One scene render as the controller brackets it; draw runs inside the
    // capture with the capture's own viewport.
    template <typename Draw>
    void Capture(RyGlowPass& glow, Draw draw)
    {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glow.BeginCapture();
        // The capture texture stays bound from Create; never sample what we draw into.
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDisable(GL_LIGHTING);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        draw();
        glow.EndCapture();
        glPopAttrib();
    }

    void CaptureClear(RyGlowPass& glow, Rgb c)
    {
        Capture(glow, [c] {
            glClearColor(c.r, c.g, c.b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        });
    }

    // A composite that only builds the list, so later ones draw.
    void Prime(RyGlowPass& glow)
    {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glow.Composite();
        glPopAttrib();
    }
};

// The composite's behaviour, for each of its drawing paths.
class GlowCompositeTest : public GlowPassTest, public ::testing::WithParamInterface<GlowPath> {
protected:
    void Create(RyGlowPass& glow)
    {
        glow.SetPath(GetParam());
        glow.Create();
        ASSERT_EQ(glow.ActivePath(), GetParam()) << "this GL lacks the path";
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, GlowCompositeTest,
                         ::testing::Values(GlowPath::Reference, GlowPath::Combiner, GlowPath::Shader),
                         [](const ::testing::TestParamInfo<GlowPath>& info) {
                             return std::string(GlowPathName(info.param));
                         });

TEST_F(GlowPassTest, CreateBuildsACompleteCaptureTarget)
{
    RyGlowPass glow;
    EXPECT_EQ(glow.Framebuffer(), nullptr);
    EXPECT_EQ(glow.CompositeList(), 0u);
    glow.Create();
    ASSERT_NE(glow.Framebuffer(), nullptr);
    ASSERT_NE(glow.DepthBuffer(), nullptr);
    EXPECT_EQ(glow.TextureUnit(), GLenum(GL_TEXTURE0));
    EXPECT_EQ(glow.CompositeList(), 0u);

    // Texturing is left on with the capture bound; the window stays the target.
    GLint bound = -1, fbo = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fbo);
    EXPECT_EQ(GLuint(bound), glow.CaptureTexture());
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(fbo, 0);

    GLint w = 0, h = 0, format = 0, minF = 0, magF = 0, wrapS = 0, wrapT = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minF);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magF);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    EXPECT_EQ(format, GL_RGBA8);
    EXPECT_EQ(minF, GL_NEAREST);
    EXPECT_EQ(magF, GL_NEAREST);
    EXPECT_EQ(wrapS, GL_CLAMP);
    EXPECT_EQ(wrapT, GL_CLAMP);

    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, glow.DepthBuffer()->GetId());
    GLint rw = 0, rh = 0, rdepth = 0;
    glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_WIDTH_EXT, &rw);
    glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_HEIGHT_EXT, &rh);
    glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_DEPTH_SIZE_EXT, &rdepth);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    EXPECT_EQ(rw, 1920);
    EXPECT_EQ(rh, 1080);
    EXPECT_GE(rdepth, 24);

    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, glow.Framebuffer()->GetId());
    GLint colourName = 0, depthName = 0, stencilType = -1;
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &colourName);
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &depthName);
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT, &stencilType);
    EXPECT_EQ(GLuint(colourName), glow.CaptureTexture());
    EXPECT_EQ(GLuint(depthName), glow.DepthBuffer()->GetId());
    EXPECT_EQ(stencilType, GL_NONE);
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    FramebufferObject::Disable();
}

TEST_F(GlowPassTest, CaptureRedirectsDrawingAndEndCaptureReturnsToTheWindow)
{
    RyGlowPass glow;
    glow.Create();
    ResetState();
    glViewport(10, 20, 300, 200);

    glow.BeginCapture();
    GLint fbo = 0, drawBuffer = 0, vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fbo);
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(GLuint(fbo), glow.Framebuffer()->GetId());
    EXPECT_EQ(drawBuffer, GL_COLOR_ATTACHMENT0_EXT);
    EXPECT_EQ(vp[0], 0);
    EXPECT_EQ(vp[1], 0);
    EXPECT_EQ(vp[2], 1920);
    EXPECT_EQ(vp[3], 1080);

    glow.EndCapture();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fbo);
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(fbo, 0);
    EXPECT_EQ(drawBuffer, GL_BACK);
    // The controller's attribute pop and the composite put the viewport back.
    EXPECT_EQ(vp[2], 1920);
    EXPECT_EQ(vp[3], 1080);
}

TEST_P(GlowCompositeTest, FirstCompositeOnlyClearsToBlackAndChangesLittleState)
{
    RyGlowPass glow;
    Create(glow);
    ResetState();
    CaptureClear(glow, {1.0f, 1.0f, 1.0f});

    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(0.5f, 0.25f, 0.75f, 1.0f);
    glActiveTextureARB(GL_TEXTURE1);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glow.Composite();

    EXPECT_NE(glow.CompositeList(), 0u);
    EXPECT_TRUE(glIsList(glow.CompositeList()));
    const int points[][2] = {{960, 540}, {2, 2}, {1917, 1077}, {100, 900}};
    for (const auto& p : points) {
        Rgb c = ReadPixel(p[0], p[1]);
        EXPECT_EQ(c.r + c.g + c.b, 0.0f) << "at " << p[0] << "," << p[1];
    }
    // Nothing of the list ran: colour, blending and the active unit are as before.
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.5f);
    EXPECT_FLOAT_EQ(colour[1], 0.25f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE1);
    glPopAttrib();
}

TEST_P(GlowCompositeTest, LaterCompositesAddTwentyLayersOfTheCurrentCapture)
{
    struct Case {
        const char* name;
        Rgb capture;
        float expected;
        float tolerance;
    };
    // 0.1 sums to 20 x 0.18 x 0.1 = 0.36. The capture stores 0.1 as 26/255,
    // and each layer (about 4.7/255) is rounded to 8 bits as it is blended
    // into the window, which can move the sum by up to 20 x 0.5/255 = 0.039;
    // hence 0.047. Brighter captures saturate at 1. A capture of 50/255
    // makes each layer exactly 9/255, so no rounding blurs the sum: one
    // layer more or less is 9 levels off, over twice the tolerance.
    const Case cases[] = {
        {"white", {1.0f, 1.0f, 1.0f}, 1.0f, 1.5f / 255.0f},
        {"grey 0.1", {0.1f, 0.1f, 0.1f}, 0.36f, 0.047f},
        {"grey 50/255", {50 / 255.0f, 50 / 255.0f, 50 / 255.0f}, 180 / 255.0f, 4.0f / 255.0f},
        {"black", {0.0f, 0.0f, 0.0f}, 0.0f, 0.5f / 255.0f},
        {"grey 0.5 saturates", {0.5f, 0.5f, 0.5f}, 1.0f, 1.5f / 255.0f},
    };
    RyGlowPass glow;
    Create(glow);
    ResetState();
    Prime(glow);
    // One pass through all cases: the replayed list follows each new capture.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureClear(glow, c.capture);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glow.Composite();
        glPopAttrib();
        // Every layer overfills the viewport, so the sum is the same everywhere.
        const int points[][2] = {{960, 540}, {1, 1}, {1918, 1078}, {300, 800}};
        for (const auto& p : points) {
            Rgb px = ReadPixel(p[0], p[1]);
            EXPECT_NEAR(px.r, c.expected, c.tolerance) << "at " << p[0] << "," << p[1];
            EXPECT_NEAR(px.g, c.expected, c.tolerance);
            EXPECT_NEAR(px.b, c.expected, c.tolerance);
        }
    }
}

TEST_F(GlowPassTest, CaptureHasAWorkingDepthBuffer)
{
    RyGlowPass glow;
    glow.Create();
    ResetState();
    Prime(glow);
    Capture(glow, [] {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        FillNdc(-1, -1, 1, 1, {1, 0, 0}, -0.5f); // near
        FillNdc(-1, -1, 1, 1, {0, 1, 0}, 0.5f);  // far, hidden
    });
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glow.Composite();
    glPopAttrib();
    Rgb c = ReadPixel(960, 540);
    EXPECT_GT(c.r, 0.9f);
    EXPECT_LT(c.g, 0.1f);
}

// The state the overlay finds after the composite, for the unit that was
// active when Create ran.
TEST_P(GlowCompositeTest, CompositeLeavesTheOverlayState)
{
    GLint maxUnits = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &maxUnits);
    ASSERT_GE(maxUnits, 2);
    for (GLenum createUnit : {GLenum(GL_TEXTURE0), GLenum(GL_TEXTURE1)}) {
        SCOPED_TRACE(createUnit - GL_TEXTURE0);
        ResetState();
        glActiveTextureARB(createUnit);
        RyGlowPass glow;
        Create(glow);
        EXPECT_EQ(glow.TextureUnit(), createUnit);
        ResetState();
        glViewport(40, 30, 800, 600);
        CaptureClear(glow, {0.2f, 0.2f, 0.2f});
        Prime(glow);

        // State a scene could leave behind, all of which the composite must replace.
        for (int u = 0; u < maxUnits; ++u) {
            glActiveTextureARB(GL_TEXTURE0 + u);
            glEnable(GL_TEXTURE_2D);
        }
        glActiveTextureARB(GL_TEXTURE0 + maxUnits - 1);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glViewport(0, 0, 10, 10);
        glMatrixMode(GL_MODELVIEW);
        glTranslatef(1.0f, 2.0f, 3.0f);
        glMatrixMode(GL_PROJECTION);
        glOrtho(0, 1, 0, 1, -1, 1);

        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glow.Composite();

        GLint src = 0, dst = 0, active = 0, bound = 0, matrixMode = 0, vp[4];
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(src, GL_ONE);
        EXPECT_EQ(dst, GL_ONE);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

        GLfloat colour[4], clear[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(colour[i], 0.18f);
        EXPECT_EQ(clear[0] + clear[1] + clear[2], 0.0f);
        EXPECT_EQ(clear[3], 1.0f);

        glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(vp[0], 40);
        EXPECT_EQ(vp[1], 30);
        EXPECT_EQ(vp[2], 800);
        EXPECT_EQ(vp[3], 600);

        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        EXPECT_EQ(GLenum(active), createUnit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), glow.CaptureTexture());
        // The overlay textures with GL's default environment; a path that
        // sets up the units for itself must hand them back that way.
        for (int u = 0; u < maxUnits; ++u) {
            glActiveTextureARB(GL_TEXTURE0 + u);
            EXPECT_EQ(bool(glIsEnabled(GL_TEXTURE_2D)), GLenum(GL_TEXTURE0 + u) == createUnit)
                << "unit " << u;
            GLint mode = 0;
            glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
            EXPECT_EQ(mode, GL_MODULATE) << "unit " << u;
        }
        glActiveTextureARB(GLenum(active));
        GLint program = -1, projectionDepth = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth);
        EXPECT_EQ(program, 0);
        EXPECT_EQ(projectionDepth, 1);

        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        EXPECT_EQ(matrixMode, GL_MODELVIEW);
        GLdouble projection[16], modelview[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        // gluPerspective(70, 1, 0.01f, 4000), written out.
        const double n = double(0.01f), f = 4000.0;
        const double cot = 1.0 / std::tan(35.0 * M_PI / 180.0);
        double expected[16] = {0};
        expected[0] = cot;
        expected[5] = cot;
        expected[10] = (f + n) / (n - f);
        expected[11] = -1.0;
        expected[14] = 2.0 * f * n / (n - f);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(projection[i], expected[i], 1e-5) << "projection " << i;
            EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0 : 0.0) << "modelview " << i;
        }
        glPopAttrib();
    }
}

// A window viewport other than the capture's size still shows the whole
// capture, upright, stretched onto the saved viewport and nothing outside it.
TEST_P(GlowCompositeTest, WholeCaptureIsStretchedOntoTheSavedViewport)
{
    struct Marker {
        float sx, sy; // corner of the capture: -1 left/bottom, +1 right/top
        Rgb colour;
    };
    const Marker markers[] = {
        {-1, 1, {1, 0, 0}}, {1, 1, {0, 1, 0}}, {-1, -1, {0, 0, 1}}, {1, -1, {1, 1, 0}}};
    struct View {
        int x, y, w, h;
    };
    const View views[] = {{0, 0, 1920, 1080}, {160, 90, 640, 360}, {1000, 200, 800, 800}};

    RyGlowPass glow;
    Create(glow);
    ResetState();
    Prime(glow);
    for (const View& v : views) {
        SCOPED_TRACE(::testing::Message() << v.x << "," << v.y << " " << v.w << "x" << v.h);
        glViewport(v.x, v.y, v.w, v.h);
        // Markers in the capture's corners, from 0.85 to 0.95 of its half-size.
        Capture(glow, [&] {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            for (const Marker& m : markers)
                FillNdc(0.85f * m.sx, 0.85f * m.sy, 0.95f * m.sx, 0.95f * m.sy, m.colour);
        });
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glow.Composite();
        glPopAttrib();

        auto px = [&](float ndc) { return int(v.x + (ndc + 1.0f) * 0.5f * v.w); };
        auto py = [&](float ndc) { return int(v.y + (ndc + 1.0f) * 0.5f * v.h); };
        // Layers enlarge the capture by 1.020 to 1.034, so every layer covers
        // a marker between 0.879 and 0.969; sample its middle.
        for (const Marker& m : markers) {
            Rgb c = ReadPixel(px(0.924f * m.sx), py(0.924f * m.sy));
            EXPECT_NEAR(c.r, m.colour.r, 0.05f) << "marker " << m.sx << "," << m.sy;
            EXPECT_NEAR(c.g, m.colour.g, 0.05f);
            EXPECT_NEAR(c.b, m.colour.b, 0.05f);
            // Inside the markers' reach no layer puts colour.
            Rgb inner = ReadPixel(px(0.80f * m.sx), py(0.80f * m.sy));
            EXPECT_EQ(inner.r + inner.g + inner.b, 0.0f);
        }
        // Outside the viewport only the black clear.
        if (v.x > 0) {
            Rgb c = ReadPixel(v.x - 2, py(0.924f));
            EXPECT_EQ(c.r + c.g + c.b, 0.0f);
        }
        if (v.y + v.h < 1080) {
            Rgb c = ReadPixel(px(-0.924f), v.y + v.h + 1);
            EXPECT_EQ(c.r + c.g + c.b, 0.0f);
        }
    }
}

// The layers' enlargement, 1.020 for the farthest to 1.034 for the nearest,
// seen at the edge of a lit box: pixels that only the nearer layers reach
// are lit, pixels past the nearest layer's reach stay black.
TEST_P(GlowCompositeTest, TheNearestLayerSetsTheGlowsReach)
{
    RyGlowPass glow;
    Create(glow);
    ResetState();
    Prime(glow);
    // Lit to 0.9 of the capture's half-size: the layers carry its edge to
    // 0.918 (farthest) up to 0.9307 (nearest) of the window's half-size,
    // that is 881 to 893 pixels from the centre across and 496 to 503 up.
    Capture(glow, [] {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        FillNdc(-0.9f, -0.9f, 0.9f, 0.9f, {1, 1, 1});
    });
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glow.Composite();
    glPopAttrib();
    struct Probe {
        int x, y;
        bool lit;
    } probes[] = {
        // Reached only by the five or six nearest layers.
        {1850, 540, true}, {69, 540, true}, {960, 1040, true}, {960, 39, true},
        // Just beyond the nearest layer.
        {1856, 540, false}, {63, 540, false}, {960, 1045, false}, {960, 34, false},
    };
    for (const Probe& p : probes) {
        Rgb c = ReadPixel(p.x, p.y);
        if (p.lit) {
            EXPECT_GT(c.r, 0.3f) << "at " << p.x << "," << p.y;
        } else {
            EXPECT_EQ(c.r + c.g + c.b, 0.0f) << "at " << p.x << "," << p.y;
        }
    }
}

} // namespace
