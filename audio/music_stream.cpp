#include "audio/music_stream.h"

#include <cmath>

#include "core/log.h"
#include "platform/platform.h"

// Open mode: non-blocking, accurate seeking, no looping.
static const unsigned kOpenMode = FSOUND_NONBLOCKING | FSOUND_MPEGACCURATE | FSOUND_LOOP_OFF;
static_assert(kOpenMode == 0x01020001u, "stream open mode");
// Mixing buffer length; also the wait step while the stream opens.
static const int kBufferMs = 80;

RyMusicStream::RyMusicStream() : stream(nullptr), channel(0), playing(false) {}

// The audio layer's word that it keeps time without the output, on its
// reporting thread; the log takes a line from any thread.
static void LogNotice(const char* text)
{
    Log("FMOD: %s\n", text);
}

LoadFailure RyMusicStream::Open(const char* path, int outputType)
{
    if (playing)
        return LoadFailure::None();
    FSOUND_SetMaxHardwareChannels(4);
    FSOUND_SetMinHardwareChannels(2);
    FSOUND_SetMixer(FSOUND_MIXER_QUALITY_MMXP5);
    FSOUND_SetOutput(outputType);
    FSOUND_SetBufferSize(kBufferMs);
    FSOUND_SetNoticeCallback(LogNotice);
    if (!FSOUND_Init(44100, 2, FSOUND_INIT_GLOBALFOCUS))
        return LoadFailure::Because("FMOD: Init Error!");
    Log("FMOD: Using %s\n", FSOUND_GetDriverName(FSOUND_GetDriver()));

    stream = FSOUND_Stream_Open(path, kOpenMode, 0, 0);
    FSOUND_SetPanSeperation(1.0f);
    FSOUND_SetSFXMasterVolume(255);

    int state = FSOUND_Stream_GetOpenState(stream);
    if (state == FSOUND_OPENSTATE_OPENING) {
        state = FSOUND_Stream_GetOpenState(stream);
        while (state == FSOUND_OPENSTATE_OPENING) {
            PlatformSleep(kBufferMs);
            Log("FMOD: Stream is openning... waiting %dms\n", kBufferMs);
            state = FSOUND_Stream_GetOpenState(stream);
        }
    }
    // A failure found while waiting is as fatal as one found at once: the
    // show cannot go on without its music and its sync points.
    if (state == FSOUND_OPENSTATE_FAILED)
        return LoadFailure::Because("Cant find %s!", path);
    return LoadFailure::None();
}

void RyMusicStream::SetTime(float seconds)
{
    // Whole seconds only: the fraction is dropped towards zero.
    int ms = int(seconds) * 1000;
    FSOUND_Stream_SetTime(stream, ms);
}

void RyMusicStream::AddSyncPoint(uint32_t offset, const char* name)
{
    FSOUND_Stream_AddSyncPoint(stream, offset, name);
}

void RyMusicStream::ClearSyncPoints()
{
    FSOUND_Stream_ClearSyncPoints(stream);
}

void RyMusicStream::SetSyncCallback(FSOUND_STREAMCALLBACK callback)
{
    FSOUND_Stream_SetSyncCallback(stream, callback, nullptr);
}

void RyMusicStream::Play()
{
    Log("FMOD: Unpausing...\n");
    channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, false);
    FSOUND_SetPan(FSOUND_ALL, FSOUND_STEREOPAN);
    playing = true;
}

float RyMusicStream::GetLevel()
{
    float left = 0.0f;
    float right = 0.0f;
    FSOUND_GetCurrentLevels(channel, &left, &right);
    float sum = left * left + right * right;
    return float(std::sqrt(double(sum)));
}

int RyMusicStream::SampleRate() const
{
    return FSOUND_Stream_GetSampleRate(stream);
}

unsigned RyMusicStream::LengthSamples() const
{
    return FSOUND_Stream_GetLengthSamples(stream);
}

unsigned RyMusicStream::Position() const
{
    return FSOUND_Stream_GetPosition(stream);
}

void RyMusicStream::SeekMs(int ms)
{
    FSOUND_Stream_SetTime(stream, ms);
}

void RyMusicStream::SetPaused(bool paused)
{
    FSOUND_SetPaused(channel, paused ? 1 : 0);
}
