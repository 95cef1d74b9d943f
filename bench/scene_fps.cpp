// Frames per second of each of the show's scenes at 1920 x 1080 through
// each set of drawing paths, beside the bare reference glow composite
// (clear, capture clear, twenty additive layers), in one run.
//
// The show runs as the export runs it, on a hidden window with the fixed
// clock: for each scene and path set the runner seeks to the scene's first
// cut (the timeline's points handed over as live play does before its music
// starts) and draws the same frames from there, each one finished
// (glFinish) as a swap or a readback would. Rounds alternate the path sets
// and the glow composite, so that a busy machine slows all alike. The
// music does not play: the layered scenes get a steady level instead, and
// the sync points inside the span are reported at their frames.
//
// Usage: scene_fps SHOW_FOLDER [frames] [rounds] [path set ...]
//   (SHOW_FOLDER holds ./data as vorlix-data makes it)
// Path sets: reference, glow, layers, models, fast, whole (default: all of
// them). "whole" is "fast" with the glow shader drawn over the whole
// viewport, as before white tiles were left out: its checksums must match
// "fast".
//
// Beside each rate the process's CPU time per frame (every thread: the
// renderer's own threads do most of the drawing) and its ratio to the glow
// composite's: on a busy machine the CPU a frame needs moves much less than
// its wall time.
#include <GL/glew.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "bench_support.h"
#include "assets/model_draw_path.h"
#include "core/show_clock.h"
#include "scenes/scene_common.h"
#include "shell/globals.h"
#include "shell/show_runner.h"
#include "shell/show_surface.h"

namespace {

const int kFps = 60;
const int kWidth = 1920;
const int kHeight = 1080;

struct PathSet {
    const char* name;
    GlowPath glow;
    LayerPath layers;
    ModelPath models;
    bool whiteTiles;
};

// The reference drawing, each fast path alone over it, and all fast paths.
const PathSet kPathSets[] = {
    {"reference", GlowPath::Reference, LayerPath::Reference, ModelPath::Reference, true},
    {"glow", GlowPath::Auto, LayerPath::Reference, ModelPath::Reference, true},
    {"layers", GlowPath::Reference, LayerPath::Auto, ModelPath::Reference, true},
    {"models", GlowPath::Reference, LayerPath::Reference, ModelPath::Auto, true},
    {"fast", GlowPath::Auto, LayerPath::Auto, ModelPath::Auto, true},
    {"whole", GlowPath::Auto, LayerPath::Auto, ModelPath::Auto, false},
};

void UsePaths(const PathSet& set)
{
    glowPass.SetPath(set.glow);
    glowPass.SetWhiteTiles(set.whiteTiles);
    layerDrawer.SetPath(set.layers);
    demo.SetModelPath(set.models);
}

struct Scene {
    int64_t firstFrame; // the first frame at or after its cut
    int64_t frames;     // frames played (at most the scene's length)
};

// Each scene's first frame and length in frames, from the timeline's cuts.
std::vector<Scene> SceneSpans(int64_t wanted)
{
    const BenchScenes cuts = ShowSceneFrames(kFps);
    std::vector<Scene> scenes;
    const std::vector<int64_t>& starts = cuts.firstFrames;
    for (size_t s = 0; s < starts.size(); ++s) {
        int64_t first = starts[s];
        int64_t until = s + 1 < starts.size() ? starts[s + 1] : cuts.endFrame;
        int64_t length = until > first ? until - first : wanted;
        scenes.push_back(Scene{first, length < wanted ? length : wanted});
    }
    return scenes;
}

uint64_t Checksum(const std::vector<unsigned char>& pixels)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char b : pixels)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// The picture as the export reads it back.
void ReadBack(std::vector<unsigned char>* pixels)
{
    pixels->resize(size_t(ReadBackStride(kWidth)) * kHeight);
    ReadBackPicture(pixels->data(), kWidth, kHeight);
}

// The bare glow pass through the reference composite: the floor any frame
// of the show pays.
void GlowFrame()
{
    // The clear colour is the show's state: kept for the scenes' frames.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    BareGlowFrame(glowPass);
    glPopAttrib();
    glFinish();
}

struct Result {
    double seconds = 0.0;
    double cpu = 0.0;
    double drawnShare = 0.0; // summed over frames
    int64_t frames = 0;
    uint64_t checksum = 0;
    bool varies = false;
    bool ended = false;
    double Fps() const { return seconds > 0.0 ? double(frames) / seconds : 0.0; }
};

