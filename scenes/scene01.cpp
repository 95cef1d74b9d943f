#include "scenes/scenes.h"

bool CScene01::Load(const char*)
{
    ResetStart();
    return true;
}

void CScene01::Start(float time, int)
{
    (void)time;
    StartWhiteAndRecord(time);
}

void CScene01::Render(float, RyGlowPass*) {}

void CScene01::Overlay(float) {}
