#pragma once

#include <string>
#include <vector>

// Generated test music: Ogg Vorbis encoded at run time by the data tool's
// encoder.

// Sample of channel ch at frame i, -1 to 1.
typedef float (*SampleFunction)(int ch, long i, int rate);

// Empty when the encoder refuses the rate or channel count.
std::vector<unsigned char> EncodeOgg(int rate, int channels, long frames, SampleFunction sample);

// A 440 Hz tone at 0.5 on every channel.
float ToneSample(int ch, long i, int rate);
// The tone with noise on top: many pages, as real music has.
float NoisyToneSample(int ch, long i, int rate);
// Silence.
float SilentSample(int ch, long i, int rate);

// The Ogg pages of an encoded file, in file order.
struct OggPage {
    size_t offset;   // of its "OggS"
    size_t size;     // header and body
    long long granule; // stream position at its end; -1 when no packet ends on it
};
std::vector<OggPage> OggPages(const std::vector<unsigned char>& bytes);

// Overwrites a page, header and body, with garbage that holds no "OggS".
void WipePage(std::vector<unsigned char>& bytes, const OggPage& page);

// Writes an encoded file; returns its path.
std::string WriteOgg(const std::string& path, int rate, int channels, long frames,
                     SampleFunction sample = ToneSample);
