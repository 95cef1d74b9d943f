#include "scenes/scenes.h"

bool CScene04::Load(const char*)
{
    ResetStart();
    return true;
}

void CScene04::Start(float time, int)
{
    (void)time;
    StartWhiteAndRecord(time);
}

void CScene04::Render(float, RyGlowPass*) {}

void CScene04::Overlay(float) {}
