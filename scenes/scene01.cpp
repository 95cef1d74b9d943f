#include "scenes/scenes.h"

#include "scenes/scene_common.h"
#include "shell/globals.h"

// This scene's model and reflection image are the show's first globals, not
// members (scene01Model, scene01Texture).

bool CScene01::Load(const char*)
{
    ResetStart();
    scene01Texture.Load("./data/reflect.jpg");
    scene01Model.Load("./data/scene01/scene_01.3ds");
    scene01Model.SelectCamera(0);
    FillSceneFlash(flashTrack);
    return true;
}

void CScene01::Start(float time, int)
{
    StartWhiteAndRecord(time);
}

void CScene01::Render(float time, RyGlowPass*)
{
    RenderModelOnly(scene01Model, time);
}

RyModel3DS& CScene01::AnimatedModel()
{
    return scene01Model;
}

void CScene01::Overlay(float time)
{
    FlashOverlay(flashTrack, time - startTime);
}
