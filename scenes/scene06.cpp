#include "scenes/scenes.h"

#include "scenes/scene_common.h"

bool CScene06::Load(const char*)
{
    ResetStart();
    reflectTexture.Load("./data/reflect.jpg");
    sceneModel.Load("./data/scene06/scene_06.3ds");
    sceneModel.SelectCamera(0);
    FillSceneFlash(flashTrack);
    return true;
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
