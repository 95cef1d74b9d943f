#include "scenes/scenes.h"

bool CScene06::Load(const char*)
{
    ResetStart();
    return true;
}

void CScene06::Start(float time, int)
{
    (void)time;
    StartWhiteAndRecord(time);
}

void CScene06::Render(float, RyGlowPass*) {}

void CScene06::Overlay(float) {}
