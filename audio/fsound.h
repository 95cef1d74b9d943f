#pragma once

// Our audio library: the FSOUND-style interface the music player is written
// against. (Only the types the rest of the engine needs so far.)

struct FSOUND_STREAM;

// Stream callback: stream, data (a sync point's name), length, user data.
typedef signed char (*FSOUND_STREAMCALLBACK)(FSOUND_STREAM* stream, void* buff, int len, void* userdata);

enum {
    FSOUND_OUTPUT_DSOUND = 2,
};