// The scene's frames from its cut through one path set, timed; the last
// frame's checksum kept to compare builds and rounds.
void PlayScene(ShowRunner* runner, FixedClock* clock, const Scene& scene, const PathSet& set, Result* result,
               std::vector<unsigned char>* pixels)
{
    UsePaths(set);
    // The timeline's points handed over as live play does before its music
    // starts; after the start they go on being reported frame by frame,
    // where the music would report them.
    TimelineCatchUp music(&demo, musicStream.SampleRate());
    if (!runner->SeekTo(StepTime{scene.firstFrame, kFps}, kFps, &music)) {
        result->ended = true;
        return;
    }
    double start = BenchNow();
    double cpuStart = BenchProcessCpu();
    int64_t drawn = 0;
    for (int64_t k = scene.firstFrame; k < scene.firstFrame + scene.frames; ++k) {
        clock->frame = k;
        music.Reach(StepTime{k, kFps});
        if (!runner->Frame())
            break;
        glFinish();
        result->drawnShare += glowPass.LastDrawnShare();
        ++drawn;
    }
    result->seconds += BenchNow() - start;
    result->cpu += BenchProcessCpu() - cpuStart;
    result->frames += drawn;
    ReadBack(pixels);
    uint64_t sum = Checksum(*pixels);
    if (result->checksum != 0 && result->checksum != sum)
        result->varies = true;
    result->checksum = sum;
}

