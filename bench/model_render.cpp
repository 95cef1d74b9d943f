// Frames per second of a generated model of about 10k, 50k and 100k faces
// drawn through RyModel3DS::Render inside the glow capture, through each
// model path (--models), the CPU time of DrawNode per frame on each, and the
// bare glow pass (clear, capture, composite) for
// comparison. Usage: model_render_bench [frames]
#include <GL/glew.h>
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <cstdio>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <time.h>

#include "bench_support.h"
#include "core/window.h"
#include "shell/show_surface.h"
#include "assets/model3ds.h"
#include "assets/model_draw_path.h"
#include "postfx/glow_pass.h"
#include "tools/fixture3ds.h"

namespace {

double Now(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A wavy sheet split into meshes of at most 40,000 faces (16-bit points),
// two materials alternating by row, seen by an animated camera.
bool WriteModel(const char* path, int targetFaces)
{
    Lib3dsFile* file = NewFixtureFile(100);
    const char* materials[2] = {"M0", "M1"};
    for (const char* name : materials)
        AddFixtureMaterial(file, name, nullptr, nullptr, nullptr)->shininess = 0.3f;
    AddFixtureCamera(file, "Cam", {0, -60, 40}, {0, 0, 0}, 60.0f, true, 60000);

    const int kMeshFaces = 40000;
    int meshes = (targetFaces + kMeshFaces - 1) / kMeshFaces;
    for (int k = 0; k < meshes; ++k) {
        int faces = targetFaces / meshes;
        int columns = 100;
        int rows = faces / (2 * columns);
        char name[16];
        snprintf(name, sizeof name, "Sheet%d", k);
        FixtureMesh sheet;
        sheet.name = name;
        for (int r = 0; r <= rows; ++r) {
            for (int c = 0; c <= columns; ++c) {
                float x = -50.0f + 100.0f * c / columns;
                float y = -50.0f + 100.0f * (r + k * rows) / (rows * meshes);
                sheet.points.push_back({x, y, 2.0f * __builtin_sinf(x * 0.3f) * __builtin_cosf(y * 0.2f)});
                sheet.texels.push_back({float(c) / columns, float(r) / rows});
            }
        }
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                unsigned a = unsigned(r * (columns + 1) + c), b = a + 1;
                unsigned d = a + unsigned(columns) + 1, e = d + 1;
                sheet.faces.insert(sheet.faces.end(), {a, b, e, a, e, d});
                sheet.faceMaterials.insert(sheet.faceMaterials.end(), 2, materials[r & 1]);
            }
        }
        AddFixtureMesh(file, sheet);
        AddFixtureObjectNode(file, name, k);
    }
    return SaveFixture(file, path);
}

int FaceCount(Lib3dsFile* file)
{
    int faces = 0;
    for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next)
        faces += int(mesh->faces);
    return faces;
}

// One shown frame: the model (none for the bare pass) inside the glow
// capture, then the composite.
void ShowFrame(RyGlowPass& glow, RyModel3DS* model, float time)
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    DrawGlowWrapped(glow, [&] {
        if (model)
            model->Render(time);
    });
    BenchFrameDone();
}

} // namespace

int main(int argc, char** argv)
{
    int frames = argc > 1 ? atoi(argv[1]) : 300;
    ShowSurface surface;
    if (!OpenBenchContext(&surface))
        return 1;

    RyGlowPass glow;
    glow.Create();

    // The bare pass through the reference composite: the floor that the
    // show's frames are measured against.
    glow.SetPath(GlowPath::Reference);
    double start = Now(CLOCK_MONOTONIC);
    for (int i = 0; i < frames; ++i)
        ShowFrame(glow, nullptr, 0.0f);
    glFinish();
    double bareFps = frames / (Now(CLOCK_MONOTONIC) - start);
    printf("bare glow pass: %.2f fps (%d frames, reference composite)\n", bareFps, frames);
    // "glow" as the second argument: the bare pass only, for comparisons.
    if (argc > 2 && strcmp(argv[2], "glow") == 0)
        return 0;
    // The models as the show draws them, through its fastest composite.
    glow.SetPath(GlowPath::Auto);

    for (int target : {10000, 50000, 100000}) {
        char path[64];
        snprintf(path, sizeof path, "bench_%d.3ds", target);
        if (!WriteModel(path, target))
            return 1;
        RyModel3DS model;
        model.Load(path);
        model.SelectCamera(0);
        int faces = FaceCount(model.File());

        // DrawNode through each path in turn on every frame, so that both
        // meet the same load on a shared machine.
        const ModelPath paths[2] = {ModelPath::Reference, ModelPath::Auto};
        double drawNodeCpu[2] = {0.0, 0.0};
        start = Now(CLOCK_MONOTONIC);
        for (int i = 0; i < frames; ++i) {
            ShowFrame(glow, &model, float(i) / 30.0f);

            // DrawNode alone, on this thread's CPU clock, with the state
            // Render sets around it; drawn outside the shown frame.
            for (int p = 0; p < 2; ++p) {
                model.SetPath(paths[p]);
                glPushAttrib(GL_ALL_ATTRIB_BITS);
                glFinish();
                double cpu = Now(CLOCK_THREAD_CPUTIME_ID);
                model.DrawNodes();
                drawNodeCpu[p] += Now(CLOCK_THREAD_CPUTIME_ID) - cpu;
                glFinish();
                glPopAttrib();
            }
            model.SetPath(ModelPath::Auto);
        }
        // The DrawNode passes are not part of the shown frames' time.
        double elapsed = Now(CLOCK_MONOTONIC) - start;
        printf("%6d faces: %.2f fps including the DrawNode passes; DrawNode CPU per frame: reference %.2f ms, "
               "auto %.2f ms (%.1f times less)\n",
               faces, frames / elapsed, 1000.0 * drawNodeCpu[0] / frames, 1000.0 * drawNodeCpu[1] / frames,
               drawNodeCpu[0] / drawNodeCpu[1]);

        // Frames alone, without the extra DrawNode passes, through each path.
        for (ModelPath path : paths) {
            model.SetPath(path);
            start = Now(CLOCK_MONOTONIC);
            for (int i = 0; i < frames; ++i)
                ShowFrame(glow, &model, float(i) / 30.0f);
            glFinish();
            printf("%6d faces: %.2f fps (Render inside the glow capture, --models %s)\n", faces,
                   frames / (Now(CLOCK_MONOTONIC) - start), ModelPathName(path));
        }
        model.SetPath(ModelPath::Auto);
    }
    return 0;
}
