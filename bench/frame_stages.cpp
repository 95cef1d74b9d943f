// Where a frame's time goes, stage by stage, for each of the show's scenes
// through one set of drawing paths: the window clear, the scene drawn into
// the glow capture (layers and model), the glow composite, the overlay and
// the export's readback. Each stage is finished (glFinish) before the next,
// and timed on the wall clock, in the CPU of the whole process (the
// renderer's own threads do most of the drawing) and in the calling
// thread's CPU.
//
// The runner seeks to 1 s after each scene's cut, as the export would
// start there; the frames are then drawn stage by stage as the controller
// draws them, without its sync handling (no sync point falls inside the
// spans measured).
//
// Usage: frame_stages SHOW_FOLDER [frames] [fast|whole|reference]
//   fast: every path on its default; whole: the same with the glow shader
//   drawn over the whole viewport; reference: every path on its reference.
#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "core/show_clock.h"
#include "scenes/scene_common.h"
#include "shell/globals.h"
#include "shell/show_runner.h"
#include "shell/show_surface.h"

namespace {

const int kFps = 60;
const int kWidth = 1920;
const int kHeight = 1080;

struct Clocks {
    double wall, process, thread;
    static Clocks Now() { return Clocks{BenchNow(), BenchProcessCpu(), BenchThreadCpu()}; }
};

const char* const kStages[] = {"window clear", "scene into capture", "glow composite", "overlay", "readback"};
const int kStageCount = 5;

struct Totals {
    double wall[kStageCount] = {}, process[kStageCount] = {}, thread[kStageCount] = {};
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: frame_stages SHOW_FOLDER [frames] [fast|whole|reference]\n");
        return 2;
    }
    const int frames = argc > 2 ? atoi(argv[2]) : 20;
    const std::string set = argc > 3 ? argv[3] : "fast";
    if (frames < 1 || (set != "fast" && set != "whole" && set != "reference") || chdir(argv[1]) != 0)
        return 2;

    BenchShow show(kFps);
    if (!show.Open("frame_stages"))
        return 1;
    ShowRunner& runner = show.runner;
    FixedClock& clock = show.clock;
    const bool reference = set == "reference";
    glowPass.SetPath(reference ? GlowPath::Reference : GlowPath::Auto);
    glowPass.SetWhiteTiles(set == "fast");
    layerDrawer.SetPath(reference ? LayerPath::Reference : LayerPath::Auto);
    demo.SetModelPath(reference ? ModelPath::Reference : ModelPath::Auto);

    const BenchScenes cuts = ShowSceneFrames(kFps);
    CScene* const scenes[] = {&scene00, &scene01, &scene02, &scene03, &scene04, &scene05, &scene06, &scene07};
    std::vector<unsigned char> pixels(size_t(ReadBackStride(kWidth)) * kHeight);

    printf("per frame, %d frames from 1 s after each cut, path set %s: wall / CPU of every thread / CPU of the "
           "calling thread, in ms\n",
           frames, set.c_str());
    printf("%-6s", "scene");
    for (const char* stage : kStages)
        printf(" %24s", stage);
    printf(" %24s\n", "frame");
    for (size_t s = 0; s < cuts.firstFrames.size() && s < 8; ++s) {
        const int64_t first = cuts.firstFrames[s] + kFps;
        TimelineCatchUp music(&demo, musicStream.SampleRate());
        if (!runner.SeekTo(StepTime{first, kFps}, kFps, &music))
            break;
        CScene* scene = scenes[demo.SceneIndex()];
        Totals totals;
        for (int64_t k = first; k < first + frames; ++k) {
            clock.frame = k;
            music.Reach(StepTime{k, kFps});
            const float t = float(double(k) / kFps);
            glFinish();
            Clocks at[kStageCount + 1];
            at[0] = Clocks::Now();
            // As the controller's frame draws it.
            glEnable(GL_DEPTH_TEST);
            GLbitfield clear = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
            if (!glowPass.WritesWholeWindow())
                clear |= GL_COLOR_BUFFER_BIT;
            glClear(clear);
            glFinish();
            at[1] = Clocks::Now();
            glPushAttrib(GL_ALL_ATTRIB_BITS);
            glPushAttrib(GL_ALL_ATTRIB_BITS);
            glowPass.BeginCapture();
            scene->Render(t, &glowPass);
            glowPass.EndCapture();
            glPopAttrib();
            glFinish();
            at[2] = Clocks::Now();
            glowPass.Composite();
            glFinish();
            at[3] = Clocks::Now();
            scene->Overlay(t);
            glPopAttrib();
            glFinish();
            at[4] = Clocks::Now();
            ReadBackPicture(pixels.data(), kWidth, kHeight);
            at[5] = Clocks::Now();
            for (int i = 0; i < kStageCount; ++i) {
                totals.wall[i] += at[i + 1].wall - at[i].wall;
                totals.process[i] += at[i + 1].process - at[i].process;
                totals.thread[i] += at[i + 1].thread - at[i].thread;
            }
        }
        printf("%02zu    ", s);
        double all[3] = {0, 0, 0};
        for (int i = 0; i < kStageCount; ++i) {
            const double w = 1000.0 * totals.wall[i] / frames, p = 1000.0 * totals.process[i] / frames,
                         c = 1000.0 * totals.thread[i] / frames;
            all[0] += w;
            all[1] += p;
            all[2] += c;
            printf("   %6.1f / %6.1f / %5.1f", w, p, c);
        }
        printf("   %6.1f / %6.1f / %5.1f\n", all[0], all[1], all[2]);
    }
    return 0;
}
