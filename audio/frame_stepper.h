#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/fsound.h"

// Drives a stream on the non-realtime output in step with video frames:
// before frame k it fires every sync point whose offset the frame's time
// k / fps has reached (on the calling thread, through the stream's sync
// callback), then renders the music of the frame's own span
// [k / fps, (k + 1) / fps) so that the levels read while drawing the frame
// come from the block at its time. Frames go 0, 1, 2, ... without gaps; the
// last one may be begun again (a catch-up reaches the start frame before
// the export draws it), which fires nothing new and gives the same samples.
class FrameStepper {
public:
    FrameStepper(FSOUND_STREAM* stream, int fps);

    // Prepares frame k (the next one). audio, when given, receives the
    // frame's interleaved stereo samples at the output rate.
    void BeginFrame(int64_t k, std::vector<float>* audio);

    // Output frames rendered so far.
    uint64_t Rendered() const { return rendered; }

private:
    FSOUND_STREAM* stream;
    int fps;
    int streamRate;
    int outputRate;
    uint64_t rendered;
    int64_t lastFrame;
    std::vector<float> lastAudio; // the last frame's samples
};
