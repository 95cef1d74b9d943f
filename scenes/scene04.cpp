#include "scenes/scenes.h"

#include "scenes/scene_common.h"

bool CScene04::Load(const char*)
{
    ResetStart();
    reflectTexture.Load("./data/reflect.jpg");
    sceneModel.Load("./data/scene04/scene_04.3ds");
    sceneModel.SelectCamera(0);
    FillSceneFlash(flashTrack);
    return true;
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
