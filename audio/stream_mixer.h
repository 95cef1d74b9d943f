#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/ogg_decoder.h"

struct _SDL_AudioStream;

// The decode / sync / level core of one music stream, free of any audio
// device: whoever drives it pulls blocks of stereo float frames at the
// output rate. The device callback pulls it and fires sync points by the
// device's play position; a fixed-clock export can pull it by hand with
// Pull, which fires by the position just rendered.
//
// Not thread-safe: its owner serialises access.
class StreamMixer {
public:
    typedef void (*SyncHandler)(const char* name, void* context);

    explicit StreamMixer(int outputRate);
    ~StreamMixer();
    StreamMixer(const StreamMixer&) = delete;
    StreamMixer& operator=(const StreamMixer&) = delete;

    OggDecoder::OpenResult Open(const char* path);
    bool IsOpen() const { return decoder.IsOpen(); }
    int SampleRate() const { return decoder.SampleRate(); }
    int Channels() const { return decoder.Channels(); }
    uint64_t LengthFrames() const { return decoder.LengthFrames(); }

    // Restarts rendering at a stream frame. Sync points before it will not fire.
    bool SeekFrame(uint64_t frame);
    uint64_t StartFrame() const { return startFrame; }

    // Copies the name. Kept in offset order; equal offsets in the order added.
    void AddSyncPoint(uint32_t offset, const char* name);
    // Forgets every sync point (a timeline read again). Names already handed
    // out by TakeDueSyncs stay allocated until ReleaseReported says their
    // reports are done; the rest go at once.
    void ClearSyncPoints();
    // Names handed out by TakeDueSyncs so far, a running count: the k-th name
    // handed out is number k - 1.
    uint64_t HandedOut() const { return handedOut; }
    // The first `reported` names handed out have been reported (or dropped):
    // frees the cleared points no report can still name.
    void ReleaseReported(uint64_t reported);
    // Batches of cleared points still kept for reports in flight.
    size_t RetiredBatches() const { return retired.size(); }

    // Output gain, 0 to 1.
    void SetGain(float gain_) { gain = gain_; }

    // Renders frames into out (2 * frames floats), keeping aheadFrames more
    // decoded; past the stream's end the rest is silence. Returns the frames
    // that carried music. Updates the block's peak levels.
    int Render(float* out, int frames, int aheadFrames);
    // Output frames rendered since the last seek.
    uint64_t RenderedFrames() const { return rendered; }
    float PeakLeft() const { return peakLeft; }
    float PeakRight() const { return peakRight; }

    // The stream position (first frame not yet played) once outputFrames of
    // the rendered output have been played; never past what was decoded.
    uint64_t StreamPositionAt(uint64_t outputFrames) const;

    // Names of sync points whose sample lies before position and that have
    // not fired yet, in stream order, at most max; marks them fired. The
    // pointers stay valid while the mixer lives and, after ClearSyncPoints,
    // until ReleaseReported covers them. offsets, when given, receives each
    // point's offset.
    int TakeDueSyncs(uint64_t position, const char** names, int max, uint32_t* offsets = nullptr);

    // Manual pull: Render without run-ahead, then calls handler for every sync
    // point whose sample was rendered; the reports are done when it returns.
    // Returns the frames that carried music.
    int Pull(float* out, int frames, SyncHandler handler, void* context);

private:
    struct SyncPoint {
        uint32_t offset;
        std::unique_ptr<char[]> name;
    };

    void ResetConverter();

    int outputRate;
    OggDecoder decoder;
    _SDL_AudioStream* converter;
    std::vector<float> scratch;
    // Points cleared while some of their names may be in a report on its
    // way; the batch goes once the names handed out before it are reported.
    struct RetiredBatch {
        uint64_t handedBefore;
        std::vector<SyncPoint> points;
    };

    std::vector<SyncPoint> syncs;
    std::vector<RetiredBatch> retired;
    uint64_t handedOut;
    uint64_t reportedCount;
    size_t nextSync;
    uint64_t startFrame;
    uint64_t decoded;  // stream frames decoded since the last seek
    uint64_t rendered; // output frames rendered since the last seek
    bool ended;
    float gain;
    float peakLeft;
    float peakRight;
};
