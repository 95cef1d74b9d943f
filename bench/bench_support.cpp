/*
 * Reads clocks and CPU use, brings up the GL and music a benchmark needs, and turns the show's
 * cuts into frame numbers. BenchShow::Open starts the show's runner on an unseen surface, while
 * OpenBenchContext stops at a ready GL context. ShowSceneFrames reads the shell's demo and
 * musicStream, so export_quality calls it after BenchShow::Open has succeeded. Failures come back
 * as false or null, and the caller has to stop.
 */
#include "bench_support.h"

#include <GL/glew.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "audio/fsound.h"
#include "core/window.h"
#include "core/show_clock.h"
#include "scenes/scene_common.h"
#include "shell/globals.h"
#include "shell/show_surface.h"
#include "shell/startup.h"
#include "timeline/viewer_keys.h"

double BenchNow()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double BenchProcessCpu()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double BenchThreadCpu()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

BenchScenes ShowSceneFrames(int fps)
{
    const int rate = musicStream.SampleRate();
    std::vector<SyncPoint> points;
    for (uint32_t i = 0; i < demo.SyncCount(); ++i)
        points.push_back(demo.Point(i));
    // Widened before multiplying: 60 s at 44100 Hz is 2646000 samples, and times 1000 that no
    // longer fits a signed 32-bit int. A rate of 0 gives 0 ms instead of a division by zero.
    const int64_t musicMs = rate > 0 ? int64_t(musicStream.LengthSamples()) * 1000 / rate : 0;
    const ShowMarks marks = MarksOf(points.data(), uint32_t(points.size()), rate, musicMs);
    auto frameOf = [&](uint64_t offset) { return FrameAtOrAfter(double(offset) / rate, fps); };
    BenchScenes scenes;
    for (uint64_t offset : marks.sceneStartOffsets)
        scenes.firstFrames.push_back(frameOf(offset));
    // The sign is tested before the cast, which would turn a negative offset into a huge one.
    scenes.endFrame = marks.endOffset >= 0 ? frameOf(uint64_t(marks.endOffset)) : -1;
    return scenes;
}

// The runner gets the address of this object's own clock; export_quality steps the show by setting
// clock.frame before each runner.Frame.
BenchShow::BenchShow(int fps) : clock(fps), runner(&demo, &glowPass, &layerDrawer, &clock) {}

bool BenchShow::Open(const char* tool)
{
    if (!surface.OpenUnseen(1920, 1080)) {
        fprintf(stderr, "%s: no OpenGL context (offscreen: %s)\n", tool, surface.OffscreenFailure().c_str());
        return false;
    }
    SetSceneLevelSource(BenchLevel);
    return runner.Start(ExtensionReport::Stderr);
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
    // The open runs in the background, so its state is polled every 5 ms; success or failure is
    // known only once it leaves OPENING.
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
    // This dark clear colour is set inside DrawGlowWrapped's attribute pushes, so the pops bring
    // back the white set above.
    DrawGlowWrapped(glow, [] {
        glClearColor(0.15f, 0.1f, 0.05f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    });
}
