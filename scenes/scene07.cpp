#include "scenes/scenes.h"

#include "scenes/scene_common.h"

LoadFailure CScene07::Load(const char*)
{
    ResetStart();
    reflectTexture.Load("./data/reflect.jpg");
    LoadFailure failure = sceneModel.Load("./data/scene07/scene_07.3ds");
    if (failure.Failed())
        return failure;
    sceneModel.SelectCamera(0);
    FillSceneFlash(flashTrack);
    return LoadFailure::None();
}

void CScene07::Rewind()
{
    CScene::Rewind();
    flashTrack.Restart();
}

void CScene07::Start(float time, int)
{
    StartWhiteAndRecord(time);
}

void CScene07::Render(float time, RyGlowPass*)
{
    RenderModelOnly(sceneModel, time);
}

void CScene07::Overlay(float time)
{
    // The same flash drawn through the far plane of the layers, with texture
    // coordinates that the disabled texturing ignores.
    FlashOverlay(flashTrack, time - startTime, kScreenFarLayers, true);
}
