#include "ogg_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <vorbis/vorbisenc.h>

static void AppendPage(std::vector<unsigned char>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

std::vector<unsigned char> EncodeOgg(int rate, int channels, long frames, SampleFunction sample)
{
    std::vector<unsigned char> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state os;
    ogg_stream_init(&os, 12345);

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headerComment);
    ogg_stream_packetin(&os, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&os, &page))
        AppendPage(out, page);

    const long chunk = 1024;
    bool done = false;
    for (long at = 0; !done;) {
        long n = std::min(chunk, frames - at);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = sample(c, at + i, rate);
            vorbis_analysis_wrote(&dsp, int(n));
            at += n;
        } else {
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) {
                    AppendPage(out, page);
                    if (ogg_page_eos(&page))
                        done = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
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
