#include "scenes/scenes.h"

#include <GL/glew.h>

#include "common/texture_units.h"
#include "scenes/scene_common.h"

bool CScene03::Load(const char*)
{
    ResetStart();
    // No camera is selected here: the model looks through the one its Load chose.
    model.Load("./data/scene03/scene_03.3ds");
    logoTexture.Load("./data/tyxlogo.jpg");
    smokeTexture.Load("./data/SMOKE.JPG");
    return true;
}

void CScene03::Start(float, int)
{
    StartWhiteOnce();
}

void CScene03::Render(float time, RyGlowPass*)
{
    BeginLayers(smokeTexture);

    float level = SceneMusicLevel() * 0.2f;
    float a = time * 0.1f;
    float s1 = a + 1.0f;
    float s0 = a + 0.0f;
    float b = time * 0.07f * level;
    float u1 = b + 1.0f;
    float u0 = b + 0.0f;

    glBegin(GL_QUADS);
    for (int i = 0; i < 5; ++i) {
        float fi = float(i);
        float y = -0.5f - fi * 0.001f * level;
        glTexCoord2f(s1, 0.0f);
        glVertex3f(30.0f, y, 22.0f);
        glTexCoord2f(s1, 1.0f);
        glVertex3f(30.0f, y, -10.0f);
        glTexCoord2f(s0, 1.0f);
        glVertex3f(-30.0f, y, -10.0f);
        glTexCoord2f(s0, 0.0f);
        glVertex3f(-30.0f, y, 22.0f);

        float z = -10.0f - fi * 0.0021f * level;
        glTexCoord2f(u1, 0.0f);
        glVertex3f(30.0f, -0.5f, z + 32.0f);
        glTexCoord2f(u1, 1.0f);
        glVertex3f(30.0f, -0.5f, z);
        glTexCoord2f(u0, 1.0f);
        glVertex3f(-30.0f, -0.5f, z);
        glTexCoord2f(u0, 0.0f);
        glVertex3f(-30.0f, -0.5f, z + 32.0f);
    }
    glEnd();
    glLoadIdentity();
    // The floor wrote no depth, so the model is never hidden by it.
    EndLayersWithModel(model, time, 0xFFFFF);
}

void CScene03::Overlay(float) {}
