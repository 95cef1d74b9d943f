// Compares a recording of the null sink's monitor (raw float32 at 44100 Hz)
// with the music as the audio layer renders it from a start time:
//
//   sound_compare REC.raw MUSIC.ogg FROM_SECONDS
//
// The recording is stereo. Finds where the music begins in it, then goes
// through it sample by sample. A silent run where the music has sound (an
// underrun: the server played silence) is a gap; after one the music is
// looked for again near where it stopped, so that what follows is compared
// as what it is. Prints, one fact a line:
//   aligned R M        recording frame R holds music frame M
//   compared S N       seconds compared, in N blocks of 1024 frames
//   gaps G L T         silent runs of 1 ms or more where the music has
//                      sound, the longest and all of them together in ms
//   mismatched K E     blocks differing by more than 0.001 outside the
//                      gaps (after each the music is looked for again
//                      nearby), largest difference
//   gap T L R          each gap (the first 20): seconds into the music, ms,
//                      seconds into the recording
// Exit 0 when it could align at all.
//
//   sound_compare --beside REC4.raw MUSIC.ogg FROM_SECONDS
//
// A four-channel recording of the program (front pair) and of a peer
// client (rear pair) that played the same music from the same time through
// the same server, side by side. Prints the figures above for each, their
// keys prefixed "show-" and "peer-", and
//   unmatched U        the show's gaps with none of the peer's within
//                      0.5 s of the recording
//
//   sound_compare --music MUSIC.ogg FROM_SECONDS SECONDS OUT.raw
//
// Writes SECONDS of the music from FROM_SECONDS as raw float32 stereo,
// for the peer to play.
//
//   sound_compare --segments REC.raw MUSIC.ogg FROM_SECONDS HINT_SECONDS
//
// For a recording with a break in it (a pause, then play elsewhere): the
// two stretches of sound either side of its longest silence (0.3 s or
// more), the first looked for in the music near FROM_SECONDS, the second
// near HINT_SECONDS (its underruns' silence taken out for the fit), then
// compared as above. Prints "segment K START END MISMATCHED GAPS LARGEST":
// music seconds where the stretch begins and ends, its blocks differing
// from the music outside its gaps, its gaps, and the largest difference.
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
const size_t kFit = 2048;            // frames fitted to find the music again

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

struct Gap {
    size_t music, length, recording; // frames
};

struct Figures {
    size_t start = 0, m0 = 0; // recording frame that holds music frame m0
    size_t mEnd = 0;          // music frame where the comparison ended
    size_t blocks = 0;
    std::vector<Gap> gaps;
    int mismatched = 0;
    float largest = 0.0f;
};

bool HasSound(const std::vector<float>& music, size_t m)
{
    return std::fabs(music[2 * m]) > kSound || std::fabs(music[2 * m + 1]) > kSound;
}

// The music frame in [low, high] whose next `window` frames best fit the
// recording's from frame r, or -1.
long BestFit(const std::vector<float>& rec, size_t r, const std::vector<float>& music, long low, long high,
             size_t window)
{
    const size_t recFrames = rec.size() / 2, musicFrames = music.size() / 2;
    long best = -1;
    double bestError = 1e30;
    for (long m = std::max(0L, low); m <= high && size_t(m) < musicFrames; ++m) {
        double error = 0.0;
        for (size_t i = 0; i < window && r + i < recFrames && size_t(m) + i < musicFrames && error < bestError; ++i)
            for (int c = 0; c < 2; ++c) {
                double d = rec[2 * (r + i) + size_t(c)] - music[2 * (size_t(m) + i) + size_t(c)];
                error += d * d;
            }
        if (error < bestError) {
            bestError = error;
            best = m;
        }
    }
    return best;
}

