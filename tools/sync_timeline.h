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
// TIME is a number with a unit: "s" (seconds), "ms" (milliseconds) or
// "smp" (sample frames of the music's stream, taken as they are). NAME is
// the rest of the line with surrounding blanks removed, 1 to 63 characters.
// Blank lines and lines whose first non-blank character is '#' are comments.
//
// The program counts offsets in the music stream's own sample frames, so
// seconds are compiled for the music's rate; kTimelineRate is the rate taken
// when neither the music nor a rate is given.

constexpr uint32_t kTimelineRate = 44100;
constexpr size_t kMaxSyncName = 63;

// Parses timeline text, converting seconds to sample frames at rate; on
// failure returns false and sets error to "FILE:LINE: fault". Checks order,
// name lengths and the "<scene" count.
bool ParseTimeline(const std::string& text, const std::string& fileName,
                   std::vector<SyncPoint>* points, std::string* error, uint32_t rate = kTimelineRate);

// The .rys bytes of points (count, then 68-byte records, NUL-padded names).
std::vector<unsigned char> EncodeSyncFile(const std::vector<SyncPoint>& points);

// Decodes .rys bytes and checks them: the size matches the count, every name
// is terminated, at most seven "<scene", and (when musicFrames is not 0)
// every offset lies inside the music. On failure returns false and sets
// error to "FILE: record N: fault" (N counts in file order) or "FILE: fault".
// The points come back in the order the program plays them
// (OrderSyncPoints); when that is not the file's order and warning is
// given, warning says so, else it is left empty.
bool DecodeSyncFile(const std::vector<unsigned char>& bytes, const std::string& fileName,
                    uint64_t musicFrames, std::vector<SyncPoint>* points, std::string* error,
                    std::string* warning = nullptr);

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
// when refused.
bool CompileTimelineFile(const std::string& timelinePath, const std::string& outPath, uint32_t rate,
                         uint64_t musicFrames, std::string* error);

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
