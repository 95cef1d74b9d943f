#pragma once

#include <GL/glew.h>

#include <vector>

#include "postfx/glow_layers.h"
#include "postfx/glow_path.h"
#include "postfx/glow_tiles.h"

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
//
// The shader path draws only where its picture is not certain to be white
// (postfx/glow_tiles.h) and clears the rest white: the same bytes, with
// most of a bright frame's fetches saved. SetWhiteTiles(false) draws the
// whole viewport, for comparison.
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

    // Whether the shader path leaves out the tiles certain to be white (on
    // by default; the picture is the same either way).
    void SetWhiteTiles(bool on) { whiteTiles = on; }
    bool WhiteTiles() const { return whiteTiles; }
    // Whether the next composite writes every pixel of the window (bars
    // included), so that a clear of the window's colour before it is
    // wasted.
    bool WritesWholeWindow() const;
    // The share of the viewport the last composite drew the shader over
    // (1 where it drew the whole viewport).
    double LastDrawnShare() const { return lastDrawnShare; }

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

    bool whiteTiles;
    double lastDrawnShare;
    // The block minima of the capture (postfx/glow_tiles.h): a small target,
    // the program that fills it and the map read back.
    GLhandleARB minimaProgram; // 0 without it: the shader path then draws everything
    GLuint minimaTexture;
    FramebufferObject* minimaFramebuffer;
    std::vector<unsigned char> minimaMap;
    std::vector<GlowRect> drawRects;

    GlowPath Resolve(GlowPath wanted) const;
    void ProbeCombiner();
    void BuildShader();
    void BuildMinima();
    // The shader composite over the tiles not certain to be white.
    void DrawShaderTiles();
    void RecordOverlayState();
    void RecordReference();
    void RecordCombiner();
    void RecordShader();
};
