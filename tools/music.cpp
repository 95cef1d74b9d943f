/*
 * Renders the soundtrack by addition: PlayBar reads one Section row and lets Mixer's instruments
 * add their samples into shared float buffers. Drums, bass and pads go straight to left and right,
 * while plucks and lead go to arpL and arpR, which MixEcho later echoes and folds into the main
 * pair. SynthesizeMusic therefore keeps a fixed order: notes, echo, soft limiting, end fade, then
 * peak scaling. The noise starts from a fixed seed, so the same plan gives the same samples.
 * EncodeOggVorbis does not depend on the synthesis and takes interleaved stereo from its caller.
 */
#include "tools/music.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/printable.h"
#include "tools/show_plan.h"
#include "tools/sync_timeline.h"
#include "tools/vorbis_writer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Equal temperament around note 69 = 440 Hz: 12 notes double the frequency, so 57 gives 220 Hz and
// kAm's bass note 33 gives 55 Hz.
double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

struct Chord {
    int bass;     // root in the low register
    int tones[3]; // voicing around middle C
};

const Chord kAm = {33, {57, 60, 64}};
const Chord kF = {29, {57, 60, 65}};
const Chord kC = {36, {55, 60, 64}};
const Chord kG = {31, {55, 59, 62}};
const Chord kDm = {38, {57, 62, 65}};
const Chord kE = {28, {56, 59, 64}};
const Chord kEm = {28, {55, 59, 64}};

// A progression lasts four bars and is indexed with barInSection % 4, so it starts over with each
// section and fits a section of any length.
const Chord* const kProgA[4] = {&kAm, &kF, &kC, &kG};
const Chord* const kProgB[4] = {&kDm, &kAm, &kF, &kE};
const Chord* const kProgC[4] = {&kF, &kG, &kEm, &kAm};

// How each scene's stretch of music is played.
struct Section {
    const Chord* const* prog;
    int kick;     // 0 none, 1 every beat, 2 beats 1 and 3, 3 beat 1 only
    bool snare;   // on beats 2 and 4 (beat 3 with a half-time kick)
    int hats;     // 0 none, 1 closed eighths, 2 closed eighths and open off-beats
    int bass;     // 0 none, 1 whole notes, 2 driving eighths
    double arp;   // level of the sixteenth-note arpeggio
    bool lead;    // melody on top
    double pad;   // level of the sustained chords
    double gain;  // overall loudness of the section
};

const Section kSections[kSceneCount] = {
    {kProgA, 0, false, 0, 1, 0.55, false, 0.9, 0.45}, // 00 opening, quiet
    {kProgA, 1, true, 1, 2, 0.35, false, 0.6, 1.0},   // 01 full groove
    {kProgB, 0, false, 1, 1, 0.8, false, 0.9, 0.4},   // 02 breakdown
    {kProgB, 2, true, 1, 2, 0.5, false, 0.6, 0.75},   // 03 half time, building
    {kProgA, 1, true, 2, 2, 0.35, true, 0.6, 1.0},    // 04 loud with melody
    {kProgC, 3, false, 0, 1, 0.9, false, 1.0, 0.38},  // 05 quiet bells
    {kProgA, 1, true, 2, 2, 0.45, true, 0.7, 1.1},    // 06 climax
    {kProgC, 1, true, 1, 2, 0.5, false, 0.8, 0.9},    // 07 closing
};

class Mixer {
public:
    // The four buffers must have the same length: Add checks the index against its left one only,
    // and MixEcho walks them in parallel.
    explicit Mixer(size_t frames) : left(frames, 0.0f), right(frames, 0.0f), arpL(frames, 0.0f), arpR(frames, 0.0f) {}

    std::vector<float> left, right, arpL, arpR;
    // One generator feeds all the noisy instruments, so the samples depend on the order of the
    // calls: an extra drum hit shifts the noise of those made after it.
    uint32_t noiseState = 0x1234567u;

    double Noise()
    {
        noiseState = noiseState * 1664525u + 1013904223u;
        // Takes bits 8 to 23, since the lowest bits of such a generator repeat quickly, and maps
        // 0..65535 onto -1..1.
        return ((noiseState >> 8) & 0xffff) / 32767.5 - 1.0;
    }

