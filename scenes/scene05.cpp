#include "scenes/scenes.h"

#include <GL/glew.h>

#include "common/texture_units.h"
#include "scenes/scene_common.h"
#include "timeline/show_rules.h"

LoadFailure CScene05::Load(const char* dataFolder)
{
    ResetStart();
    reflectTexture.Load(DataFile(dataFolder, "reflect.jpg").c_str());
    cloudTexture.Load(DataFile(dataFolder, "cloud.png").c_str());
    LoadFailure failure = sceneModel.Load(DataFile(dataFolder, "scene05/scene_05.3ds").c_str());
    if (failure.Failed())
        return failure;
    sceneModel.SelectCamera(0);
    FillSceneFlash(flashTrack);
    return LoadFailure::None();
}

void CScene05::Rewind()
{
    CScene::Rewind();
    flashTrack.Restart();
}

void CScene05::Start(float time, int)
{
    StartWhiteAndRecord(time);
}

void CScene05::Render(float time, RyGlowPass*)
{
    float level = SceneMusicLevel() * 0.02f;
    float a = time * 0.1f;
    // The second set jumps with the loudness instead of scrolling steadily.
    float b = level * time;

    // A wall 50 ahead, 90 wide, from just below the eye up to 47.5; both
    // sets move back with the music.
    static const float kRectangle[4][3] = {
        {45.0f, 47.5f, 0.0f}, {45.0f, -0.5f, 0.0f}, {-45.0f, -0.5f, 0.0f}, {-45.0f, 47.5f, 0.0f}};
    const LayerStack wall = {
        &cloudTexture, level, 5,
        {{a, 2, -50.0f, 0.001f, kRectangle}, {b, 2, -50.0f, 0.0021f, kRectangle}},
    };
    layers->Draw(wall);

    glLoadIdentity();
    // The wall wrote no depth, so the model is never hidden by it.
    EndLayersWithModel(sceneModel, time, 0xFFFFF);
}

void CScene05::AdvanceTracks(float time)
{
    flashTrack.Evaluate(time - startTime);
}

void CScene05::Overlay(float time)
{
    AdvanceTracks(time);
    FlashOverlay(flashTrack.current.color);
}
