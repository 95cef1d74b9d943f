#pragma once

#include <string>
#include <vector>

// Renders the show's music as interleaved stereo floats at kSampleRate.
std::vector<float> SynthesizeMusic();

// Encodes interleaved stereo floats at rate sample frames per second as Ogg
// Vorbis (fixed stream serial, so the bytes are the same on every run).
// Returns false with error on failure.
bool EncodeOggVorbis(const std::vector<float>& stereo, int rate, const std::string& path, std::string* error);