    // Negative times clamp to frame 0, as converting a negative double to size_t is undefined.
    size_t Frame(double seconds) const { return static_cast<size_t>(std::max(0.0, seconds) * kSampleRate); }

    // pan: -1 left .. 1 right
    void Add(std::vector<float>& l, std::vector<float>& r, size_t i, double v, double pan)
    {
        // Notes may ring past the end of the piece; their surplus frames are dropped here, so
        // callers need no length check.
        if (i >= l.size())
            return;
        l[i] += static_cast<float>(v * (0.5 - 0.5 * pan) * 1.4);
        r[i] += static_cast<float>(v * (0.5 + 0.5 * pan) * 1.4);
    }

    void Kick(double t0, double level)
    {
        size_t s = Frame(t0);
        double phase = 0;
        for (size_t k = 0; k < static_cast<size_t>(0.4 * kSampleRate); ++k) {
            double t = double(k) / kSampleRate;
            // The pitch drops from 156 Hz towards 46 Hz. The phase is summed sample by sample,
            // because sin(f * t) with a changing f would bend the pitch wrongly.
            double f = 46.0 + 110.0 * std::exp(-t * 28.0);
            phase += kTwoPi * f / kSampleRate;
            double v = std::sin(phase) * std::exp(-t * 7.5) + (k < 60 ? 0.3 * Noise() * (1 - k / 60.0) : 0);
            Add(left, right, s + k, 0.95 * level * v, 0.0);
        }
    }

    void Snare(double t0, double level)
    {
        size_t s = Frame(t0);
        double prev = 0, phase = 0;
        for (size_t k = 0; k < static_cast<size_t>(0.3 * kSampleRate); ++k) {
            double t = double(k) / kSampleRate;
            double n = Noise();
            double hp = n - prev * 0.6;
            prev = n;
            phase += kTwoPi * 185.0 / kSampleRate;
            double v = 0.5 * hp * std::exp(-t * 16.0) + 0.5 * std::sin(phase) * std::exp(-t * 30.0);
            Add(left, right, s + k, 0.55 * level * v, -0.1);
        }
    }

    void Hat(double t0, double level, bool open)
    {
        size_t s = Frame(t0);
        double prev = 0;
        double decay = open ? 11.0 : 55.0;
        for (size_t k = 0; k < static_cast<size_t>((open ? 0.35 : 0.1) * kSampleRate); ++k) {
            double t = double(k) / kSampleRate;
            double n = Noise();
            double hp = n - prev;
            prev = n;
            Add(left, right, s + k, 0.16 * level * hp * std::exp(-t * decay), 0.35);
        }
    }

    void Bass(double t0, double length, int note, double level)
    {
        size_t s = Frame(t0);
        double f = Midi(note);
        double phase = 0, lp = 0;
        // The extra 0.05 s is room for the release that env runs after length; stopping at length
        // would click.
        size_t n = static_cast<size_t>((length + 0.05) * kSampleRate);
        for (size_t k = 0; k < n; ++k) {
            double t = double(k) / kSampleRate;
            phase += f / kSampleRate;
            phase -= std::floor(phase);
            double saw = 2.0 * phase - 1.0;
            // The low-pass closes from 1080 Hz towards 180 Hz, so a note starts bright and
            // darkens. Deriving a from the cutoff this way keeps it between 0 and 1, where the
            // filter is stable.
            double cutoff = 180.0 + 900.0 * std::exp(-t * 9.0);
            double a = 1.0 - std::exp(-kTwoPi * cutoff / kSampleRate);
            lp += a * (saw - lp);
            double env = std::min(1.0, t / 0.004) * (t < length ? 1.0 : std::max(0.0, 1.0 - (t - length) / 0.05));
            Add(left, right, s + k, 0.5 * level * lp * env * (0.75 + 0.25 * std::exp(-t * 3.0)), 0.0);
        }
    }

