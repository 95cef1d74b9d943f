#include "scenes/scenes.h"

#include "scenes/scene_common.h"

LoadFailure CScene06::Load(const char*)
{
    ResetStart();
    reflectTexture.Load("./data/reflect.jpg");
    LoadFailure failure = sceneModel.Load("./data/scene06/scene_06.3ds");
    if (failure.Failed())
        return failure;
    sceneModel.SelectCamera(0);
    FillSceneFlash(flashTrack);
    return LoadFailure::None();
}

void CScene06::Rewind()
{
    CScene::Rewind();
    flashTrack.Restart();
}

void CScene06::Start(float time, int)
{
    StartWhiteAndRecord(time);
}

void CScene06::Render(float time, RyGlowPass*)
{
    RenderModelOnly(sceneModel, time);
}

void CScene06::Overlay(float time)
{
    FlashOverlay(flashTrack, time - startTime);
}
