#include "scenes/scenes.h"

bool CScene00::Load(const char*)
{
    ResetStart();
    return true;
}

void CScene00::Start(float time, int)
{
    (void)time;
    StartWhiteOnce();
}

void CScene00::Render(float, RyGlowPass*) {}

void CScene00::Overlay(float) {}
