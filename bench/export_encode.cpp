// Encodes synthetic 1920 x 1080 frames (a scrolling soft gradient with
// grain, white flashes) with a stereo tone through VideoWriter and prints the encode
// rate. The frames are made on the calling thread as rendering would be;
// the time spent making them is printed too.
//
//   export_encode [frames=300] [preset crf] [output=export_encode.mp4]
// (without a preset and crf, the writer's defaults)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/video_writer.h"

namespace {

const int kWidth = 1920;
const int kHeight = 1080;
const int kFps = 60;
const int kRate = 48000;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A picture twice as wide as the frame: a soft gradient with a wave and
// some grain, so that the encoder has real work. Frames scroll through it.
std::vector<unsigned char> MakeBackdrop()
{
    std::vector<unsigned char> wide(size_t(kWidth) * 2 * kHeight * 3);
    unsigned seed = 12345u;
    for (int y = 0; y < kHeight; ++y) {
        float fy = float(y) / kHeight;
        for (int x = 0; x < kWidth * 2; ++x) {
            float fx = float(x) / kWidth;
            float wave = 0.5f + 0.5f * std::sin(3.14159265f * fx + 4.0f * fy);
            seed = seed * 1664525u + 1013904223u;
            float grain = float(seed >> 28) / 15.0f * 0.03f;
            float b = 0.15f + 0.6f * wave * fy + grain;
            unsigned char* p = &wide[(size_t(y) * kWidth * 2 + x) * 3];
            p[0] = (unsigned char)(255.0f * std::fmin(b * 1.1f, 1.0f));
            p[1] = (unsigned char)(255.0f * std::fmin(b * 0.9f, 1.0f));
            p[2] = (unsigned char)(255.0f * std::fmin(b * 0.7f, 1.0f));
        }
    }
    return wide;
}

// Bottom row first, BGR, like a read-back frame; every 120 frames a white
// flash fades out over 8 frames.
void MakeFrame(int k, const std::vector<unsigned char>& backdrop, std::vector<unsigned char>& out)
{
    int shift = (k * 7) % kWidth;
    int flash = k % 120 < 8 ? 256 - 32 * (k % 120) : 0;
    for (int y = 0; y < kHeight; ++y) {
        const unsigned char* from = &backdrop[(size_t(y) * kWidth * 2 + shift) * 3];
        unsigned char* to = &out[size_t(y) * kWidth * 3];
        if (flash == 0) {
            memcpy(to, from, size_t(kWidth) * 3);
            continue;
        }
        for (int i = 0; i < kWidth * 3; ++i)
            to[i] = (unsigned char)((from[i] * (256 - flash) + 255 * flash) >> 8);
    }
}

} // namespace

int main(int argc, char** argv)
{
    int frames = argc > 1 ? atoi(argv[1]) : 300;
    const bool ownQuality = argc > 3;
    const char* preset = ownQuality ? argv[2] : "(default)";
    int crf = ownQuality ? atoi(argv[3]) : 0;
    const char* output = argc > 4 ? argv[4] : "export_encode.mp4";
    if (frames <= 0) {
        fprintf(stderr, "export_encode: frames must be positive\n");
        return 2;
    }

    VideoWriter writer;
    if (ownQuality)
        writer.UseQuality(preset, crf);
    std::string error;
    if (!writer.Open(output, kWidth, kHeight, kFps, kRate, 2, &error)) {
        fprintf(stderr, "export_encode: %s\n", error.c_str());
        return 1;
    }
    std::vector<unsigned char> backdrop = MakeBackdrop();
    std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 3);
    const int samplesPerFrame = kRate / kFps;
    std::vector<float> sound(size_t(samplesPerFrame) * 2);
    double making = 0.0;
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < frames; ++k) {
        auto made = std::chrono::steady_clock::now();
        MakeFrame(k, backdrop, frame);
        for (int i = 0; i < samplesPerFrame; ++i) {
            float s = 0.3f * std::sin(2.0f * 3.14159265f * 440.0f * float(k * samplesPerFrame + i) / kRate);
            sound[size_t(i) * 2] = sound[size_t(i) * 2 + 1] = s;
        }
        making += Seconds(made);
        if (!writer.AddAudio(sound.data(), samplesPerFrame) ||
            !writer.AddFrame(frame.data(), kWidth * 3, true))
            break;
    }
    bool ok = writer.Finish(&error);
    double total = Seconds(start);
    if (!ok) {
        fprintf(stderr, "export_encode: %s\n", error.c_str());
        return 1;
    }
    printf("export_encode: %d frames %dx%d preset %s crf %d: %.2f s, %.2f fps "
           "(making frames on the caller: %.2f s)\n",
           frames, kWidth, kHeight, preset, crf, total, frames / total, making);
    return 0;
}
