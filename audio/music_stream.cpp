#include "audio/music_stream.h"

// Placeholder until the audio layer lands: opens nothing and plays nothing.
RyMusicStream::RyMusicStream() : stream(nullptr), channel(0), playing(false) {}

void RyMusicStream::Open(const char*, int) {}
void RyMusicStream::SetTime(float) {}
void RyMusicStream::AddSyncPoint(uint32_t, const char*) {}
void RyMusicStream::SetSyncCallback(FSOUND_STREAMCALLBACK) {}
void RyMusicStream::Play() { playing = true; }
float RyMusicStream::GetLevel() { return 0.0f; }
