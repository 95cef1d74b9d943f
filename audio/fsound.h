#pragma once

// Our audio library: the FSOUND-style interface the music player is written
// against, played through SDL2's audio output and decoded with libvorbisfile.
// It knows nothing of GL or of the engine's classes.
//
// Positions are PCM sample frames at the stream's own rate. Booleans come
// back as signed char (1 true, 0 false), like the rest of the interface.

struct FSOUND_STREAM;
struct FSOUND_DSPUNIT;
struct FSOUND_SYNCPOINT;

// Stream callback: stream, data (a sync point's name), length, user data.
// Sync callbacks run on the layer's reporting thread (on the caller's in
// non-realtime mode); they must not call back into the stream they report on.
typedef signed char (*FSOUND_STREAMCALLBACK)(FSOUND_STREAM* stream, void* buff, int len, void* userdata);

enum {
    FSOUND_OUTPUT_DSOUND = 2,
};

enum {
    FSOUND_MIXER_QUALITY_MMXP5 = 6,
};

enum {
    FSOUND_INIT_GLOBALFOCUS = 2,
};

// Stream open mode bits.
enum : unsigned {
    FSOUND_LOOP_OFF = 0x00000001u,
    FSOUND_MPEGACCURATE = 0x00020000u,
    FSOUND_NONBLOCKING = 0x01000000u,
};

enum {
    FSOUND_FREE = -1,      // play on any free channel
    FSOUND_ALL = -3,       // every channel
    FSOUND_STEREOPAN = -1, // plain stereo, no panning
};

// Open states of a stream.
enum {
    FSOUND_OPENSTATE_READY = 0,
    FSOUND_OPENSTATE_OPENING = -2,
    FSOUND_OPENSTATE_FAILED = -3,
};

// Settings that take effect at the next FSOUND_Init.
signed char FSOUND_SetMaxHardwareChannels(int max);
signed char FSOUND_SetMinHardwareChannels(int min);
signed char FSOUND_SetMixer(int mixer);
signed char FSOUND_SetOutput(int outputType);
// The output buffer in milliseconds: the device holds about this much sound
// ahead of the listener, and decoding runs as far ahead. Sync points and
// levels still follow the heard sound in steps of FSOUND_GetStepFrames.
signed char FSOUND_SetBufferSize(int lengthMs);

// Opens the default audio output (stereo, mixrate Hz); falls back to SDL's
// "dummy" driver, which plays silently in real time, when no device opens.
// ALSA is not tried where the system lists no sound card. Fails only when
// no output at all can be had.
signed char FSOUND_Init(int mixrate, int maxSoftwareChannels, unsigned flags);
// Stops the output. Streams must be closed first.
void FSOUND_Close();
int FSOUND_GetDriver();
// The SDL driver in use ("pulseaudio", "alsa", "dummy", ...); "" before Init.
const char* FSOUND_GetDriverName(int driver);
int FSOUND_GetOutputRate();
// Device period in frames: how often the output asks for sound.
int FSOUND_GetPeriodFrames();
// Ours: the step in output frames in which sync points fire and levels change.
int FSOUND_GetStepFrames();
// Ours: the estimated time from handing sound to the device to its being
// heard, in milliseconds, with the delay below (0 on the silent output).
int FSOUND_GetLatencyMs();
// Ours, before Init: the listener hears the output this many milliseconds
// later than the layer estimates (negative: sooner), as on outputs that
// misreport their latency; sync points and levels follow.
signed char FSOUND_SetOutputDelay(int ms);

// Ours: a device that stops asking for sound (a suspended sink) would stop
// every stream where it stands, and with them their sync points. Once it
// has not asked for longer than its buffer and a second more, the layer
// keeps time on a steady clock, renders the streams at their pace for no
// listener, and takes the device's time again when it asks. The callback is
// told once, on the layer's reporting thread, with a line of text (no line
// end) saying so, the first time a playing stream is stood in for.
typedef void (*FSOUND_NOTICECALLBACK)(const char* text);
signed char FSOUND_SetNoticeCallback(FSOUND_NOTICECALLBACK callback);

// Non-realtime output, for rendering the show offline: set before Init, it
// opens no device ("nonrealtime" is the driver's name). Playing streams then
// advance only when the caller renders them with FSOUND_RenderNonRealtime,
// and their sync points fire only through FSOUND_Stream_FireSyncsBefore,
// both on the caller's thread.
signed char FSOUND_SetNonRealtime(signed char on);
// Renders the next frames of every playing channel into out (stereo float
// at the output rate; out may be null) and updates the levels from them.
// Returns the frames rendered, 0 unless Init ran in non-realtime mode.
int FSOUND_RenderNonRealtime(float* out, int frames);
// Calls the stream's sync callback, on the calling thread and in stream
// order, for each point not yet fired whose offset lies before position
// (stream frames). Returns how many fired. Non-realtime mode only.
int FSOUND_Stream_FireSyncsBefore(FSOUND_STREAM* stream, unsigned position);

signed char FSOUND_SetPanSeperation(float separation);
void FSOUND_SetSFXMasterVolume(int volume);
signed char FSOUND_SetPan(int channel, int pan);
signed char FSOUND_SetPaused(int channel, signed char paused);
// Peak absolute sample, 0 to 1, per side, of the step of the channel being
// heard now. Lock-free; callable from any thread.
signed char FSOUND_GetCurrentLevels(int channel, float* left, float* right);

// With FSOUND_NONBLOCKING the handle comes back at once and the file is
// opened on another thread (see FSOUND_Stream_GetOpenState); without it the
// open happens here and a null handle means failure. offset and length are
// not used.
FSOUND_STREAM* FSOUND_Stream_Open(const char* path, unsigned mode, int offset, int length);
// -2 while opening, -3 when the file is missing or not Ogg Vorbis (a null
// stream counts as failed), 0 when ready.
int FSOUND_Stream_GetOpenState(FSOUND_STREAM* stream);
// Stops the stream if it plays and frees it.
signed char FSOUND_Stream_Close(FSOUND_STREAM* stream);

// Moves the stream to a position in milliseconds, to the sample.
signed char FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms);
int FSOUND_Stream_GetTime(FSOUND_STREAM* stream);
// The heard position in sample frames: the first frame not yet played by
// the device (the start position until the stream plays).
unsigned FSOUND_Stream_GetPosition(FSOUND_STREAM* stream);
// Length in sample frames as the file claims it; 0 when unknown.
unsigned FSOUND_Stream_GetLengthSamples(FSOUND_STREAM* stream);
int FSOUND_Stream_GetSampleRate(FSOUND_STREAM* stream);

// The name is copied. Points at one offset fire in the order added. A point
// fires once, when the listener hears the sample at its offset, on the
// layer's reporting thread. While the channel is paused, reports wait; a
// seek drops those not yet fired.
FSOUND_SYNCPOINT* FSOUND_Stream_AddSyncPoint(FSOUND_STREAM* stream, unsigned pcmOffset, const char* name);
// Ours: removes every sync point of the stream (a timeline read again).
signed char FSOUND_Stream_ClearSyncPoints(FSOUND_STREAM* stream);
signed char FSOUND_Stream_SetSyncCallback(FSOUND_STREAM* stream, FSOUND_STREAMCALLBACK callback,
                                          void* userdata);

// Starts the stream on a channel (FSOUND_FREE: the first free one) and
// returns the channel, or -1.
int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* stream, FSOUND_DSPUNIT* dsp, signed char paused);
