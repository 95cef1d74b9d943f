#include "audio/ogg_decoder.h"

#include <cstdio>

// A damaged file can report one hole after another; past this many in one
// read the rest of the stream counts as lost.
static const int kMaxHolesPerRead = 1000;

OggDecoder::OggDecoder() : file(), open(false), rate(0), channels(0), length(0) {}

OggDecoder::~OggDecoder()
{
    Close();
}

OggDecoder::OpenResult OggDecoder::Open(const char* path)
{
    Close();
    if (!path)
        return OpenResult::Missing;
    FILE* f = fopen(path, "rb");
    if (!f)
        return OpenResult::Missing;
    if (ov_open_callbacks(f, &file, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
        // vorbisfile leaves the file to us when it refuses it.
        fclose(f);
        return OpenResult::NotVorbis;
    }
    vorbis_info* info = ov_info(&file, -1);
    if (!info || info->channels < 1 || info->channels > 8 || info->rate < 1000 || info->rate > 384000) {
        ov_clear(&file);
        return OpenResult::NotVorbis;
    }
    open = true;
    rate = int(info->rate);
    channels = info->channels;
    ogg_int64_t total = ov_pcm_total(&file, -1);
    length = total > 0 ? uint64_t(total) : 0;
    return OpenResult::Ok;
}

void OggDecoder::Close()
{
    if (open)
        ov_clear(&file);
    open = false;
    rate = 0;
    channels = 0;
    length = 0;
}

bool OggDecoder::SeekFrame(uint64_t frame)
{
    if (!open)
        return false;
    return ov_pcm_seek(&file, ogg_int64_t(frame)) == 0;
}

int OggDecoder::Read(float* out, int maxFrames)
{
    if (!open || maxFrames <= 0)
        return 0;
    for (int holes = 0; holes < kMaxHolesPerRead;) {
        float** pcm = nullptr;
        int link = 0;
        long got = ov_read_float(&file, &pcm, maxFrames, &link);
        if (got == OV_HOLE) {
            ++holes; // a lost or damaged page: skip it and go on
            continue;
        }
        if (got <= 0)
            return 0;
        // A chained file whose later part has another layout cannot be
        // interleaved into our buffer: treat it as the end.
        vorbis_info* info = ov_info(&file, -1);
        if (!info || info->channels != channels || info->rate != rate)
            return 0;
        for (long i = 0; i < got; ++i)
            for (int c = 0; c < channels; ++c)
                out[i * channels + c] = pcm[c][i];
        return int(got);
    }
    return 0;
}
