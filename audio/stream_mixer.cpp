/*
 * Turns one decoded file into stereo float blocks at the output rate and tracks which sync points
 * they have passed. Render draws decoder chunks through an SDL audio stream, applies the gain and
 * notes the peaks; Pull adds the immediate firing of due points. A caller can instead take names
 * with TakeDueSyncs, report them later and acknowledge them with ReleaseReported, and until then
 * ClearSyncPoints keeps the cleared names alive in retired. Positions count from startFrame, which
 * Open and SeekFrame set.
 */
#include "audio/stream_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <SDL2/SDL_audio.h>
#include <SDL2/SDL_error.h>

#include "platform/platform.h"

// Frames decoded per vorbisfile read.
static const int kDecodeChunk = 1024;

StreamMixer::StreamMixer(int outputRate_)
    : outputRate(outputRate_), decoder(), converter(nullptr), scratch(), syncs(), retired(), handedOut(0),
      reportedCount(0), nextSync(0),
      startFrame(0), decoded(0), rendered(0), ended(false), gain(1.0f), peakLeft(0.0f), peakRight(0.0f)
{
}

StreamMixer::~StreamMixer()
{
    if (converter)
        SDL_FreeAudioStream(converter);
}

OggDecoder::OpenResult StreamMixer::Open(const char* path)
{
    OggDecoder::OpenResult result = decoder.Open(path);
    if (result != OggDecoder::OpenResult::Ok)
        return result;
    // The converter is bound to one file's channel count and rate, so a newly opened file needs
    // its own.
    if (converter)
        SDL_FreeAudioStream(converter);
    converter = SDL_NewAudioStream(AUDIO_F32SYS, Uint8(decoder.Channels()), decoder.SampleRate(),
                                   AUDIO_F32SYS, 2, outputRate);
    if (!converter) {
        PlatformRecordFailure(SDL_GetError());
        decoder.Close();
        return OggDecoder::OpenResult::NotVorbis; // a layout we cannot play
    }
    scratch.assign(size_t(kDecodeChunk) * decoder.Channels(), 0.0f);
    startFrame = 0;
    decoded = 0;
    rendered = 0;
    ended = false;
    return result;
}

// Drops sound converted for the old place. Clearing ended lets Render read again after a seek back
// from the end of the file.
void StreamMixer::ResetConverter()
{
    if (converter)
        SDL_AudioStreamClear(converter);
    decoded = 0;
    rendered = 0;
    ended = false;
}

// A refused decoder seek returns before anything here changes. With points at 100, 200 and 300, a
// seek to 200 sets nextSync to 1, so the point at 200 is due again even if it fired before.
bool StreamMixer::SeekFrame(uint64_t frame)
{
    if (!decoder.IsOpen() || !decoder.SeekFrame(frame))
        return false;
    ResetConverter();
    startFrame = frame;
    // Points before the new start were not passed by playback: skip them.
    nextSync = size_t(std::lower_bound(syncs.begin(), syncs.end(), frame,
                                       [](const SyncPoint& p, uint64_t f) { return p.offset < f; })
                      - syncs.begin());
    return true;
}

void StreamMixer::ClearSyncPoints()
{
    // Only points already handed out can be named by a report in flight.
    if (nextSync > 0 && handedOut > reportedCount) {
        RetiredBatch batch;
        // If 5 names were handed out and 3 reported, this batch is marked 5 and is freed once the
        // reported count reaches 5.
        batch.handedBefore = handedOut;
        batch.points = std::move(syncs);
        retired.push_back(std::move(batch));
    }
    syncs.clear();
    nextSync = 0;
    ReleaseReported(reportedCount);
}

void StreamMixer::ReleaseReported(uint64_t reported)
{
    // The count never goes back and never passes what was handed out, so a stale or too large
    // value cannot free names early.
    reportedCount = std::max(reportedCount, std::min(reported, handedOut));
    // Batches are in the order cleared, so their marks only grow.
    size_t done = 0;
    while (done < retired.size() && retired[done].handedBefore <= reportedCount)
        ++done;
    retired.erase(retired.begin(), retired.begin() + std::ptrdiff_t(done));
}

