#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "timeline/sync_file.h"

// Text timelines and their compiled form ("syncpoints.rys").
//
// Text form, one sync point per line:
//     TIME NAME
// TIME is a number with a unit: "s" (seconds), "ms" (milliseconds) or
// "smp" (sample frames at kTimelineRate). NAME is the rest of the line with
// surrounding blanks removed, 1 to 63 characters. Blank lines and lines whose
// first non-blank character is '#' are comments.

constexpr uint32_t kTimelineRate = 44100;
constexpr size_t kMaxSyncName = 63;
constexpr int kMaxSceneCuts = 7;

// Parses timeline text; on failure returns false and sets error to
// "FILE:LINE: fault". Checks order, name lengths and the "<scene" count.
bool ParseTimeline(const std::string& text, const std::string& fileName,
                   std::vector<SyncPoint>* points, std::string* error);

// The .rys bytes of points (count, then 68-byte records, NUL-padded names).
std::vector<unsigned char> EncodeSyncFile(const std::vector<SyncPoint>& points);

// Decodes .rys bytes and checks them: the size matches the count, every name
// is terminated, offsets ascend, at most seven "<scene", and (when
// musicFrames is not 0) every offset lies inside the music. On failure
// returns false and sets error to "FILE: record N: fault" or "FILE: fault".
bool DecodeSyncFile(const std::vector<unsigned char>& bytes, const std::string& fileName,
                    uint64_t musicFrames, std::vector<SyncPoint>* points, std::string* error);

// Timeline text that ParseTimeline reads back to the same records.
std::string DumpTimeline(const std::vector<SyncPoint>& points);

// Whole-file helpers; errors carry the file name.
bool ReadFileBytes(const std::string& path, std::vector<unsigned char>* bytes, std::string* error);
// Writes through a temporary file and a rename, so a failed write leaves
// no half file behind.
bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error);

// Compiles a timeline file into a .rys; writes nothing when refused.
bool CompileTimelineFile(const std::string& timelinePath, const std::string& outPath, std::string* error);

// Length in sample frames of an Ogg Vorbis file; 0 with error when unreadable.
uint64_t OggFrameCount(const std::string& path, std::string* error);
