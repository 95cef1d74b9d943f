#include "scenes/scenes.h"

bool CScene05::Load(const char*)
{
    ResetStart();
    return true;
}

void CScene05::Start(float time, int)
{
    (void)time;
    StartWhiteAndRecord(time);
}

void CScene05::Render(float, RyGlowPass*) {}

void CScene05::Overlay(float) {}