// Compares the recording up to frame `last` with the music, recording
// frame f->start holding music frame f->m0: the gaps, and the blocks that
// differ outside them.
void Walk(const std::vector<float>& rec, size_t last, const std::vector<float>& music, Figures* f)
{
    const size_t musicFrames = music.size() / 2;
    size_t r = f->start, m = f->m0, inBlock = 0;
    size_t looked = 0;   // silent runs before this frame are no gaps
    size_t afterGap = 0; // frames up to here were fitted after a gap
    float worst = 0.0f;
    while (r < last && m < musicFrames) {
        if (r >= looked && Silent(rec, r)) {
            size_t end = r;
            bool sound = false;
            while (end < last && Silent(rec, end)) {
                sound = sound || (m + (end - r) < musicFrames && HasSound(music, m + (end - r)));
                ++end;
            }
            if (end - r >= size_t(kGapFrames) && sound) {
                // The server played silence: the music goes on where it
                // stopped, or a little later if some of it was lost.
                f->gaps.push_back({m, end - r, r});
                long found = BestFit(rec, end, music, long(m) - 256, long(m + (end - r)) + 256, kFit);
                r = end;
                afterGap = end + kFit;
                if (found >= 0)
                    m = size_t(found);
                continue;
            }
            looked = end;
        }
        for (int c = 0; c < 2; ++c)
            worst = std::max(worst, std::fabs(rec[2 * r + size_t(c)] - music[2 * m + size_t(c)]));
        ++r;
        ++m;
        if (++inBlock == size_t(kBlock)) {
            ++f->blocks;
            f->largest = std::max(f->largest, worst);
            if (worst > kSame) {
                // Music lost or repeated (or a recorder that fell behind):
                // counted once, then what follows is found again. Right
                // after a gap it is the fit that was off (another gap in
                // its window), not the music.
                if (r > afterGap + size_t(kBlock))
                    ++f->mismatched;
                long found = BestFit(rec, r, music, long(m) - 4096, long(m) + 4096, kFit);
                if (found >= 0)
                    m = size_t(found);
            }
            inBlock = 0;
            worst = 0.0f;
        }
    }
    if (inBlock > 0 && worst > kSame && r > afterGap + inBlock)
        ++f->mismatched;
    f->largest = std::max(f->largest, worst);
    f->mEnd = m;
}

// False when the recording or the music holds no sound.
bool Compare(const std::vector<float>& rec, const std::vector<float>& music, Figures* f)
{
    const size_t recFrames = rec.size() / 2, musicFrames = music.size() / 2;
    // The first sound in each, then the offset near it that fits best.
    size_t r0 = 0, m0 = 0;
    while (r0 < recFrames && Silent(rec, r0))
        ++r0;
    while (m0 < musicFrames && std::fabs(music[2 * m0]) + std::fabs(music[2 * m0 + 1]) == 0.0f)
        ++m0;
    if (r0 >= recFrames || m0 >= musicFrames)
        return false;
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
    f->start = size_t(best);
    f->m0 = m0;
    // The recording ends in silence once the program has gone.
    size_t last = recFrames;
    while (last > f->start && Silent(rec, last - 1))
        --last;
    Walk(rec, last, music, f);
    return true;
}

void Print(const Figures& f, const char* prefix)
{
    size_t longest = 0, total = 0;
    for (const Gap& g : f.gaps) {
        longest = std::max(longest, g.length);
        total += g.length;
    }
    printf("%saligned %zu %zu\n", prefix, f.start, f.m0);
    printf("%scompared %.2f %zu\n", prefix, double(f.blocks * kBlock) / kRate, f.blocks);
    printf("%sgaps %zu %.1f %.1f\n", prefix, f.gaps.size(), double(longest) * 1000.0 / kRate,
           double(total) * 1000.0 / kRate);
    printf("%smismatched %d %.6f\n", prefix, f.mismatched, double(f.largest));
    for (size_t g = 0; g < f.gaps.size() && g < 20; ++g)
        printf("%sgap %.3f %.1f %.3f\n", prefix, double(f.gaps[g].music) / kRate,
               double(f.gaps[g].length) * 1000.0 / kRate, double(f.gaps[g].recording) / kRate);
}

// Channels `first` and `first + 1` of a recording of `channels`.
std::vector<float> Pair(const std::vector<float>& rec, int channels, int first)
{
    std::vector<float> pair;
    const size_t frames = rec.size() / size_t(channels);
    pair.reserve(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        pair.push_back(rec[i * size_t(channels) + size_t(first)]);
        pair.push_back(rec[i * size_t(channels) + size_t(first) + 1]);
    }
    return pair;
}

int Beside(const char* recPath, const char* musicPath, double from)
{
    std::vector<float> rec = ReadRaw(recPath);
    rec.resize(rec.size() / 4 * 4);
    std::vector<float> music = Decode(musicPath, from);
    if (music.empty()) {
        fprintf(stderr, "cannot decode %s\n", musicPath);
        return 1;
    }
    Figures show, peer;
    if (!Compare(Pair(rec, 4, 0), music, &show)) {
        fprintf(stderr, "no sound of the show in the recording\n");
        return 1;
    }
    if (!Compare(Pair(rec, 4, 2), music, &peer)) {
        fprintf(stderr, "no sound of the peer in the recording\n");
        return 1;
    }
    Print(show, "show-");
    Print(peer, "peer-");
    const size_t near = size_t(kRate / 2);
    int unmatched = 0;
    for (const Gap& g : show.gaps) {
        bool matched = false;
        for (const Gap& p : peer.gaps)
            matched = matched || (p.recording + p.length + near >= g.recording && g.recording + g.length + near >= p.recording);
        unmatched += matched ? 0 : 1;
    }
    printf("unmatched %d\n", unmatched);
    return 0;
}

