#include "bench_support.h"

#include <GL/glew.h>

#include <cstdio>
#include <string>
#include <time.h>

#include <chrono>
#include <thread>

#include "audio/fsound.h"
#include "core/window.h"
#include "shell/show_surface.h"
#include "shell/startup.h"

double BenchNow()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

bool OpenBenchContext(ShowSurface* surface)
{
    SurfaceRequest request;
    request.kind = SurfaceKind::Offscreen;
    if (!surface->Open(request)) {
        fprintf(stderr, "bench: no offscreen GL context: %s\n", surface->OffscreenFailure().c_str());
        return false;
    }
    LoadFailure failure;
    return StartGl(ExtensionReport::Stderr, &failure);
}

void BenchFrameDone()
{
    // What a swap does for the GL: the frame's commands are sent on.
    glFlush();
}

FSOUND_STREAM* OpenBenchStream(const char* path)
{
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path, FSOUND_NONBLOCKING | FSOUND_MPEGACCURATE | FSOUND_LOOP_OFF, 0, 0);
    while (FSOUND_Stream_GetOpenState(stream) == FSOUND_OPENSTATE_OPENING)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (FSOUND_Stream_GetOpenState(stream) != FSOUND_OPENSTATE_READY) {
        fprintf(stderr, "stream did not open\n");
        return nullptr;
    }
    FSOUND_Stream_SetTime(stream, 0);
    return stream;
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
