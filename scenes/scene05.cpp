#include "scenes/scenes.h"

#include <GL/glew.h>

#include "common/texture_units.h"
#include "scenes/scene_common.h"

bool CScene05::Load(const char*)
{
    ResetStart();
    reflectTexture.Load("./data/reflect.jpg");
    cloudTexture.Load("./data/cloud.png");
    sceneModel.Load("./data/scene05/scene_05.3ds");
    sceneModel.SelectCamera(0);
    FillSceneFlash(flashTrack);
    return true;
}

void CScene05::Start(float time, int)
{
    StartWhiteAndRecord(time);
}

void CScene05::Render(float time, RyGlowPass*)
{
    BeginLayers(cloudTexture);

    float level = SceneMusicLevel() * 0.02f;
    float a = time * 0.1f;
    float s1 = a + 1.0f;
    float s0 = a + 0.0f;
    // The second set jumps with the loudness instead of scrolling steadily.
    float b = level * time;
    float u1 = b + 1.0f;
    float u0 = b + 0.0f;

    glBegin(GL_QUADS);
    for (int i = 0; i < 5; ++i) {
        float fi = float(i);
        float z = -50.0f - fi * 0.001f * level;
        glTexCoord2f(s1, 0.0f);
        glVertex3f(45.0f, 47.5f, z);
        glTexCoord2f(s1, 1.0f);
        glVertex3f(45.0f, -0.5f, z);
        glTexCoord2f(s0, 1.0f);
        glVertex3f(-45.0f, -0.5f, z);
        glTexCoord2f(s0, 0.0f);
        glVertex3f(-45.0f, 47.5f, z);

        z = -50.0f - fi * 0.0021f * level;
        glTexCoord2f(u1, 0.0f);
        glVertex3f(45.0f, 47.5f, z);
        glTexCoord2f(u1, 1.0f);
        glVertex3f(45.0f, -0.5f, z);
        glTexCoord2f(u0, 1.0f);
        glVertex3f(-45.0f, -0.5f, z);
        glTexCoord2f(u0, 0.0f);
        glVertex3f(-45.0f, 47.5f, z);
    }
    glEnd();
    glLoadIdentity();
    // The wall wrote no depth, so the model is never hidden by it.
    EndLayersWithModel(sceneModel, time, 0xFFFFF);
}

void CScene05::Overlay(float time)
{
    FlashOverlay(flashTrack, time - startTime);
}
