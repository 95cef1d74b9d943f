#pragma once

// What the benchmarks share: a clock, a GL context, an opened music
// stream and a steady music level.

#include <cstdint>
#include <vector>

#include "postfx/glow_pass.h"

#include "core/show_clock.h"
#include "shell/show_runner.h"
#include "shell/show_surface.h"

struct FSOUND_STREAM;

// Seconds on a monotonic clock.
double BenchNow();
// CPU seconds of the whole process (every thread: the software renderer's
// own threads do most of the drawing), and of the calling thread alone.
double BenchProcessCpu();
double BenchThreadCpu();

// Where the loaded show's scenes start, each as the first frame at or after
// its cut at fps, and the frame it ends at (-1 where it names no end), from
// the shell's controller and music.
struct BenchScenes {
    std::vector<int64_t> firstFrames;
    int64_t endFrame = -1;
};
BenchScenes ShowSceneFrames(int fps);

// The show as the export opens it, on the shell's objects: an unseen
// 1920 x 1080 surface, the music stepped rather than played, the layered
// scenes at BenchLevel, the runner on a fixed clock at fps. Open says on
// stderr, under the tool's name, what failed.
struct BenchShow {
    explicit BenchShow(int fps);
    bool Open(const char* tool);

    ShowSurface surface;
    FixedClock clock;
    ShowRunner runner;
};

// A 1920 x 1080 offscreen GL context opened as the export opens its own
// (no display needed), current, GLEW and the image library ready; false
// (said on stderr) when any step fails. The surface closes it.
bool OpenBenchContext(ShowSurface* surface);

// The end of one frame, in place of a swap.
void BenchFrameDone();

// The stream of the music file at path, opened without blocking, waited for
// and set to its start; null, having said so, when it does not open.
FSOUND_STREAM* OpenBenchStream(const char* path);

// A steady, moderately loud level for the layered scenes: the layers
// spread a little, the same in every frame and run.
float BenchLevel();

// What draw draws, inside the glow pass as the show wraps a scene: captured,
// then composited onto the window, each step in its own attribute push.
template <typename Draw>
void DrawGlowWrapped(RyGlowPass& glow, Draw draw)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glow.BeginCapture();
    draw();
    glow.EndCapture();
    glPopAttrib();
    glow.Composite();
    glPopAttrib();
}

// The bare glow pass: the window cleared white, a scene's own clear in the
// capture (a colour that does not saturate the glow), the composite. The
// floor every frame of the show pays.
void BareGlowFrame(RyGlowPass& glow);
