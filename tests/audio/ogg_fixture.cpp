#include "ogg_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/vorbis_writer.h"

std::vector<unsigned char> EncodeOgg(int rate, int channels, long frames, SampleFunction sample)
{
    VorbisSettings settings;
    settings.rate = rate;
    settings.channels = channels;
    settings.serial = 12345;
    std::vector<unsigned char> out;
    EncodeVorbis(settings, frames, [&](int ch, long i) { return sample(ch, i, rate); }, &out);
    return out;
}

float ToneSample(int, long i, int rate)
{
    return 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / rate));
}

float NoisyToneSample(int ch, long i, int rate)
{
    uint32_t x = uint32_t(i) * 2654435761u + uint32_t(ch) * 40503u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    float noise = float(x & 0xffff) / 65535.0f - 0.5f;
    return ToneSample(ch, i, rate) + 0.4f * noise;
}

float SilentSample(int, long, int)
{
    return 0.0f;
}

std::vector<OggPage> OggPages(const std::vector<unsigned char>& bytes)
{
    std::vector<OggPage> pages;
    size_t at = 0;
    while (at + 27 <= bytes.size() && memcmp(&bytes[at], "OggS", 4) == 0) {
        size_t segments = bytes[at + 26];
        if (at + 27 + segments > bytes.size())
            break;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += bytes[at + 27 + i];
        uint64_t granule = 0;
        for (int i = 7; i >= 0; --i)
            granule = (granule << 8) | bytes[at + 6 + size_t(i)];
        OggPage page;
        page.offset = at;
        page.size = 27 + segments + body;
        page.granule = (long long)granule;
        pages.push_back(page);
        at += page.size;
    }
    return pages;
}

void WipePage(std::vector<unsigned char>& bytes, const OggPage& page)
{
    uint32_t x = 0x9e3779b9u;
    for (size_t i = page.offset; i < page.offset + page.size && i < bytes.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        // Never 'O': no capture pattern can appear in the garbage.
        unsigned char b = (unsigned char)(x >> 24);
        bytes[i] = b == 'O' ? 'o' : b;
    }
}

std::string WriteOgg(const std::string& path, int rate, int channels, long frames, SampleFunction sample)
{
    std::vector<unsigned char> bytes = EncodeOgg(rate, channels, frames, sample);
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}