    void Pad(double t0, double length, int note, double level, double pan)
    {
        size_t s = Frame(t0);
        double f = Midi(note);
        double p1 = 0, p2 = 0.37, lp1 = 0, lp2 = 0;
        double a = 1.0 - std::exp(-kTwoPi * 1400.0 / kSampleRate);
        size_t n = static_cast<size_t>((length + 0.5) * kSampleRate);
        for (size_t k = 0; k < n; ++k) {
            double t = double(k) / kSampleRate;
            p1 += f * 1.004 / kSampleRate;
            p2 += f * 0.996 / kSampleRate;
            p1 -= std::floor(p1);
            p2 -= std::floor(p2);
            lp1 += a * ((2 * p1 - 1) - lp1);
            lp2 += a * ((2 * p2 - 1) - lp2);
            // Fades in over 0.35 s and releases for 0.5 s past length: with bar-long pads the old
            // chord fades while the next one rises.
            double env = std::min(1.0, t / 0.35) * (t < length ? 1.0 : std::max(0.0, 1.0 - (t - length) / 0.5));
            double v = 0.055 * level * env;
            size_t i = s + k;
            if (i >= left.size())
                break;
            // Each channel favours one of the two detuned saws and takes 0.3 of the other, which
            // makes the pad wide; pan only tilts the balance.
            left[i] += static_cast<float>(v * (lp1 * (1 - 0.3 * pan) + 0.3 * lp2));
            right[i] += static_cast<float>(v * (lp2 * (1 + 0.3 * pan) + 0.3 * lp1));
        }
    }

    void Pluck(double t0, int note, double level, double pan, double decay)
    {
        size_t s = Frame(t0);
        double f = Midi(note);
        for (size_t k = 0; k < static_cast<size_t>(0.6 * kSampleRate); ++k) {
            double t = double(k) / kSampleRate;
            double w = kTwoPi * f * t;
            double v = (std::sin(w) + 0.35 * std::sin(2 * w) + 0.12 * std::sin(3 * w)) * std::exp(-t * decay);
            v *= std::min(1.0, t / 0.002);
            Add(arpL, arpR, s + k, 0.12 * level * v, pan);
        }
    }

    void Lead(double t0, double length, int note, double level)
    {
        size_t s = Frame(t0);
        double f = Midi(note);
        double phase = 0, lp = 0;
        double a = 1.0 - std::exp(-kTwoPi * 2500.0 / kSampleRate);
        size_t n = static_cast<size_t>((length + 0.08) * kSampleRate);
        for (size_t k = 0; k < n; ++k) {
            double t = double(k) / kSampleRate;
            double vib = 1.0 + 0.004 * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, t / 0.2);
            phase += f * vib / kSampleRate;
            phase -= std::floor(phase);
            double tri = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
            double sq = phase < 0.5 ? 1.0 : -1.0;
            lp += a * ((0.7 * tri + 0.3 * sq) - lp);
            double env = std::min(1.0, t / 0.01) * (t < length ? 1.0 : std::max(0.0, 1.0 - (t - length) / 0.08));
            Add(arpL, arpR, s + k, 0.13 * level * lp * env, -0.2);
        }
    }
};

// The melody: one motif per bar over the chord, eighth notes, -1 rests.
const int kMotif[4][8] = {
    {2, -1, 1, 2, 3, -1, 2, 1},
    {0, -1, 0, 1, 2, -1, -1, -1},
    {3, 2, 1, -1, 2, -1, 0, -1},
    {1, -1, 2, 3, 4, -1, 3, -1},
};

