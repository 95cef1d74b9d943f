#include "audio/ogg_decoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

// A damaged file can report one hole after another; past this many in one
// read the rest of the stream counts as lost.
static const int kMaxHolesPerRead = 1000;
// Audio after a hole is held until a page tells where it belongs; a stream
// that says nothing for this many samples (16 MB, about 45 s of stereo) is
// played on as it comes.
static const size_t kMaxHeldSamples = size_t(1) << 22;

static const char* OpenFailure(int code)
{
    switch (code) {
    case OV_EREAD: return "cannot read the file";
    case OV_EVERSION: return "unsupported Vorbis version";
    case OV_EBADHEADER: return "damaged Vorbis headers";
    default: return "not an Ogg Vorbis stream";
    }
}

OggDecoder::OggDecoder()
    : file(), open(false), rate(0), channels(0), length(0), block(), inHole(false), holeAt(0), held(),
      silence(0), pending(), pendingAt(0)
{
}

OggDecoder::~OggDecoder()
{
    Close();
}

OggDecoder::OpenResult OggDecoder::Open(const char* path)
{
    PlatformClearFailure();
    Close();
    if (!path) {
        PlatformRecordFailure("no file name");
        return OpenResult::Missing;
    }
    FILE* f = fopen(path, "rb");
    if (!f) {
        PlatformRecordError(PlatformLastError());
        return OpenResult::Missing;
    }
    errno = 0;
    int result = ov_open_callbacks(f, &file, nullptr, 0, OV_CALLBACKS_DEFAULT);
    if (result != 0) {
        // A read that failed left its error behind.
        unsigned error = PlatformLastError();
        if (result == OV_EREAD && error != 0)
            PlatformRecordError(error);
        else
            PlatformRecordFailure(OpenFailure(result));
        // vorbisfile leaves the file to us when it refuses it.
        fclose(f);
        return OpenResult::NotVorbis;
    }
    vorbis_info* info = ov_info(&file, -1);
    if (!info || info->channels < 1 || info->channels > 8 || info->rate < 1000 || info->rate > 384000) {
        ov_clear(&file);
        PlatformRecordFailure("unsupported channel count or sample rate");
        return OpenResult::NotVorbis;
    }
    open = true;
    rate = int(info->rate);
    channels = info->channels;
    ogg_int64_t total = ov_pcm_total(&file, -1);
    length = total > 0 ? uint64_t(total) : 0;
    ResetHole();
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
    ResetHole();
}

void OggDecoder::ResetHole()
{
    inHole = false;
    holeAt = 0;
    held.clear();
    silence = 0;
    pending.clear();
    pendingAt = 0;
}

bool OggDecoder::SeekFrame(uint64_t frame)
{
    if (!open)
        return false;
    if (ov_pcm_seek(&file, ogg_int64_t(frame)) != 0)
        return false;
    ResetHole();
    return true;
}

void OggDecoder::Settle(uint64_t end)
{
    const uint64_t heldFrames = held.size() / size_t(channels);
    const int64_t gap = int64_t(end) - int64_t(heldFrames) - int64_t(holeAt);
    pending.swap(held);
    held.clear();
    pendingAt = 0;
    silence = 0;
    if (gap >= 0)
        silence = uint64_t(gap);
    else // the decoder went back: what overlaps the audio already out goes
        pendingAt = size_t(std::min<uint64_t>(uint64_t(-gap), heldFrames)) * size_t(channels);
    inHole = false;
}

int OggDecoder::Decode(int maxFrames)
{
    for (int holes = 0; holes < kMaxHolesPerRead;) {
        float** pcm = nullptr;
        int link = 0;
        long got = ov_read_float(&file, &pcm, maxFrames, &link);
        if (got == OV_HOLE) {
            // A lost or damaged page. Where its audio ended is known only
            // once a later page gives the position again.
            if (!inHole) {
                inHole = true;
                holeAt = uint64_t(std::max<ogg_int64_t>(ov_pcm_tell(&file), 0));
                held.clear();
            }
            ++holes;
            continue;
        }
        // A chained file whose later part has another layout cannot be
        // interleaved into our buffer: treat it as the end.
        vorbis_info* info = got > 0 ? ov_info(&file, -1) : nullptr;
        if (got <= 0 || !info || info->channels != channels || info->rate != rate) {
            if (inHole) {
                // No page said where the held audio belongs: it runs up to
                // the stream's length, or as it came when that is unknown.
                uint64_t heldEnd = holeAt + held.size() / size_t(channels);
                Settle(std::max(length, heldEnd));
                return -1;
            }
            return 0;
        }
        block.resize(size_t(got) * size_t(channels));
        for (long i = 0; i < got; ++i)
            for (int c = 0; c < channels; ++c)
                block[size_t(i) * size_t(channels) + size_t(c)] = pcm[c][i];
        if (!inHole)
            return int(got);

        // Every block since the hole follows on from the one before, so the
        // first one whose start is not where the count since the hole put
        // it carries the real position, and with it all held before it.
        const uint64_t heldFrames = held.size() / size_t(channels);
        const ogg_int64_t tell = ov_pcm_tell(&file);
        held.insert(held.end(), block.begin(), block.end());
        if (tell - got != ogg_int64_t(holeAt + heldFrames))
            Settle(uint64_t(std::max<ogg_int64_t>(tell, 0)));
        else if (held.size() > kMaxHeldSamples)
            Settle(holeAt + heldFrames + uint64_t(got));
        else
            continue;
        return -1;
    }
    return 0;
}

int OggDecoder::Read(float* out, int maxFrames)
{
    if (!open || maxFrames <= 0)
        return 0;
    for (;;) {
        if (silence > 0) {
            int n = int(std::min<uint64_t>(silence, uint64_t(maxFrames)));
            std::fill(out, out + size_t(n) * size_t(channels), 0.0f);
            silence -= uint64_t(n);
            return n;
        }
        if (pendingAt < pending.size()) {
            size_t n = std::min((pending.size() - pendingAt) / size_t(channels), size_t(maxFrames));
            std::copy(pending.begin() + long(pendingAt), pending.begin() + long(pendingAt + n * size_t(channels)), out);
            pendingAt += n * size_t(channels);
            if (pendingAt >= pending.size()) {
                pending.clear();
                pendingAt = 0;
            }
            return int(n);
        }
        int got = Decode(maxFrames);
        if (got >= 0) {
            if (got > 0)
                std::copy(block.begin(), block.begin() + long(size_t(got) * size_t(channels)), out);
            return got;
        }
        // -1: a hole was settled; hand out its silence and held audio.
    }
}
