#include "postfx/glow_pass.h"

#include <GL/glu.h>

#include "common/texture_units.h"
#include "postfx/framebuffer.h"

// The GL objects are made by Create, once the context exists. The saved
// values start at 0 so a pass that is not a zero-filled static global never
// hands GL an indeterminate draw buffer.
RyGlowPass::RyGlowPass()
    : savedDrawBuffer(0), savedViewport{0, 0, 0, 0}, captureTexture(0), framebuffer(nullptr),
      depthBuffer(nullptr), textureUnit(0), compositeList(0)
{
}

// The capture texture and the display list live until the context goes.
RyGlowPass::~RyGlowPass()
{
    if (framebuffer)
        delete framebuffer;
    if (depthBuffer)
        delete depthBuffer;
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

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);

    // Aspect 1.0 scales both axes alike, so the 16:9 capture keeps its shape.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(70.0, 1.0, double(0.01f), 4000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    if (compositeList != 0) {
        glCallList(compositeList);
        return;
    }

    // Compile only: the first composite draws nothing but the clear.
    compositeList = glGenLists(1);
    glNewList(compositeList, GL_COMPILE);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glColor4f(0.18f, 0.18f, 0.18f, 0.18f);
    DisableTextureUnits();
    glActiveTextureARB(textureUnit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, captureTexture);
    // Each layer a little nearer overfills the viewport a little more, which
    // smears the picture outward from the centre.
    glBegin(GL_QUADS);
    for (int i = 0; i < kLayerCount; ++i) {
        float z = float(i) * 0.001f - 1.4f;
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
    glEndList();
}
