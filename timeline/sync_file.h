#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// "syncpoints.rys", the one place its layout is written down: a record count
// (32-bit little-endian), then that many records of a NUL-terminated name in
// 64 bytes and a position in the music in PCM sample frames (32-bit
// little-endian). The program, the data tool and the tests all read and write
// it through this file.
constexpr size_t kSyncCountBytes = 4;
constexpr size_t kSyncNameBytes = 64;
constexpr size_t kSyncRecordBytes = kSyncNameBytes + 4;
constexpr uint32_t kMaxSyncPoints = 4096;

// How a timeline's text writes an offset in sample frames ("1102500smp"),
// which its compile takes as it is.
constexpr const char kSampleUnit[] = "smp";

// The size of a file of count records.
constexpr uint64_t SyncFileBytes(uint64_t count)
{
    return kSyncCountBytes + count * kSyncRecordBytes;
}

struct SyncPoint {
    char name[kSyncNameBytes];
    uint32_t offset;
};
static_assert(sizeof(SyncPoint) == kSyncRecordBytes, "a sync point holds one record");

enum class SyncFileStatus {
    Ok,
    Missing,     // cannot be opened
    Directory,   // a folder stands at the path
    NotRegular,  // a FIFO, a device or a socket: never opened
    Truncated,   // fewer bytes than the count says (or no count at all)
    TooMany,     // the count is over kMaxSyncPoints
};

// Reads the count and the records into points (room for kMaxSyncPoints),
// ordered as the music fires them (by offset, equal offsets in file order):
// the controller takes the n-th fired point as the n-th record, so the
// records must follow the firing order.
// Every name is cut to its first 63 bytes, so a record without a NUL
// can never be read past its end. On failure count is 0.
SyncFileStatus ReadSyncFile(const char* path, SyncPoint* points, uint32_t* count);

// The point at which the show ends by itself ("finish" or "endproduct"):
// the first such point of points, as ReadSyncFile orders them; null when
// none ends it.
const SyncPoint* ShowEndPoint(const SyncPoint* points, uint32_t count);

// The fatal message for a failed read; its one placeholder takes the path.
const char* SyncFileError(SyncFileStatus status);

// The .rys bytes of points (count, then records with NUL-padded names cut to
// 63 bytes).
std::vector<unsigned char> EncodeSyncFile(const std::vector<SyncPoint>& points);

// Decodes .rys bytes and checks them strictly, for the data tool: the size
// matches the count, every name is terminated, at most seven "<scene", and
// (when musicFrames is not 0) every offset lies inside the music. On failure
// returns false and sets error to "FILE: record N: fault" (N counts in file
// order) or "FILE: fault". The points come back in the order the program
// plays them, as ReadSyncFile orders them; when that is not the file's order
// and warning is given, warning says so, else it is left empty. Offsets
// in messages are sample frames, with their seconds beside them when the
// music's rate is given.
bool DecodeSyncFile(const std::vector<unsigned char>& bytes, const std::string& fileName,
                    uint64_t musicFrames, std::vector<SyncPoint>* points, std::string* error,
                    std::string* warning = nullptr, uint32_t musicRate = 0);
