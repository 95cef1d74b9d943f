#include "scenes/scenes.h"

bool CScene02::Load(const char*)
{
    ResetStart();
    return true;
}

void CScene02::Start(float time, int)
{
    (void)time;
    StartWhiteAndRecord(time);
}

void CScene02::Render(float, RyGlowPass*) {}

void CScene02::Overlay(float) {}
