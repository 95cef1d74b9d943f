#include "scenes/scenes.h"

#include "scenes/scene_common.h"
#include "timeline/show_rules.h"

// This scene's model and reflection image are not members: the application
// owns them (they are the show's first long-lived objects) and hands them
// over at construction.

CScene01::CScene01(RyModel3DS* model, RyDevILTexture* texture) : model(model), texture(texture) {}

LoadFailure CScene01::Load(const char* dataFolder)
{
    ResetStart();
    texture->Load(DataFile(dataFolder, "reflect.jpg").c_str());
    LoadFailure failure = model->Load(DataFile(dataFolder, "scene01/scene_01.3ds").c_str());
    if (failure.Failed())
        return failure;
    model->SelectCamera(0);
    FillSceneFlash(flashTrack);
    return LoadFailure::None();
}

void CScene01::Rewind()
{
    CScene::Rewind();
    flashTrack.Restart();
}

void CScene01::Start(float time, int)
{
    StartWhiteAndRecord(time);
}

void CScene01::Render(float time, RyGlowPass*)
{
    RenderModelOnly(*model, time);
}

RyModel3DS& CScene01::AnimatedModel()
{
    return *model;
}

void CScene01::AdvanceTracks(float time)
{
    flashTrack.Evaluate(time - startTime);
}

void CScene01::Overlay(float time)
{
    AdvanceTracks(time);
    FlashOverlay(flashTrack.current.color);
}
