#pragma once

#include <GL/glew.h>

#include "postfx/glow_layers.h"
#include "postfx/glow_path.h"

class FramebufferObject;
class Renderbuffer;

// Captures each scene render offscreen in a 1920 x 1080 texture and
// composites it back into the window as twenty additive full-screen layers,
// each a little nearer the eye, which brightens and smears the picture.
//
// The composite has three ways of drawing the same picture (GlowPath): the
// reference, twenty blended quads; the combiner, which sums up to eight
// layers a pass in the fixed-function texture units (GL_COMBINE with ATI's
// MODULATE_ADD, or NV's COMBINE4); and the shader, one GLSL 1.10 pass with
// twenty fetches. Auto, the default, takes the shader, else the combiner,
// else the reference. A path the GL lacks falls back the same way: a
// requested shader to the combiner (else the reference), a requested
// combiner to the reference.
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

    // Chooses the composite's drawing; before or after Create. After
    // Create it takes effect at once (the first Composite still only
    // records, whichever path is chosen).
    void SetPath(GlowPath path);
    GlowPath RequestedPath() const { return requestedPath; }
    // The path the composite draws with: the request, or its fallback on
    // this GL. Reference until Create has probed the GL.
    GlowPath ActivePath() const { return activePath; }
    // Whether this GL can draw the path; known after Create.
    bool PathAvailable(GlowPath path) const;

    // Read-only views for tests and tools.
    GLuint CaptureTexture() const { return captureTexture; }
    GLenum TextureUnit() const { return textureUnit; }
    GLuint CompositeList() const { return compositeList; }
    const FramebufferObject* Framebuffer() const { return framebuffer; }
    const Renderbuffer* DepthBuffer() const { return depthBuffer; }

    static const int kCaptureWidth = 1920;
    static const int kCaptureHeight = 1080;
    static const int kLayerCount = kGlowLayerCount;

private:
    GLint savedDrawBuffer;
    GLint savedViewport[4];
    GLuint captureTexture;
    FramebufferObject* framebuffer;
    Renderbuffer* depthBuffer;
    GLenum textureUnit;
    GLuint compositeList; // the active path's list

    GlowPath requestedPath;
    GlowPath activePath;
    // GL_MODULATE_ADD_ATI or GL_COMBINE4_NV; 0 without a combiner path.
    GLenum combinerOp;
    int combinerUnits; // texture units a combiner pass uses
    GLhandleARB shaderProgram; // 0 without a shader path
    GLuint pathLists[3];       // Reference, Combiner, Shader; 0 until built

    GlowPath Resolve(GlowPath wanted) const;
    void ProbeCombiner();
    void BuildShader();
    void RecordOverlayState();
    void RecordReference();
    void RecordCombiner();
    void RecordShader();
};
