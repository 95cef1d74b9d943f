#include "scenes/scenes.h"

#include "scenes/scene_common.h"

bool CScene07::Load(const char*)
{
    ResetStart();
    reflectTexture.Load("./data/reflect.jpg");
    sceneModel.Load("./data/scene07/scene_07.3ds");
    sceneModel.SelectCamera(0);
    FillSceneFlash(flashTrack);
    return true;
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
