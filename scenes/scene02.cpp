#include "scenes/scenes.h"

#include <GL/glew.h>

#include "common/texture_units.h"
#include "scenes/scene_common.h"

bool CScene02::Load(const char*)
{
    ResetStart();
    smokeTexture.Load("./data/smoke2.jpg");
    sceneModel.Load("./data/scene02/scene_02.3ds");
    sceneModel.SelectCamera(0);
    return true;
}

void CScene02::Start(float time, int)
{
    StartWhiteAndRecord(time);
}

void CScene02::Render(float t, RyGlowPass*)
{
    BeginLayers(smokeTexture);

    float level = SceneMusicLevel() * 0.2f;
    float s = 0.1f * t;
    float u = 0.07f * t * level;

    // A floor just below the eye: louder music lowers the first set and
    // pushes the second away, so the smoke multiplies over itself.
    glBegin(GL_QUADS);
    for (int i = 0; i < 5; ++i) {
        float fi = float(i);
        float yA = -0.5f - 0.001f * fi * level;
        glTexCoord2f(s + 1.0f, 0.0f);
        glVertex3f(30.0f, yA, 22.0f);
        glTexCoord2f(s + 1.0f, 1.0f);
        glVertex3f(30.0f, yA, -10.0f);
        glTexCoord2f(s, 1.0f);
        glVertex3f(-30.0f, yA, -10.0f);
        glTexCoord2f(s, 0.0f);
        glVertex3f(-30.0f, yA, 22.0f);

        float zB = -10.0f - 0.0021f * fi * level;
        glTexCoord2f(u + 1.0f, 0.0f);
        glVertex3f(30.0f, -0.5f, zB + 32.0f);
        glTexCoord2f(u + 1.0f, 1.0f);
        glVertex3f(30.0f, -0.5f, zB);
        glTexCoord2f(u, 1.0f);
        glVertex3f(-30.0f, -0.5f, zB);
        glTexCoord2f(u, 0.0f);
        glVertex3f(-30.0f, -0.5f, zB + 32.0f);
    }
    glEnd();

    glLoadIdentity();
    EndLayersWithModel(sceneModel, t, GL_ALL_ATTRIB_BITS);
}

void CScene02::Overlay(float) {}
