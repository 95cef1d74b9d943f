#include "audio/frame_stepper.h"

FrameStepper::FrameStepper(FSOUND_STREAM* stream_, int fps_)
    : stream(stream_), fps(fps_), streamRate(FSOUND_Stream_GetSampleRate(stream_)),
      outputRate(FSOUND_GetOutputRate()), rendered(0), lastFrame(-1)
{
}

void FrameStepper::BeginFrame(int64_t k, std::vector<float>* audio)
{
    if (k == lastFrame) {
        if (audio)
            *audio = lastAudio;
        return;
    }
    lastFrame = k;
    // Integer arithmetic keeps "the frame whose time first reaches the
    // offset" exact: offset <= k * rate / fps.
    uint64_t reached = uint64_t(k) * uint64_t(streamRate) / uint64_t(fps);
    FSOUND_Stream_FireSyncsBefore(stream, unsigned(reached + 1));

    uint64_t end = uint64_t(k + 1) * uint64_t(outputRate) / uint64_t(fps);
    int frames = end > rendered ? int(end - rendered) : 0;
    lastAudio.assign(size_t(2 * frames), 0.0f);
    if (frames > 0)
        FSOUND_RenderNonRealtime(lastAudio.data(), frames);
    rendered = end;
    if (audio)
        *audio = lastAudio;
}
