#include "scenes/scene_common.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include "assets/model3ds.h"
#include "assets/texture.h"
#include "audio/music_stream.h"
#include "common/texture_units.h"

namespace {

float MusicStreamLevel();

// What the scenes share that changes: where they read the music's level,
// written by the shell before the show starts (the music) and by tests and
// benchmarks (a level of their own). The layer path is the drawer's.
struct SceneState {
    RyMusicStream* music = nullptr;
    float (*levelSource)() = MusicStreamLevel;
};

SceneState state;

float MusicStreamLevel()
{
    return state.music ? state.music->GetLevel() : 0.0f;
}

} // namespace

void SetSceneMusic(RyMusicStream* music)
{
    state.music = music;
}

void SetSceneLevelSource(float (*source)())
{
    state.levelSource = source ? source : MusicStreamLevel;
}

float SceneMusicLevel()
{
    return state.levelSource();
}

void SetScreenView(double farPlane)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane is the float 0.01 widened, not the double 0.01.
    gluPerspective(kScreenFieldOfView, 1.0, kScreenNear, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void BeginLayers(RyDevILTexture& texture)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetScreenView(kScreenFarLayers);
    SetMultiplyBlend();
    DisableTextureUnits();
    texture.Bind();
    glDisable(GL_DEPTH_TEST);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void EndLayersWithModel(RyModel3DS& model, float time, unsigned pushMask)
{
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPushAttrib(pushMask);
    model.Render(time);
    glPopAttrib();
}

void SetMultiplyBlend()
{
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glEnable(GL_BLEND);
}

void SetInkBlend()
{
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    glEnable(GL_BLEND);
}

void SetAddBlend()
{
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_BLEND);
}

void DrawFullWindowQuad()
{
    glBegin(GL_QUADS);
    glVertex3f(1.0f, 1.0f, -1.001f);
    glVertex3f(1.0f, -1.0f, -1.001f);
    glVertex3f(-1.0f, -1.0f, -1.001f);
    glVertex3f(-1.0f, 1.0f, -1.001f);
    glEnd();
}

void DrawFullWindowQuadTextured()
{
    glBegin(GL_QUADS);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, 1.0f, -1.001f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, -1.0f, -1.001f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.0f, -1.0f, -1.001f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, 1.0f, -1.001f);
    glEnd();
}

void DrawFlash(const Vec4& c, bool textured)
{
    SetAddBlend();
    DisableTextureUnits();
    glDisable(GL_DEPTH_TEST);
    glColor4f(c.r, c.g, c.b, c.a);
    // Adding black changes no pixel, so a flash at rest is left out: a
    // window-wide pass saved on most frames. Lighting or fog would give the
    // quad a colour of their own.
    if (c.r == 0.0f && c.g == 0.0f && c.b == 0.0f && c.a == 0.0f && !glIsEnabled(GL_LIGHTING) &&
        !glIsEnabled(GL_FOG))
        return;
    if (textured)
        DrawFullWindowQuadTextured();
    else
        DrawFullWindowQuad();
}

void FlashOverlay(const Vec4& color, double farPlane, bool textured)
{
    SetScreenView(farPlane);
    DrawFlash(color, textured);
}

void FillFadeTrack(RyKeyTrack& track, const FadeKey* keys, uint32_t count)
{
    track.SetKeyCount(count);
    RyKeyFrame scratch;
    for (uint32_t i = 0; i < count; ++i) {
        scratch.color = Vec4(keys[i].value, keys[i].value, keys[i].value, keys[i].value);
        scratch.time = keys[i].time;
        track.SetKey(i, scratch);
    }
}

void FillSceneFlash(RyKeyTrack& track)
{
    static const FadeKey keys[] = {
        {0.0f, 1.0f},
        {0.2f, 0.0f},
        {19.015f, 0.0f},
        {kSceneFlashEnd, 1.0f},
    };
    FillFadeTrack(track, keys, 4);
}

void RenderModelOnly(RyModel3DS& model, float time)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    model.Render(time);
}

const float kFloorSinking[4][3] = {
    {30.0f, 0.0f, 22.0f}, {30.0f, 0.0f, -10.0f}, {-30.0f, 0.0f, -10.0f}, {-30.0f, 0.0f, 22.0f}};
const float kFloorReceding[4][3] = {
    {30.0f, -0.5f, 32.0f}, {30.0f, -0.5f, 0.0f}, {-30.0f, -0.5f, 0.0f}, {-30.0f, -0.5f, 32.0f}};
