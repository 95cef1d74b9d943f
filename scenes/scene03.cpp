#include "scenes/scenes.h"

#include <GL/glew.h>

#include "common/texture_units.h"
#include "scenes/scene_common.h"
#include "timeline/show_rules.h"

LoadFailure CScene03::Load(const char* dataFolder)
{
    ResetStart();
    // No camera is selected here: the model looks through the one its Load chose.
    LoadFailure failure = model.Load(DataFile(dataFolder, "scene03/scene_03.3ds").c_str());
    if (failure.Failed())
        return failure;
    logoTexture.Load(DataFile(dataFolder, "tyxlogo.jpg").c_str());
    smokeTexture.Load(DataFile(dataFolder, "SMOKE.JPG").c_str());
    return LoadFailure::None();
}

void CScene03::Start(float, int)
{
    StartWhiteOnce();
}

void CScene03::Render(float time, RyGlowPass*)
{
    float level = SceneMusicLevel() * 0.2f;
    float a = time * 0.1f;
    float b = time * 0.07f * level;

    // The floor of scene 02 with this scene's smoke: the first set sinks
    // from y -0.5; the second's far edge moves away from z -10.
    const LayerStack floor = {
        &smokeTexture, level, 5,
        {{a, 1, -0.5f, 0.001f, kFloorSinking}, {b, 2, -10.0f, 0.0021f, kFloorReceding}},
    };
    layers->Draw(floor);

    glLoadIdentity();
    // The floor wrote no depth, so the model is never hidden by it.
    EndLayersWithModel(model, time, 0xFFFFF);
}

void CScene03::Overlay(float) {}
