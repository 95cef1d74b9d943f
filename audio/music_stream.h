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

    FSOUND_STREAM* stream;
    int channel;
    bool playing;
};
