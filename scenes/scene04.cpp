#include "scenes/scenes.h"

#include "scenes/scene_common.h"

LoadFailure CScene04::Load(const char*)
{
    ResetStart();
    reflectTexture.Load("./data/reflect.jpg");
    LoadFailure failure = sceneModel.Load("./data/scene04/scene_04.3ds");
    if (failure.Failed())
        return failure;
    sceneModel.SelectCamera(0);
    FillSceneFlash(flashTrack);
    return LoadFailure::None();
}

void CScene04::Rewind()
{
    CScene::Rewind();
    flashTrack.Restart();
}

void CScene04::Start(float time, int)
{
    StartWhiteAndRecord(time);
}

void CScene04::Render(float time, RyGlowPass*)
{
    RenderModelOnly(sceneModel, time);
}

void CScene04::Overlay(float time)
{
    FlashOverlay(flashTrack, time - startTime);
}
