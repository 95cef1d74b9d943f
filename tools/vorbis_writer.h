#pragma once

#include <functional>
#include <vector>

// The data tool's Ogg Vorbis encoder, used for the show's music and for
// every test and benchmark that needs music of its own.

struct VorbisSettings {
    int rate = 44100;             // sample frames per second
    int channels = 2;
    float quality = 0.4f;         // libvorbisenc's VBR quality, -0.1 to 1
    int serial = 0;               // the stream's serial: fixed, so every run writes the same bytes
    const char* title = nullptr;  // TITLE comment, none when null
};

// Sample of channel ch at sample frame i, -1 to 1.
using VorbisSampleSource = std::function<float(int ch, long frame)>;

// Encodes frames sample frames of sample() and appends the Ogg pages to
// bytes. Returns false, adding nothing, when the encoder refuses the settings.
bool EncodeVorbis(const VorbisSettings& settings, long frames, const VorbisSampleSource& sample,
                  std::vector<unsigned char>* bytes);
