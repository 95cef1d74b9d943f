#include "timeline/scene.h"

#include <GL/glew.h>

void CScene::StartWhiteOnce()
{
    if (!started) {
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        started = true;
    }
}

void CScene::StartWhiteAndRecord(float time)
{
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Kept across later sync points, so scene time runs on smoothly.
    if (!started)
        startTime = time;
    started = true;
}

void CScene::ResetStart()
{
    started = false;
    startTime = 0.0f;
}

void CScene::Rewind()
{
    ResetStart();
    AnimatedModel().RewindClock();
}
