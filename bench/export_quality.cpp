// What the export's encoder settings and colour conversion cost and keep,
// on the show's own frames: the frames of each scene asked for (the first
// second after its cut, at 1920 x 1080, 60 fps) are drawn once, then
//  - converted to the encoder's YUV 4:2:0 as the writer converts them, with
//    and without SWS_FULL_CHR_H_INP: the calling thread's CPU per frame,
//    and how far the planes differ;
//  - encoded through the video writer at each preset and CRF asked for,
//    the process's CPU for the encode (the encoder's threads included) and
//    the file's size printed;
//  - written top-down as raw BGR to FOLDER/frames.bgr, and each encode to
//    FOLDER/PRESET-CRF.mp4, for bench/export_quality.sh to measure PSNR and
//    SSIM against.
//
// Usage: export_quality SHOW_FOLDER OUT_FOLDER FRAMES SCENE[,SCENE...] PRESET:CRF ...
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "bench_support.h"
#include "core/show_clock.h"
#include "scenes/scene_common.h"
#include "shell/globals.h"
#include "shell/show_runner.h"
#include "shell/show_surface.h"
#include "shell/video_writer.h"

namespace {

const int kFps = 60;
const int kWidth = 1920;
const int kHeight = 1080;

struct Planes {
    std::vector<unsigned char> y, u, v;
};

// One bottom-up BGR frame to YUV 4:2:0, HD matrix at video range, as the
// writer sets its conversion up; flags beside SWS_BILINEAR | SWS_ACCURATE_RND.
struct Converter {
    SwsContext* context = nullptr;
    explicit Converter(int extraFlags)
    {
        context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                 SWS_BILINEAR | SWS_ACCURATE_RND | extraFlags, nullptr, nullptr, nullptr);
        const int* anyMatrix = sws_getCoefficients(SWS_CS_DEFAULT);
        sws_setColorspaceDetails(context, anyMatrix, 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }
    ~Converter() { sws_freeContext(context); }
    void Convert(const unsigned char* bgr, Planes* out)
    {
        out->y.resize(size_t(kWidth) * kHeight);
        out->u.resize(size_t(kWidth / 2) * (kHeight / 2));
        out->v.resize(out->u.size());
        const uint8_t* src[1] = {bgr + size_t(kHeight - 1) * kWidth * 3};
        const int srcStride[1] = {-kWidth * 3};
        uint8_t* dst[3] = {out->y.data(), out->u.data(), out->v.data()};
        const int dstStride[3] = {kWidth, kWidth / 2, kWidth / 2};
        sws_scale(context, src, srcStride, 0, kHeight, dst, dstStride);
    }
};

struct PlaneDifference {
    long differing = 0;
    int largest = 0;
    double meanAbs = 0.0;
};

PlaneDifference Compare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    PlaneDifference d;
    double sum = 0.0;
    for (size_t k = 0; k < a.size(); ++k) {
        const int diff = std::abs(int(a[k]) - int(b[k]));
        d.differing += diff != 0;
        d.largest = std::max(d.largest, diff);
        sum += diff;
    }
    d.meanAbs = sum / double(a.size());
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: export_quality SHOW_FOLDER OUT_FOLDER FRAMES SCENE[,SCENE...] PRESET:CRF ...\n");
        return 2;
    }
    const std::string out = argv[2][0] == '/' ? argv[2] : std::string(getcwd(nullptr, 0)) + "/" + argv[2];
    const int frames = atoi(argv[3]);
    std::vector<int> wanted;
    for (const char* p = argv[4]; *p;) {
        wanted.push_back(atoi(p));
        p = strchr(p, ',');
        if (!p)
            break;
        ++p;
    }
    if (frames < 1 || wanted.empty() || chdir(argv[1]) != 0)
        return 2;

    BenchShow show(kFps);
    if (!show.Open("export_quality"))
        return 1;
    ShowRunner& runner = show.runner;
    FixedClock& clock = show.clock;
    const std::vector<int64_t> firsts = ShowSceneFrames(kFps).firstFrames;

    // The frames, bottom-up as read back.
    const size_t frameBytes = size_t(ReadBackStride(kWidth)) * kHeight;
    std::vector<std::vector<unsigned char>> drawn;
    for (int scene : wanted) {
        if (scene < 0 || size_t(scene) >= firsts.size())
            return 2;
        TimelineCatchUp music(&demo, musicStream.SampleRate());
        if (!runner.SeekTo(StepTime{firsts[size_t(scene)], kFps}, kFps, &music))
            return 1;
        for (int64_t k = firsts[size_t(scene)]; k < firsts[size_t(scene)] + frames; ++k) {
            clock.frame = k;
            music.Reach(StepTime{k, kFps});
            if (!runner.Frame())
                break;
            drawn.emplace_back(frameBytes);
            ReadBackPicture(drawn.back().data(), kWidth, kHeight);
        }
    }
    FILE* raw = fopen((out + "/frames.bgr").c_str(), "wb");
    if (!raw)
        return 1;
    for (const auto& frame : drawn)
        for (int y = kHeight - 1; y >= 0; --y)
            fwrite(frame.data() + size_t(y) * ReadBackStride(kWidth), 1, size_t(kWidth) * 3, raw);
    fclose(raw);

    // The conversion both ways.
    Converter plain(0), full(SWS_FULL_CHR_H_INP);
    Planes a, b;
    double plainCpu = 0.0, fullCpu = 0.0;
    PlaneDifference dy, du, dv;
    for (const auto& frame : drawn) {
        double t = BenchThreadCpu();
        plain.Convert(frame.data(), &a);
        plainCpu += BenchThreadCpu() - t;
        t = BenchThreadCpu();
        full.Convert(frame.data(), &b);
        fullCpu += BenchThreadCpu() - t;
        PlaneDifference y = Compare(a.y, b.y), u = Compare(a.u, b.u), v = Compare(a.v, b.v);
        dy.differing += y.differing;
        dy.largest = std::max(dy.largest, y.largest);
        du.largest = std::max(du.largest, u.largest);
        dv.largest = std::max(dv.largest, v.largest);
        du.meanAbs += u.meanAbs / double(drawn.size());
        dv.meanAbs += v.meanAbs / double(drawn.size());
    }
    const double n = double(drawn.size());
    printf("conversion of %zu frames, calling thread's CPU per frame: bilinear %.2f ms, with "
           "SWS_FULL_CHR_H_INP %.2f ms\n",
           drawn.size(), 1000.0 * plainCpu / n, 1000.0 * fullCpu / n);
    printf("  Y samples that differ: %ld (largest %d); U mean |d| %.4f (largest %d), V mean |d| %.4f (largest %d)\n",
           dy.differing, dy.largest, du.meanAbs, du.largest, dv.meanAbs, dv.largest);

    // Each encode, from frames in memory: only the writer's work is timed.
    std::vector<float> silence(size_t(48000 / kFps) * 2, 0.0f);
    for (int i = 5; i < argc; ++i) {
        std::string setting = argv[i];
        const size_t colon = setting.find(':');
        if (colon == std::string::npos)
            return 2;
        const std::string preset = setting.substr(0, colon);
        const int crf = atoi(setting.c_str() + colon + 1);
        const std::string path = out + "/" + preset + "-" + std::to_string(crf) + ".mp4";
        VideoWriter writer;
        writer.UseQuality(preset.c_str(), crf);
        std::string error;
        const double cpu = BenchProcessCpu();
        const double wall = BenchNow();
        if (!writer.Open(path.c_str(), kWidth, kHeight, kFps, 48000, 2, &error)) {
            fprintf(stderr, "export_quality: %s\n", error.c_str());
            return 1;
        }
        for (const auto& frame : drawn)
            if (!writer.AddAudio(silence.data(), 48000 / kFps) ||
                !writer.AddFrame(frame.data(), ReadBackStride(kWidth), true))
                break;
        if (!writer.Finish(&error)) {
            fprintf(stderr, "export_quality: %s\n", error.c_str());
            return 1;
        }
        const double used = BenchProcessCpu() - cpu;
        FILE* f = fopen(path.c_str(), "rb");
        long size = 0;
        if (f) {
            fseek(f, 0, SEEK_END);
            size = ftell(f);
            fclose(f);
        }
        printf("encode %s crf %d: CPU %.1f ms a frame (all threads), wall %.1f ms a frame, %.1f kB a frame\n",
               preset.c_str(), crf, 1000.0 * used / n, 1000.0 * (BenchNow() - wall) / n, double(size) / 1024.0 / n);
    }
    return 0;
}