int Segments(const char* recPath, const char* musicPath, double from, double hint)
{
    std::vector<float> rec = ReadRaw(recPath);
    std::vector<float> music = Decode(musicPath, 0.0);
    const size_t recFrames = rec.size() / 2, musicFrames = music.size() / 2;
    // The break is the longest silence between the first and the last
    // sound; shorter ones are underruns inside a stretch.
    size_t first = 0, last = recFrames;
    while (first < recFrames && Silent(rec, first))
        ++first;
    while (last > first && Silent(rec, last - 1))
        --last;
    size_t breakStart = last, breakEnd = last;
    for (size_t f = first; f < last;) {
        size_t end = f;
        while (end < last && Silent(rec, end))
            ++end;
        if (end - f > breakEnd - breakStart)
            breakStart = f, breakEnd = end;
        f = std::max(end, f + 1);
    }
    if (first >= last || breakEnd - breakStart < size_t(0.3 * kRate))
        return 1;
    const std::pair<size_t, size_t> stretches[2] = {{first, breakStart}, {breakEnd, last}};
    const double hints[2] = {from, hint};
    for (size_t k = 0; k < 2; ++k) {
        // The stretch's sound, its silent runs taken out: an underrun adds
        // silence and loses nothing, so what is left is the music in order.
        std::vector<float> heard;
        for (size_t f = stretches[k].first; f < stretches[k].second;) {
            if (!Silent(rec, f)) {
                heard.push_back(rec[2 * f]);
                heard.push_back(rec[2 * f + 1]);
                ++f;
                continue;
            }
            size_t end = f;
            while (end < stretches[k].second && Silent(rec, end))
                ++end;
            f = end;
        }
        const size_t length = heard.size() / 2, window = std::min<size_t>(kRate, length);
        // Looked for within 2 s of the hint, nearest first: where the music
        // repeats itself exactly, the nearest place counts.
        const long centre = long(hints[k] * kRate);
        long best = -1;
        double bestError = 1e30;
        for (long step = 0; step <= 4 * kRate; ++step) {
            const long m = centre + (step % 2 ? (step + 1) / 2 : -step / 2);
            if (m < 0 || size_t(m) + window > musicFrames)
                continue;
            double error = 0.0;
            for (size_t i = 0; i < 2 * window && error < bestError; ++i) {
                double d = heard[i] - music[2 * size_t(m) + i];
                error += d * d;
            }
            if (error < bestError) {
                bestError = error;
                best = m;
            }
        }
        if (best < 0)
            return 1;
        Figures f;
        f.start = stretches[k].first;
        f.m0 = size_t(best);
        Walk(rec, stretches[k].second, music, &f);
        printf("segment %zu %.4f %.4f %d %zu %.6f\n", k + 1, double(best) / kRate, double(f.mEnd) / kRate,
               f.mismatched, f.gaps.size(), double(f.largest));
    }
    return 0;
}

int WriteMusic(const char* musicPath, double from, double seconds, const char* outPath)
{
    std::vector<float> music = Decode(musicPath, from);
    music.resize(std::min(music.size(), 2 * size_t(seconds * kRate)));
    FILE* f = fopen(outPath, "wb");
    if (music.empty() || !f)
        return 1;
    bool ok = fwrite(music.data(), sizeof(float), music.size(), f) == music.size();
    return fclose(f) == 0 && ok ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc == 6 && !strcmp(argv[1], "--segments"))
        return Segments(argv[2], argv[3], atof(argv[4]), atof(argv[5]));
    if (argc == 5 && !strcmp(argv[1], "--beside"))
        return Beside(argv[2], argv[3], atof(argv[4]));
    if (argc == 6 && !strcmp(argv[1], "--music"))
        return WriteMusic(argv[2], atof(argv[3]), atof(argv[4]), argv[5]);
    if (argc != 4) {
        fprintf(stderr, "usage: sound_compare REC.raw MUSIC.ogg FROM_SECONDS (or --beside, --music, --segments)\n");
        return 2;
    }
    std::vector<float> music = Decode(argv[2], atof(argv[3]));
    if (music.empty()) {
        fprintf(stderr, "cannot decode %s\n", argv[2]);
        return 1;
    }
    Figures f;
    if (!Compare(ReadRaw(argv[1]), music, &f)) {
        fprintf(stderr, "no sound in the recording or the music\n");
        return 1;
    }
    Print(f, "");
    return 0;
}