// bar is the absolute bar and sets the time, while barInSection picks the chord and the motif row.
// Notes may outlast the bar, since the mixer simply adds overlapping sounds.
void PlayBar(Mixer& m, const Section& sec, int bar, int barInSection, int barsInSection)
{
    const Chord& c = *sec.prog[barInSection % 4];
    double t = BarTime(bar);
    double g = sec.gain;
    bool lastBar = barInSection == barsInSection - 1;

    for (int i = 0; i < 3; ++i)
        m.Pad(t, kBarSeconds, c.tones[i], sec.pad * g, (i - 1) * 0.6);

    if (sec.bass == 1) {
        m.Bass(t, kBarSeconds * 0.95, c.bass, 0.9 * g);
    } else if (sec.bass == 2) {
        for (int e = 0; e < 8; ++e) {
            int note = c.bass + ((e == 3 || e == 7) ? 12 : 0);
            m.Bass(t + e * kBeatSeconds / 2, kBeatSeconds * 0.42, note, g * (e % 2 ? 0.75 : 1.0));
        }
    }

    for (int b = 0; b < 4; ++b) {
        double tb = t + b * kBeatSeconds;
        bool kick = sec.kick == 1 || (sec.kick == 2 && (b == 0 || b == 2)) || (sec.kick == 3 && b == 0);
        if (kick)
            m.Kick(tb, g);
        if (sec.snare) {
            bool hit = sec.kick == 2 ? b == 2 : (b == 1 || b == 3);
            if (hit)
                m.Snare(tb, g);
        }
        if (sec.hats >= 1) {
            m.Hat(tb, 0.6 * g, false);
            if (sec.hats == 2)
                m.Hat(tb + kBeatSeconds / 2, g, true);
            else
                m.Hat(tb + kBeatSeconds / 2, 0.9 * g, false);
        }
    }
    // A snare roll leads into the next section from the busier sections.
    if (lastBar && sec.snare)
        for (int s = 8; s < 16; ++s)
            m.Snare(t + s * kBeatSeconds / 4, g * (0.3 + 0.05 * s));

    // The figure covers eight sixteenths, then repeats one step higher. Steps past 2 wrap to the
    // next octave: on kAm step 4 is tones[1] = 60, plus 12 for the wrap and 12 for the arpeggio's
    // register, so note 84.
    if (sec.arp > 0) {
        const int up[8] = {0, 1, 2, 1, 0, 1, 2, 3};
        for (int s = 0; s < 16; ++s) {
            int step = up[s % 8] + (s / 8);
            int note = c.tones[step % 3] + 12 * (step / 3) + 12;
            m.Pluck(t + s * kBeatSeconds / 4, note, sec.arp * g * (s % 4 == 0 ? 1.0 : 0.7), (s % 2 ? 0.5 : -0.5),
                    sec.kick == 0 ? 5.0 : 9.0);
        }
    }

    if (sec.lead) {
        const int* motif = kMotif[barInSection % 4];
        // Motif entries index these five pitches, so they must be 0..4, or negative for a rest.
        int tones[5] = {c.tones[0] + 12, c.tones[1] + 12, c.tones[2] + 12, c.tones[0] + 24, c.tones[1] + 24};
        for (int e = 0; e < 8; ++e) {
            if (motif[e] < 0)
                continue;
            // A note also sounds through the rests after it, up to three eighths in all: the 2 at
            // position 4 of the second motif row lasts for three and leaves the last eighth
            // silent.
            int len = 1;
            while (e + len < 8 && motif[e + len] < 0 && len < 3)
                ++len;
            m.Lead(t + e * kBeatSeconds / 2, len * kBeatSeconds / 2 * 0.9, tones[motif[e]], g);
        }
    }
}

// Ping-pong echo on the arpeggio and melody bus, then mixed in.
void MixEcho(Mixer& m)
{
    // Three sixteenths of delay. Each side is fed from the other, so a left note returns on the
    // right at 0.38, then on the left at about 0.14, and so on.
    size_t delay = static_cast<size_t>(3 * kBeatSeconds / 4 * kSampleRate);
    std::vector<float> el(m.arpL.size(), 0.0f), er(m.arpR.size(), 0.0f);
    for (size_t i = delay; i < el.size(); ++i) {
        el[i] = 0.38f * (m.arpR[i - delay] + er[i - delay]);
        er[i] = 0.38f * (m.arpL[i - delay] + el[i - delay]);
    }
    // The dry signal joins after the echo loop is done; added earlier, it would feed the repeats
    // twice.
    std::vector<float>& dl = el;
    std::vector<float>& dr = er;
    for (size_t i = 0; i < dl.size(); ++i) {
        dl[i] += m.arpL[i];
        dr[i] += m.arpR[i];
    }
    for (size_t i = 0; i < m.left.size(); ++i) {
        m.left[i] += dl[i];
        m.right[i] += dr[i];
    }
}

} // namespace

