/*
 * Takes a glow pass through creation, capture and composite on a context stripped of an extension,
 * and checks by GL state and one pixel that the window's drawing stays as it was set up.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "postfx/glow_pass.h"
#include "support/test_support.h"

namespace {

// Mesa then reports neither multitexture nor framebuffer objects, and GLEW
// loads none of their entry points.
TEST(GlowWithoutFramebufferObjects, EveryOperationDoesNothing)
{
    // Mesa reads the override while the context is being made, so it must be set before
    // OpenTestContext; the minus sign takes the extension away.
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_multitexture", 1);
    ASSERT_TRUE(OpenTestContext(320, 240));
    if (GLEW_EXT_framebuffer_object)
        GTEST_SKIP() << "this driver still reports EXT_framebuffer_object";

    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(10, 20, 100, 50);

    RyGlowPass glow;
    glow.Create();
    EXPECT_EQ(glow.Framebuffer(), nullptr);
    EXPECT_EQ(glow.DepthBuffer(), nullptr);
    EXPECT_EQ(glow.CaptureTexture(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    glow.BeginCapture();
    GLint vp[4], drawBuffer = 0, fbo = -1;
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    EXPECT_EQ(vp[2], 100);
    EXPECT_EQ(vp[3], 50);
    EXPECT_EQ(drawBuffer, GL_BACK);
    EXPECT_EQ(fbo, 0);

    // Must not reach the framebuffer entry points, which GLEW left null.
    glow.EndCapture();
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    EXPECT_EQ(drawBuffer, GL_BACK);

    glow.Composite();
    EXPECT_EQ(glow.CompositeList(), 0u);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 1.0f);
    unsigned char p[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    // This pixel lies outside the 100 x 50 viewport at (10, 20), but glClear ignores the viewport,
    // so a clear by Composite to a colour other than red would show here.
    glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    CloseTestContext();
}

} // namespace
