#include "scenes/scenes.h"

bool CScene07::Load(const char*)
{
    ResetStart();
    return true;
}

void CScene07::Start(float time, int)
{
    (void)time;
    StartWhiteAndRecord(time);
}

void CScene07::Render(float, RyGlowPass*) {}

void CScene07::Overlay(float) {}
