#include "bench_support.h"

#include <GL/glew.h>

#include <time.h>

#include "core/window.h"
#include "shell/show_surface.h"
#include "shell/startup.h"

double BenchNow()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

bool OpenBenchWindow(ShowSurface* surface, const char* title)
{
    SurfaceRequest request;
    request.fullscreen = false;
    if (!surface->Open(request))
        return false;
    WindowSetTitle(title);
    WindowSwapInterval(0);
    LoadFailure failure;
    return StartGl(ExtensionReport::Stderr, &failure);
}

float BenchLevel()
{
    return 0.7f;
}

void BareGlowFrame(RyGlowPass& glow)
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawGlowWrapped(glow, [] {
        glClearColor(0.15f, 0.1f, 0.05f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    });
}
