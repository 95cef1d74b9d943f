#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "timeline/show_rules.h"
#include "timeline/sync_file.h"

// Text timelines and their compiled form ("syncpoints.rys").
//
// Text form, one sync point per line:
//     TIME NAME
// TIME is a plain decimal number with a unit: "s" (seconds), "ms"
// (milliseconds) or "smp" (sample frames of the music's stream, taken as
// they are). NAME is the rest of the line with surrounding blanks removed,
// 1 to 63 bytes. A '#' at the start of a line or after a blank starts a
// comment to the end of the line; a '#' inside a word is part of the name.
// A leading UTF-8 byte-order mark is skipped.
//
// The program counts offsets in the music stream's own sample frames, so
// seconds are compiled for the music's rate; kTimelineRate is the rate taken
// when neither the music nor a rate is given.

constexpr uint32_t kTimelineRate = 44100;
constexpr size_t kMaxSyncName = kSyncNameBytes - 1;

// Where a point was written: its line and its time as the line gives it.
struct TimelineSource {
    int line = 0;
    std::string time; // "20s", "1102500smp"
};

// Parses timeline text, converting seconds to sample frames at rate; on
// failure returns false and sets error to "FILE:LINE: fault", a time in a
// fault given as its line wrote it (with seconds beside sample frames).
// Checks order, name lengths and the "<scene" count. When warnings is given
// it receives "FILE:LINE: note" for lines that compile but may not mean what
// they say (a '#' inside a name); it is left empty on failure. sources, when
// given, receives each point's line and time.
bool ParseTimeline(const std::string& text, const std::string& fileName,
                   std::vector<SyncPoint>* points, std::string* error, uint32_t rate = kTimelineRate,
                   std::vector<std::string>* warnings = nullptr, std::vector<TimelineSource>* sources = nullptr);

// What a '#' in a sync point's name means to a timeline ("the name ...
// holds a '#' ..."), or "" when the name holds none.
std::string HashInName(const std::string& name);

// The .rys bytes are made and read by EncodeSyncFile and DecodeSyncFile
// (timeline/sync_file.h), the same code the program reads them with.

// Timeline text that ParseTimeline reads back to the same records; its
// comments give each point's time at rate.
std::string DumpTimeline(const std::vector<SyncPoint>& points, uint32_t rate = kTimelineRate);

// Whole-file helpers; errors carry the file name.
bool ReadFileBytes(const std::string& path, std::vector<unsigned char>* bytes, std::string* error);
// Writes through a temporary file and a rename, so a failed write leaves
// no half file behind.
bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error);

// Compiles a timeline file into a .rys for music at rate; when musicFrames
// is not 0, a point at or past the music's end is refused. Writes nothing
// when refused. warnings as for ParseTimeline.
bool CompileTimelineFile(const std::string& timelinePath, const std::string& outPath, uint32_t rate,
                         uint64_t musicFrames, std::string* error,
                         std::vector<std::string>* warnings = nullptr);

// Whether a compile may write outPath: never over the timeline it reads nor
// over the music it is compiled for (musicPath, "" when none is given), by
// whatever name they are given; over a file already there only when that
// one is a .rys (a count that matches its size) or force is given. False,
// with error saying why and what to do, when it may not.
bool MayWriteCompileOutput(const std::string& outPath, const std::string& timelinePath, const std::string& musicPath,
                           bool force, std::string* error);

// What a timeline needs to know of its music.
struct MusicInfo {
    uint64_t frames = 0; // length in sample frames
    uint32_t rate = 0;   // sample frames per second
};

// Reads the rate and length of an Ogg Vorbis file; false with error when
// unreadable.
bool ReadMusicInfo(const std::string& path, MusicInfo* info, std::string* error);

// Length in sample frames of an Ogg Vorbis file; 0 with error when unreadable.
uint64_t OggFrameCount(const std::string& path, std::string* error);
