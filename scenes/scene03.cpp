#include "scenes/scenes.h"

bool CScene03::Load(const char*)
{
    ResetStart();
    return true;
}

void CScene03::Start(float time, int)
{
    (void)time;
    StartWhiteOnce();
}

void CScene03::Render(float, RyGlowPass*) {}

void CScene03::Overlay(float) {}
