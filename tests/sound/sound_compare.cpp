// Compares a recording of the null sink's monitor (raw float32 stereo at
// 44100 Hz) with the music as the audio layer renders it from a start time:
//
//   sound_compare REC.raw MUSIC.ogg FROM_SECONDS
//
// Finds where the music begins in the recording, then goes through it
// block by block. Prints, one fact a line:
//   aligned R M        recording frame R holds music frame M
//   compared S N       seconds compared, in N blocks of 1024 frames
//   gaps G L           silent runs of 1 ms or more where the music has
//                      sound, and the longest in ms
//   mismatched K E     blocks differing by more than 0.001, largest difference
//   gap T L            each gap (the first 20): seconds into the music, ms
// Exit 0 when it could align at all.
//
//   sound_compare --segments REC.raw MUSIC.ogg FROM_SECONDS HINT_SECONDS
//
// For a recording with a break in it (a pause, then play elsewhere): the
// stretches of sound separated by 0.3 s or more of silence, the first
// looked for in the music near FROM_SECONDS, the second near HINT_SECONDS.
// Prints "segment K START END WORST": music seconds where the stretch
// begins and ends, and its largest difference from the music.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/stream_mixer.h"

namespace {

const int kRate = 44100;
const int kBlock = 1024;
const int kGapFrames = kRate / 1000; // 1 ms
const float kSound = 1e-3f;          // above this the music has sound
const float kSame = 1e-3f;           // block difference allowed

std::vector<float> ReadRaw(const char* path)
{
    std::vector<float> samples;
    FILE* f = fopen(path, "rb");
    if (!f)
        return samples;
    float chunk[4096];
    size_t got;
    while ((got = fread(chunk, sizeof(float), 4096, f)) > 0)
        samples.insert(samples.end(), chunk, chunk + got);
    fclose(f);
    samples.resize(samples.size() / 2 * 2);
    return samples;
}

bool Silent(const std::vector<float>& s, size_t frame)
{
    return s[2 * frame] == 0.0f && s[2 * frame + 1] == 0.0f;
}

} // namespace

std::vector<float> Decode(const char* path, double from)
{
    std::vector<float> music, block(2 * kBlock);
    StreamMixer mixer(kRate);
    if (mixer.Open(path) != OggDecoder::OpenResult::Ok)
        return music;
    mixer.SeekFrame(uint64_t(from * mixer.SampleRate()));
    for (;;) {
        int got = mixer.Pull(block.data(), kBlock, nullptr, nullptr);
        if (got <= 0)
            break;
        music.insert(music.end(), block.begin(), block.begin() + 2 * got);
    }
    for (float& v : music)
        v = std::clamp(v, -1.0f, 1.0f); // as the output clamps
    return music;
}

int Segments(const char* recPath, const char* musicPath, double from, double hint)
{
    std::vector<float> rec = ReadRaw(recPath);
    std::vector<float> music = Decode(musicPath, 0.0);
    const size_t recFrames = rec.size() / 2, musicFrames = music.size() / 2;
    const size_t breakFrames = size_t(0.3 * kRate);
    std::vector<std::pair<size_t, size_t>> stretches; // [start, end) in the recording
    size_t f = 0;
    while (f < recFrames) {
        while (f < recFrames && Silent(rec, f))
            ++f;
        if (f >= recFrames)
            break;
        size_t start = f, quiet = 0, end = f;
        for (; f < recFrames && quiet < breakFrames; ++f) {
            if (Silent(rec, f)) {
                ++quiet;
            } else {
                quiet = 0;
                end = f + 1;
            }
        }
        stretches.push_back({start, end});
    }
    const double hints[2] = {from, hint};
    for (size_t k = 0; k < stretches.size() && k < 2; ++k) {
        const size_t start = stretches[k].first, length = stretches[k].second - stretches[k].first;
        const size_t window = std::min<size_t>(2048, length);
        long centre = long(hints[k] * kRate), best = -1;
        double bestError = 1e30;
        for (long m = std::max(0L, centre - 2 * kRate); m <= centre + 2 * kRate; ++m) {
            if (size_t(m) + window > musicFrames)
                break;
            double error = 0.0;
            for (size_t i = 0; i < window && error < bestError; ++i)
                for (int c = 0; c < 2; ++c) {
                    double d = rec[2 * (start + i) + size_t(c)] - music[2 * (size_t(m) + i) + size_t(c)];
                    error += d * d;
                }
            if (error < bestError) {
                bestError = error;
                best = m;
            }
        }
        if (best < 0)
            return 1;
        float worst = 0.0f;
        for (size_t i = 0; i < length && size_t(best) + i < musicFrames; ++i)
            for (int c = 0; c < 2; ++c)
                worst = std::max(worst, std::fabs(rec[2 * (start + i) + size_t(c)] -
                                                  music[2 * (size_t(best) + i) + size_t(c)]));
        printf("segment %zu %.3f %.3f %.6f\n", k + 1, double(best) / kRate, double(size_t(best) + length) / kRate,
               double(worst));
    }
    return stretches.empty() ? 1 : 0;
}