bool Wanted(const char* name, int argc, char** argv, int first)
{
    if (first >= argc)
        return true;
    for (int i = first; i < argc; ++i)
        if (strcmp(argv[i], name) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: scene_fps SHOW_FOLDER [frames] [rounds] [reference|glow|layers|models|fast|whole ...]\n");
        return 2;
    }
    const int frames = argc > 2 ? atoi(argv[2]) : 30;
    const int rounds = argc > 3 ? atoi(argv[3]) : 2;
    if (frames < 1 || rounds < 1 || chdir(argv[1]) != 0)
        return 2;
    std::vector<PathSet> sets;
    for (const PathSet& set : kPathSets)
        if (Wanted(set.name, argc, argv, 4))
            sets.push_back(set);
    if (sets.empty()) {
        fprintf(stderr, "scene_fps: no such path set\n");
        return 2;
    }

    // As the export opens it: unseen, the music stepped, not played.
    BenchShow show(kFps);
    if (!show.Open("scene_fps"))
        return 1;
    ShowRunner& runner = show.runner;
    FixedClock& clock = show.clock;

    const std::vector<Scene> scenes = SceneSpans(frames);
    std::vector<unsigned char> pixels;
    // Each path builds what it needs once; the glow composite's first call
    // only records.
    for (const PathSet& set : sets) {
        Result warm;
        PlayScene(&runner, &clock, Scene{scenes[0].firstFrame, 2}, set, &warm, &pixels);
    }
    glowPass.SetPath(GlowPath::Reference);
    GlowFrame();

    std::vector<std::vector<Result>> results(scenes.size(), std::vector<Result>(sets.size()));
    std::vector<double> glowSeconds(scenes.size(), 0.0), glowCpu(scenes.size(), 0.0);
    double clearSeconds = 0.0, readSeconds = 0.0, pboIssueSeconds = 0.0, pboMapSeconds = 0.0;
    // A readback into a pixel buffer object, mapped after the next frame's
    // drawing has been issued: it helps only where the renderer copies the
    // pixels out while it draws.
    GLuint pbo = 0;
    if (GLEW_ARB_pixel_buffer_object) {
        glGenBuffers(1, &pbo);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(kWidth) * kHeight * 3, nullptr, GL_STREAM_READ);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    int64_t timedOps = 0;
    for (int r = 0; r < rounds; ++r) {
        for (size_t s = 0; s < scenes.size(); ++s) {
            glowPass.SetPath(GlowPath::Reference);
            double start = BenchNow();
            double cpuStart = BenchProcessCpu();
            for (int64_t i = 0; i < scenes[s].frames; ++i)
                GlowFrame();
            glowSeconds[s] += BenchNow() - start;
            glowCpu[s] += BenchProcessCpu() - cpuStart;
            for (size_t p = 0; p < sets.size(); ++p)
                PlayScene(&runner, &clock, scenes[s], sets[p], &results[s][p], &pixels);
            // What one window clear and one readback cost, for the table's
            // notes.
            for (int i = 0; i < 4; ++i, ++timedOps) {
                glFinish();
                start = BenchNow();
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                glFinish();
                clearSeconds += BenchNow() - start;
                start = BenchNow();
                ReadBack(&pixels);
                readSeconds += BenchNow() - start;
                if (!pbo)
                    continue;
                glFinish();
                start = BenchNow();
                glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
                glReadPixels(0, 0, kWidth, kHeight, GL_BGR, GL_UNSIGNED_BYTE, nullptr);
                glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
                pboIssueSeconds += BenchNow() - start;
                GlowFrame(); // the next frame, drawn between
                start = BenchNow();
                glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo);
                // The writer copies from the mapping as it copies from
                // memory: only the mapping itself is timed.
                glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
                glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
                glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
                pboMapSeconds += BenchNow() - start;
            }
        }
    }

    printf("scenes at %d x %d, fixed clock at %d fps, frames finished one by one; %d round%s of up to %d "
           "frames per scene and path set (fps, and the ratio to the reference glow composite alone):\n",
           kWidth, kHeight, kFps, rounds, rounds == 1 ? "" : "s", frames);
    printf("%-6s %6s %8s", "scene", "frames", "glow");
    for (const PathSet& set : sets)
        printf(" %16s", set.name);
    printf("\n");
    double glowAll = 0.0;
    int64_t glowFrames = 0;
    for (size_t s = 0; s < scenes.size(); ++s) {
        const int64_t n = scenes[s].frames * rounds;
        const double glowFps = double(n) / glowSeconds[s];
        glowAll += glowSeconds[s];
        glowFrames += n;
        printf("%02zu     %6lld %8.2f", s, static_cast<long long>(n), glowFps);
        for (const Result& result : results[s]) {
            if (result.ended)
                printf(" %16s", "(ended)");
            else
                printf("   %6.2f (%4.2fx)", result.Fps(), result.Fps() / glowFps);
        }
        printf("\n");
    }
    printf("glow composite alone over the run: %.2f fps\n", double(glowFrames) / glowAll);
    printf("CPU per frame, all threads, in ms (and the glow composite's over the scene's, the same ratio in "
           "CPU):\n");
    printf("%-6s %8s", "scene", "glow");
    for (const PathSet& set : sets)
        printf(" %16s", set.name);
    printf("\n");
    for (size_t s = 0; s < scenes.size(); ++s) {
        const int64_t n = scenes[s].frames * rounds;
        const double glowMs = 1000.0 * glowCpu[s] / double(n);
        printf("%02zu     %8.1f", s, glowMs);
        for (const Result& result : results[s]) {
            if (result.ended || result.frames == 0) {
                printf(" %16s", "(ended)");
                continue;
            }
            const double ms = 1000.0 * result.cpu / double(result.frames);
            printf("   %6.1f (%4.2fx)", ms, glowMs / ms);
        }
        printf("\n");
    }
    printf("share of the viewport the glow shader drew (1 where it is not the path):\n");
    for (size_t s = 0; s < scenes.size(); ++s) {
        printf("%02zu", s);
        for (size_t p = 0; p < sets.size(); ++p) {
            const Result& result = results[s][p];
            printf("  %s %.2f", sets[p].name, result.frames ? result.drawnShare / double(result.frames) : 0.0);
        }
        printf("\n");
    }
    printf("one window clear (colour and depth): %.2f ms; one readback (BGR): %.2f ms\n",
           1000.0 * clearSeconds / double(timedOps), 1000.0 * readSeconds / double(timedOps));
    if (pbo)
        printf("readback into a pixel buffer object: %.2f ms to issue, %.2f ms to map it a frame "
               "later\n",
               1000.0 * pboIssueSeconds / double(timedOps), 1000.0 * pboMapSeconds / double(timedOps));
    printf("checksums of each scene's last frame (the same in every round unless marked):\n");
    for (size_t s = 0; s < scenes.size(); ++s) {
        printf("%02zu", s);
        for (size_t p = 0; p < sets.size(); ++p)
            printf("  %s %016llx%s", sets[p].name, static_cast<unsigned long long>(results[s][p].checksum),
                   results[s][p].varies ? " (varies)" : "");
        printf("\n");
    }
    // The white tiles keep every pixel: the last frames must match.
    int fast = -1, whole = -1;
    for (size_t p = 0; p < sets.size(); ++p) {
        if (strcmp(sets[p].name, "fast") == 0)
            fast = int(p);
        if (strcmp(sets[p].name, "whole") == 0)
            whole = int(p);
    }
    if (fast >= 0 && whole >= 0) {
        int differ = 0;
        for (size_t s = 0; s < scenes.size(); ++s)
            differ += results[s][size_t(fast)].checksum != results[s][size_t(whole)].checksum;
        printf("fast against whole: %s\n", differ ? "PICTURES DIFFER" : "the same picture in every scene");
        if (differ)
            return 1;
    }
    return 0;
}
