/*
 * Draws a stack of cloud layers and a model, then lays a logo, three lines of text and a flash
 * over them. Load fills the fade tracks; Overlay evaluates them through AdvanceTracks before it
 * reads their current colours. Rewind restarts those same tracks.
 */
#include "scenes/scenes.h"

#include <GL/glew.h>

#include "common/texture_units.h"
#include "scenes/scene_common.h"
#include "timeline/show_rules.h"

LoadFailure CScene00::Load(const char* dataFolder)
{
    ResetStart();
    // The file's first camera, which Load selects, is the one used.
    LoadFailure failure = model.Load(DataFile(dataFolder, "scene00/scene_00.3ds").c_str());
    if (failure.Failed())
        return failure;
    logoTexture.Load(DataFile(dataFolder, "tyxlogo.jpg").c_str());
    cloudTexture.Load(DataFile(dataFolder, "cloud.png").c_str());

    // Each key pairs a time since startTime with a fade value, so the three lines come in one
    // after another: 3 to 5, 6 to 7, 8 to 9.
    static const FadeKey line1Keys[] = {{3.0f, 0.0f}, {5.0f, 1.0f}};
    static const FadeKey line2Keys[] = {{6.0f, 0.0f}, {7.0f, 1.0f}};
    static const FadeKey line3Keys[] = {{8.0f, 0.0f}, {9.0f, 1.0f}};
    static const FadeKey flashKeys[] = {{1.0f, 1.0f}, {3.0f, 0.0f}, {9.2f, 0.0f}, {10.692f, 1.0f}};
    FillFadeTrack(line1Fade, line1Keys, 2);
    FillFadeTrack(line2Fade, line2Keys, 2);
    FillFadeTrack(line3Fade, line3Keys, 2);
    FillFadeTrack(flashTrack, flashKeys, 4);
    return LoadFailure::None();
}

void CScene00::Rewind()
{
    CScene::Rewind();
    line1Fade.Restart();
    line2Fade.Restart();
    line3Fade.Restart();
    flashTrack.Restart();
}

void CScene00::Start(float, int)
{
    // The show clock is this scene's clock: no start time is recorded.
    StartWhiteOnce();
}

void CScene00::Render(float t, RyGlowPass*)
{
    float level = SceneMusicLevel() * 0.1f;
    float s = 0.1f * t;
    // The level scales the whole elapsed time, so a change of level shifts the offset at once: at
    // t = 10, going from level 0.5 to 1 moves u from 0.35 to 0.7.
    float u = 0.07f * t * level;

    // Ten layers that coincide in silence and spread backwards with the
    // music, so the cloud multiplies over itself in a pulsing stack. Each is
    // an upright rectangle at its depth.
    static const float kRectangle[4][3] = {
        {1.5f, 1.1f, 0.0f}, {1.5f, -0.5f, 0.0f}, {-1.5f, -0.5f, 0.0f}, {-1.5f, 1.1f, 0.0f}};
    // At level 1 the last layer (i = 4) lies at z -2.004 in the first set and -2.0084 in the
    // second; at level 0 all ten lie at -2.
    const LayerStack clouds = {
        &cloudTexture, level, 5,
        {{s, 2, -2.0f, 0.001f, kRectangle}, {u, 2, -2.0f, 0.0021f, kRectangle}},
    };
    layers->Draw(clouds);

    EndLayersWithModel(model, t, GL_ALL_ATTRIB_BITS);
}

void CScene00::AdvanceTracks(float t)
{
    float c = t - startTime;
    line1Fade.Evaluate(c);
    line2Fade.Evaluate(c);
    line3Fade.Evaluate(c);
    flashTrack.Evaluate(c);
}

void CScene00::Overlay(float t)
{
    AdvanceTracks(t);
    SetScreenView(kScreenFarLayers);
    logoTexture.Bind();
    SetMultiplyBlend();
    glDisable(GL_DEPTH_TEST);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(0.065f, 0.6385621f, -1.001f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(0.065f, 0.1614379f, -1.001f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-0.665f, 0.1614379f, -1.001f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-0.665f, 0.6385621f, -1.001f);
    glEnd();

    SetScreenView(kScreenFarLayers);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    SetInkBlend();
    glLoadIdentity();

    // The references let each entry read the member track just evaluated, not a copy.
    struct Line {
        RyKeyTrack& fade;
        RyVectorFont& font;
        float y;
        const char* text;
    };
    const Line lines[] = {
        {line1Fade, line1, 0.2f, "in"},
        {line2Fade, line2, 0.16f, "his"},
        {line3Fade, line3, 0.12f, "name"},
    };
    for (const Line& line : lines) {
        const Vec4& ink = line.fade.current.color;
        glColor4f(ink.r, ink.g, ink.b, ink.a);
        // Translations accumulate, so the identity is reloaded after each line; otherwise the
        // second line's offset would add to the first's, giving at least (-1.0, 0.36).
        glTranslatef(-0.5f, line.y, 0.0f);
        line.font.Draw(line.text);
        glLoadIdentity();
    }

    DrawFlash(flashTrack.current.color, false);
}
