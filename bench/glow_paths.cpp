// Frames per second of the bare glow pass (window clear, capture clear,
// composite, swap) at 1920 x 1080 through each composite path this GL has,
// measured in alternating rounds so that a busy machine slows all alike.
// Usage: glow_paths_bench [frames per path] [rounds]
#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <time.h>

#include "bench_support.h"
#include "core/window.h"
#include "shell/show_surface.h"
#include "postfx/glow_pass.h"

namespace {

void Frame(RyGlowPass& glow)
{
    BareGlowFrame(glow);
    BenchFrameDone();
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? atoi(argv[1]) : 60;
    const int rounds = argc > 2 ? atoi(argv[2]) : 3;
    if (frames < 1 || rounds < 1)
        return 2;
    ShowSurface surface;
    if (!OpenBenchContext(&surface))
        return 1;

    RyGlowPass glow;
    glow.Create();
    const GlowPath paths[] = {GlowPath::Reference, GlowPath::Combiner, GlowPath::Shader};
    double seconds[3] = {0, 0, 0};
    for (int p = 0; p < 3; ++p) {
        if (!glow.PathAvailable(paths[p]))
            continue;
        // The first composite only records; one more frame warms the path.
        glow.SetPath(paths[p]);
        Frame(glow);
        Frame(glow);
    }
    glFinish();
    for (int r = 0; r < rounds; ++r) {
        for (int p = 0; p < 3; ++p) {
            if (!glow.PathAvailable(paths[p]))
                continue;
            glow.SetPath(paths[p]);
            double start = BenchNow();
            for (int i = 0; i < frames; ++i)
                Frame(glow);
            glFinish();
            seconds[p] += BenchNow() - start;
        }
    }

    printf("glow composite at 1920 x 1080, %d frames per path in %d rounds:\n", frames * rounds, rounds);
    const double reference = frames * rounds / seconds[0];
    for (int p = 0; p < 3; ++p) {
        if (!glow.PathAvailable(paths[p])) {
            printf("%-10s not available on this GL\n", GlowPathName(paths[p]));
            continue;
        }
        double fps = frames * rounds / seconds[p];
        printf("%-10s %6.2f fps  %.2f x reference\n", GlowPathName(paths[p]), fps, fps / reference);
    }
    glow.SetPath(GlowPath::Auto);
    printf("auto picks %s\n", GlowPathName(glow.ActivePath()));
    return 0;
}
