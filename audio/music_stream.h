#pragma once

#include <cstdint>

#include "audio/fsound.h"
#include "core/log.h"

// The show's music: one stream, its sync points and its output level.
class RyMusicStream {
public:
    RyMusicStream();

    // A failure (no output, no music) is returned for the caller to end the
    // show with; after Play, Open does nothing.
    LoadFailure Open(const char* path, int outputType);
    void SetTime(float seconds);
    void AddSyncPoint(uint32_t offset, const char* name);
    void ClearSyncPoints();
    void SetSyncCallback(FSOUND_STREAMCALLBACK callback);
    void Play();
    float GetLevel();

    // Where the music stands, in its own sample frames, and its rate (0
    // before it is open).
    int SampleRate() const;
    unsigned LengthSamples() const;
    unsigned Position() const;
    // Moves the music to ms, from where it goes on and reports its points.
    void SeekMs(int ms);
    // Silences the music and holds back its reports, or lets it go on.
    void SetPaused(bool paused);

    FSOUND_STREAM* stream;
    int channel;
    bool playing;
};
