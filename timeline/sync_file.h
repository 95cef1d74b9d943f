#pragma once

#include <algorithm>
#include <cstdint>

// One record of "syncpoints.rys": a NUL-terminated name in 64 bytes and a
// position in the music in PCM sample frames. Read from disk as it is.
struct SyncPoint {
    char name[64];
    uint32_t offset;
};
static_assert(sizeof(SyncPoint) == 68, "a sync record is 68 bytes on disk");

constexpr uint32_t kMaxSyncPoints = 4096;

enum class SyncFileStatus {
    Ok,
    Missing,     // cannot be opened
    Truncated,   // fewer bytes than the count says (or no count at all)
    TooMany,     // the count is over kMaxSyncPoints
};

// Puts the records in the order the music fires them: by offset, records
// with equal offsets keeping their file order. Returns true when the order
// changed. Header-only so the data tool orders exactly as the program does.
inline bool OrderSyncPoints(SyncPoint* points, uint32_t count)
{
    auto earlier = [](const SyncPoint& a, const SyncPoint& b) { return a.offset < b.offset; };
    if (std::is_sorted(points, points + count, earlier))
        return false;
    std::stable_sort(points, points + count, earlier);
    return true;
}

// Reads the count and the records into points (room for kMaxSyncPoints),
// ordered by OrderSyncPoints: the controller takes the n-th fired point as
// the n-th record, so the records must follow the firing order.
// Every name is cut to its first 63 characters, so a record without a NUL
// can never be read past its end. On failure count is 0.
SyncFileStatus ReadSyncFile(const char* path, SyncPoint* points, uint32_t* count);

// The fatal message for a failed read; its one placeholder takes the path.
const char* SyncFileError(SyncFileStatus status);