void StreamMixer::AddSyncPoint(uint32_t offset, const char* name)
{
    if (!name)
        name = "";
    size_t length = strlen(name);
    SyncPoint point;
    point.offset = offset;
    // Each name has its own heap block, so pointers handed out stay valid when the vector grows or
    // shifts its elements.
    point.name.reset(new char[length + 1]);
    memcpy(point.name.get(), name, length + 1);
    auto at = std::upper_bound(syncs.begin(), syncs.end(), offset,
                               [](uint32_t o, const SyncPoint& p) { return o < p.offset; });
    size_t index = size_t(at - syncs.begin());
    syncs.insert(at, std::move(point));
    // After points at 100 and 200 have fired, nextSync is 2: a new point at 150 lands at index 1
    // and moves it to 3, while a second one at 200 lands at index 2 and is still due.
    if (index < nextSync)
        ++nextSync; // lies behind the fired ones: already passed, never fires
}

int StreamMixer::Render(float* out, int frames, int aheadFrames)
{
    if (frames <= 0)
        return 0;
    int music = 0;
    if (converter) {
        // Counted in bytes of stereo float, 8 per frame. The frames asked for ahead are converted
        // now but stay in the converter for later calls.
        const int want = (frames + std::max(aheadFrames, 0)) * int(2 * sizeof(float));
        while (!ended && SDL_AudioStreamAvailable(converter) < want) {
            int got = decoder.Read(scratch.data(), kDecodeChunk);
            if (got <= 0) {
                ended = true;
                // The resampler holds back a tail while it waits for more input; flushing makes it
                // available.
                SDL_AudioStreamFlush(converter);
                break;
            }
            SDL_AudioStreamPut(converter, scratch.data(), got * decoder.Channels() * int(sizeof(float)));
            decoded += uint64_t(got);
        }
        int bytes = SDL_AudioStreamGet(converter, out, frames * int(2 * sizeof(float)));
        music = bytes > 0 ? bytes / int(2 * sizeof(float)) : 0;
    }
    std::fill(out + 2 * music, out + 2 * frames, 0.0f);

    float left = 0.0f, right = 0.0f;
    for (int i = 0; i < music; ++i) {
        out[2 * i] *= gain;
        out[2 * i + 1] *= gain;
        left = std::max(left, std::fabs(out[2 * i]));
        right = std::max(right, std::fabs(out[2 * i + 1]));
    }
    // Decoded peaks can overshoot full scale a little; levels stay 0 to 1.
    peakLeft = std::min(left, 1.0f);
    peakRight = std::min(right, 1.0f);
    // Counts the silent fill too, so the position still reaches the last decoded frame after the
    // music runs out.
    rendered += uint64_t(frames);
    return music;
}

// For a 48000 Hz file on a 44100 Hz output, 22050 output frames give 24000 stream frames. The cap
// at decoded stops the position at the end of the audio.
uint64_t StreamMixer::StreamPositionAt(uint64_t outputFrames) const
{
    int rate = decoder.SampleRate();
    if (rate <= 0 || outputRate <= 0)
        return startFrame;
    // Integer maths keeps same-rate positions exact.
    uint64_t frames = outputFrames * uint64_t(rate) / uint64_t(outputRate);
    return startFrame + std::min(frames, decoded);
}

// A point at 1000 needs a position of at least 1001, meaning its own sample was rendered. The
// names point into the sync list and are not copies.
int StreamMixer::TakeDueSyncs(uint64_t position, const char** names, int max, uint32_t* offsets)
{
    int count = 0;
    while (count < max && nextSync < syncs.size() && uint64_t(syncs[nextSync].offset) < position) {
        if (offsets)
            offsets[count] = syncs[nextSync].offset;
        names[count++] = syncs[nextSync].name.get();
        ++nextSync;
    }
    handedOut += uint64_t(count);
    return count;
}

int StreamMixer::Pull(float* out, int frames, SyncHandler handler, void* context)
{
    int music = Render(out, frames, 0);
    uint64_t position = StreamPositionAt(rendered);
    const char* names[64];
    int due;
    // Takes points in batches of 64 until none is due. Without a handler they are still used up.
    while ((due = TakeDueSyncs(position, names, 64)) > 0) {
        if (handler)
            for (int i = 0; i < due; ++i)
                handler(names[i], context);
    }
    // The handler has returned for each name by now, so all of them count as reported.
    ReleaseReported(handedOut);
    return music;
}