int main(int argc, char** argv)
{
    if (argc == 6 && !strcmp(argv[1], "--segments"))
        return Segments(argv[2], argv[3], atof(argv[4]), atof(argv[5]));
    if (argc != 4) {
        fprintf(stderr, "usage: sound_compare REC.raw MUSIC.ogg FROM_SECONDS\n");
        return 2;
    }
    std::vector<float> rec = ReadRaw(argv[1]);
    std::vector<float> music = Decode(argv[2], atof(argv[3]));
    if (music.empty()) {
        fprintf(stderr, "cannot decode %s\n", argv[2]);
        return 1;
    }
    const size_t recFrames = rec.size() / 2, musicFrames = music.size() / 2;

    // The first sound in each, then the offset near it that fits best.
    size_t r0 = 0, m0 = 0;
    while (r0 < recFrames && Silent(rec, r0))
        ++r0;
    while (m0 < musicFrames && std::fabs(music[2 * m0]) + std::fabs(music[2 * m0 + 1]) == 0.0f)
        ++m0;
    if (r0 >= recFrames || m0 >= musicFrames) {
        fprintf(stderr, "no sound in the recording or the music\n");
        return 1;
    }
    long best = 0;
    double bestError = 1e30;
    for (long shift = -256; shift <= 256; ++shift) {
        long r = long(r0) + shift;
        if (r < 0)
            continue;
        double error = 0.0;
        for (size_t i = 0; i < 8192 && size_t(r) + i < recFrames && m0 + i < musicFrames; ++i)
            for (int c = 0; c < 2; ++c) {
                double d = rec[2 * (size_t(r) + i) + size_t(c)] - music[2 * (m0 + i) + size_t(c)];
                error += d * d;
            }
        if (error < bestError) {
            bestError = error;
            best = r;
        }
    }
    const size_t start = size_t(best);
    // The recording ends in silence once the program has gone.
    size_t last = recFrames;
    while (last > start && Silent(rec, last - 1))
        --last;
    const size_t span = std::min(last - start, musicFrames - m0);
    const size_t blocks = span / kBlock;

    int gaps = 0, mismatched = 0;
    size_t longest = 0;
    float largest = 0.0f;
    size_t run = 0;
    bool runHasSound = false;
    std::vector<std::pair<size_t, size_t>> where; // gap start (music frame), length
    for (size_t i = 0; i < blocks * kBlock; ++i) {
        size_t r = start + i, m = m0 + i;
        bool sound = std::fabs(music[2 * m]) > kSound || std::fabs(music[2 * m + 1]) > kSound;
        if (Silent(rec, r)) {
            ++run;
            runHasSound = runHasSound || sound;
        }
        if (!Silent(rec, r) || i + 1 == blocks * kBlock) {
            if (run >= size_t(kGapFrames) && runHasSound) {
                ++gaps;
                longest = std::max(longest, run);
                where.push_back({i + 1 - run, run});
            }
            run = 0;
            runHasSound = false;
        }
    }
    for (size_t b = 0; b < blocks; ++b) {
        float worst = 0.0f;
        for (size_t i = 0; i < size_t(kBlock); ++i)
            for (int c = 0; c < 2; ++c)
                worst = std::max(worst, std::fabs(rec[2 * (start + b * kBlock + i) + size_t(c)] -
                                                  music[2 * (m0 + b * kBlock + i) + size_t(c)]));
        if (worst > kSame)
            ++mismatched;
        largest = std::max(largest, worst);
    }
    printf("aligned %zu %zu\n", start, m0);
    printf("compared %.2f %zu\n", double(blocks * kBlock) / kRate, blocks);
    printf("gaps %d %.1f\n", gaps, double(longest) * 1000.0 / kRate);
    printf("mismatched %d %.6f\n", mismatched, double(largest));
    for (size_t g = 0; g < where.size() && g < 20; ++g)
        printf("gap %.3f %.1f\n", double(where[g].first) / kRate, double(where[g].second) * 1000.0 / kRate);
    return 0;
}
