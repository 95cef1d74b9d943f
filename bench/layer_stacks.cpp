// Frames per second of the layered scenes' own drawing (the capture's
// clear, the cloud or smoke stack, then the model) at 1920 x 1080 through
// each way of drawing the stack, measured in alternating rounds so that a
// busy machine slows all alike; beside it the model's time alone and what
// the clear and the stack take on top of it, per path.
// Usage: layer_stacks_bench SHOW_FOLDER [frames per path] [rounds]
// (SHOW_FOLDER holds ./data as vorlix-data makes it)
#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <time.h>
#include <unistd.h>

#include "bench_support.h"
#include "core/window.h"
#include "shell/show_surface.h"
#include "scenes/scene_common.h"
#include "scenes/scenes.h"

namespace {

struct Scene {
    const char* name;
    CScene* scene;
    RyModel3DS* model;
    float time; // a show time inside the scene
};

const LayerPath kPaths[] = {LayerPath::Reference, LayerPath::Shader};

// Seconds for frames frames of draw through each path, summed over rounds.
template <typename Draw> void Measure(RyLayerDrawer& layers, int frames, int rounds, Draw draw, double seconds[2])
{
    for (int p = 0; p < 2; ++p) {
        layers.SetPath(kPaths[p]);
        draw(0);
    }
    glFinish();
    for (int r = 0; r < rounds; ++r) {
        for (int p = 0; p < 2; ++p) {
            layers.SetPath(kPaths[p]);
            double start = BenchNow();
            for (int i = 0; i < frames; ++i) {
                draw(i);
                BenchFrameDone();
            }
            glFinish();
            seconds[p] += BenchNow() - start;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: layer_stacks_bench SHOW_FOLDER [frames per path] [rounds]\n");
        return 2;
    }
    const int frames = argc > 2 ? atoi(argv[2]) : 30;
    const int rounds = argc > 3 ? atoi(argv[3]) : 3;
    if (frames < 1 || rounds < 1 || chdir(argv[1]) != 0)
        return 2;
    ShowSurface surface;
    if (!OpenBenchContext(&surface))
        return 1;
    SetSceneLevelSource(BenchLevel);

    static RyLayerDrawer layers;
    static CScene00 s00(&layers);
    static CScene02 s02(&layers);
    static CScene03 s03(&layers);
    static CScene05 s05(&layers);
    const Scene scenes[] = {{"scene 00", &s00, &s00.model, 5.0f},
                            {"scene 02", &s02, &s02.sceneModel, 36.0f},
                            {"scene 03", &s03, &s03.model, 58.0f},
                            {"scene 05", &s05, &s05.sceneModel, 105.0f}};
    for (const Scene& s : scenes) {
        s.scene->Load("");
        s.scene->Start(s.time, 0);
    }

    printf("layered scenes at 1920 x 1080, %d frames per path in %d rounds (fps):\n", frames * rounds, rounds);
    printf("%-9s %10s %10s %8s %12s %10s %10s\n", "", "reference", "shader", "ratio", "model ms", "stack ms",
           "(shader)");
    for (const Scene& s : scenes) {
        double whole[2] = {0, 0};
        Measure(layers, frames, rounds,
                [&](int i) {
                    glPushAttrib(GL_ALL_ATTRIB_BITS);
                    s.scene->Render(s.time + float(i) / 60.0f, nullptr);
                    glPopAttrib();
                },
                whole);
        // The model alone, as the scene draws it after the stack: what the
        // scene costs beyond it is the stack's.
        double model[2] = {0, 0};
        Measure(layers, frames, rounds,
                [&](int i) {
                    glPushAttrib(GL_ALL_ATTRIB_BITS);
                    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                    EndLayersWithModel(*s.model, s.time + float(i) / 60.0f, GL_ALL_ATTRIB_BITS);
                    glPopAttrib();
                },
                model);
        const double n = frames * rounds;
        const double modelMs = 1000.0 * (model[0] + model[1]) / (2.0 * n);
        const double stackMs[2] = {1000.0 * whole[0] / n - modelMs, 1000.0 * whole[1] / n - modelMs};
        printf("%-9s %10.2f %10.2f %7.2fx %12.1f %10.1f %10.1f\n", s.name, n / whole[0], n / whole[1],
               whole[0] / whole[1], modelMs, stackMs[0], stackMs[1]);
    }
    return 0;
}
