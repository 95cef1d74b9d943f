#include "scenes/scenes.h"

#include <GL/glew.h>

#include "common/texture_units.h"
#include "scenes/scene_common.h"
#include "timeline/show_rules.h"

LoadFailure CScene02::Load(const char* dataFolder)
{
    ResetStart();
    smokeTexture.Load(DataFile(dataFolder, "smoke2.jpg").c_str());
    LoadFailure failure = sceneModel.Load(DataFile(dataFolder, "scene02/scene_02.3ds").c_str());
    if (failure.Failed())
        return failure;
    sceneModel.SelectCamera(0);
    return LoadFailure::None();
}

void CScene02::Start(float time, int)
{
    StartWhiteAndRecord(time);
}

void CScene02::Render(float t, RyGlowPass*)
{
    float level = SceneMusicLevel() * 0.2f;
    float s = 0.1f * t;
    float u = 0.07f * t * level;

    // The shared smoke floor: louder music lowers the first set and pushes
    // the second away, so the smoke multiplies over itself.
    const LayerStack floor = {
        &smokeTexture, level, 5,
        {{s, 1, -0.5f, 0.001f, kFloorSinking}, {u, 2, -10.0f, 0.0021f, kFloorReceding}},
    };
    layers->Draw(floor);

    glLoadIdentity();
    EndLayersWithModel(sceneModel, t, GL_ALL_ATTRIB_BITS);
}

void CScene02::Overlay(float) {}