std::vector<float> SynthesizeMusic()
{
    size_t frames = static_cast<size_t>(MusicSeconds() * kSampleRate);
    Mixer m(frames);

    // Pickup: the first chord swells in before the first downbeat.
    m.Pad(0.05, kGridOrigin - 0.05, kAm.tones[0], 0.6 * kSections[0].gain, -0.6);
    m.Pad(0.05, kGridOrigin - 0.05, kAm.tones[2], 0.6 * kSections[0].gain, 0.6);

    for (int scene = 0; scene < kSceneCount; ++scene) {
        int first = kSceneFirstBar[scene], count = kSceneFirstBar[scene + 1] - first;
        for (int b = 0; b < count; ++b) {
            Section sec = kSections[scene];
            // The opening brings the beat in for its last two bars.
            if (scene == 0 && b >= 3) {
                // b = 3 gives pattern 3 and b = 4 gives pattern 1. A sixth bar would give -1,
                // which matches no pattern, so the formula counts on a five-bar opening.
                sec.kick = 3 - (b - 3) * 2; // beat 1 only, then every beat
                sec.hats = 1;
                sec.gain = 0.6;
            }
            // The closing thins out for its last four bars.
            if (scene == kSceneCount - 1 && b >= count - 4) {
                // Without a kick the plucks also ring longer, and without a snare the last bar
                // gets no roll.
                sec.kick = 0;
                sec.snare = false;
                sec.hats = 0;
                sec.gain = 0.6;
            }
            PlayBar(m, sec, first + b, b, count);
        }
    }
    // The final chord on the last downbeat, ringing out.
    double end = BarTime(kSceneFirstBar[kSceneCount]);
    for (int i = 0; i < 3; ++i)
        m.Pad(end, kMusicTailSeconds - 0.8, kAm.tones[i], 0.8, (i - 1) * 0.6);
    m.Bass(end, kMusicTailSeconds - 1.0, kAm.bass, 0.7);
    m.Kick(end, 0.8);

    // Has to follow the last note and come before the tanh below, so that the echoes are limited
    // along with the rest.
    MixEcho(m);

    std::vector<float> out(frames * 2);
    double peak = 0;
    for (size_t i = 0; i < frames; ++i) {
        double l = std::tanh(m.left[i] * 1.1), r = std::tanh(m.right[i] * 1.1);
        // Fade the very end so the file closes on silence.
        double tail = (frames - i) / double(kSampleRate);
        double fade = std::min(1.0, tail / 1.5);
        out[2 * i] = static_cast<float>(l * fade);
        out[2 * i + 1] = static_cast<float>(r * fade);
        peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
    }
    // The peak was taken before the fade, so a loudest sample within the last 1.5 s ends up below
    // 0.92. Silence skips the scaling, which would divide by zero.
    if (peak > 0) {
        float scale = static_cast<float>(0.92 / peak);
        for (float& v : out)
            v *= scale;
    }
    return out;
}

// Encodes completely in memory and writes afterwards, so refused settings leave an existing file
// untouched. error must not be null, as it is written without a check.
bool EncodeOggVorbis(const std::vector<float>& stereo, int rate, const std::string& path, std::string* error)
{
    VorbisSettings settings;
    settings.rate = rate;
    settings.serial = 0x766f726c;
    settings.title = "melva";
    std::vector<unsigned char> bytes;
    auto sample = [&stereo](int ch, long frame) { return stereo[2 * size_t(frame) + size_t(ch)]; };
    // A frame is two floats, so half the size is the frame count; an odd float at the end is
    // ignored.
    if (!EncodeVorbis(settings, long(stereo.size() / 2), sample, &bytes)) {
        *error = Printable(path) + ": the Vorbis encoder refused its settings";
        return false;
    }
    return WriteFileBytes(path, bytes, error);
}
