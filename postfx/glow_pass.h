#pragma once

#include <GL/glew.h>

class FramebufferObject;
class Renderbuffer;

// Captures each scene render offscreen in a 1920 x 1080 texture and
// composites it back into the window as twenty additive full-screen layers,
// each a little nearer the eye, which brightens and smears the picture.
class RyGlowPass {
public:
    RyGlowPass();
    ~RyGlowPass();

    RyGlowPass(const RyGlowPass&) = delete;
    RyGlowPass& operator=(const RyGlowPass&) = delete;

    // Builds the offscreen target; once, while loading, with the context current.
    void Create();
    // Redirects drawing into the capture texture at 1920 x 1080.
    void BeginCapture();
    // Returns drawing to the window.
    void EndCapture();
    // Clears the window and draws the capture back as the glow. The first call
    // only records the drawing, so it shows the black clear alone.
    void Composite();

    // Read-only views for tests and tools.
    GLuint CaptureTexture() const { return captureTexture; }
    GLenum TextureUnit() const { return textureUnit; }
    GLuint CompositeList() const { return compositeList; }
    const FramebufferObject* Framebuffer() const { return framebuffer; }
    const Renderbuffer* DepthBuffer() const { return depthBuffer; }

    static const int kCaptureWidth = 1920;
    static const int kCaptureHeight = 1080;
    static const int kLayerCount = 20;

private:
    GLint savedDrawBuffer;
    GLint savedViewport[4];
    GLuint captureTexture;
    FramebufferObject* framebuffer;
    Renderbuffer* depthBuffer;
    GLenum textureUnit;
    GLuint compositeList;
};
