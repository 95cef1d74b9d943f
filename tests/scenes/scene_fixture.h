#pragma once

#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include "scenes/scenes.h"
#include "timeline/demo.h"

// Small show data laid out as ./data/... in the working directory: a 3DS
// file with one camera (and nothing to draw) per scene, uniform images and
// a sync-point file. Textures are uniform so a pixel tells what was added.
// With cameraNodes each camera is animated, so the models' clocks run.
struct FixtureImages {
    unsigned char cloud = 0;   // black: a cloud layer darkens what it covers
    unsigned char logo = 255;  // white: the logo multiply leaves the frame alone
    unsigned char smoke = 128;
    unsigned char reflect = 128;
};
void WriteShowData(const FixtureImages& images = FixtureImages(), bool cameraNodes = false);
void WriteSyncFile(const std::vector<std::string>& names);

// One vertex of GL feedback in GL_3D_COLOR_TEXTURE form: window x, y, depth,
// RGBA, and texture coordinates s, t, r, q.
struct FbVertex {
    float x, y, z;
    float r, g, b, a;
    float s, t, p, q;
};

struct FbPrimitive {
    GLenum token; // GL_POLYGON_TOKEN, GL_LINE_TOKEN, ...
    std::vector<FbVertex> vertices;
};

// Runs draw in feedback mode and returns what reached the rasteriser.
template <typename F> std::vector<FbPrimitive> Feedback(F draw);
std::vector<FbPrimitive> ParseFeedback(const std::vector<GLfloat>& buffer, GLint used);
std::vector<GLfloat>& FeedbackBuffer();

template <typename F> std::vector<FbPrimitive> Feedback(F draw)
{
    std::vector<GLfloat>& buffer = FeedbackBuffer();
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    GLint used = glRenderMode(GL_RENDER);
    return ParseFeedback(buffer, used);
}

std::vector<FbPrimitive> Polygons(const std::vector<FbPrimitive>& all);

// Eye-space position of a feedback vertex under the scenes' fixed view
// (70 degrees, aspect 1, near 0.01f) with the given far plane, in the
// 1920 x 1080 viewport.
struct EyePoint {
    double x, y, z;
};
EyePoint ToEye(const FbVertex& v, double farPlane);

// The show's eight scene objects behind a controller with a fake clock.
struct TestShow {
    TestShow();
    void Load();
    void FrameAt(double time);
    void Fire(const char* name) { demo->ReportSync(name); }

    // Scene 01's model and image live outside the scene, as in the show.
    RyModel3DS s01Model;
    RyDevILTexture s01Texture;
    // These tests read the stacks' quads back through feedback mode, which
    // sees only what the reference drawing gives GL.
    RyLayerDrawer layers;
    CScene00 s00;
    CScene01 s01;
    CScene02 s02;
    CScene03 s03;
    CScene04 s04;
    CScene05 s05;
    CScene06 s06;
    CScene07 s07;
    CScene* list[kSceneCount];
    std::unique_ptr<RyDemo> demo;
};

extern double fakeNow;
extern float fakeLevel;

// Opens the context, initialises DevIL and points the scenes at fakeLevel.
bool SetUpSceneTests();

// Average of the RGB of the window pixel at (x, y), 0 to 255.
int PixelGrey(int x, int y);
