#include "timeline/sync_file.h"

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

SyncFileStatus ReadSyncFile(const char* path, SyncPoint* points, uint32_t* count)
{
    *count = 0;
    FILE* file = fopen(path, "rb");
    if (!file) {
        PlatformRecordError(unsigned(errno));
        return SyncFileStatus::Missing;
    }
    uint8_t raw[4];
    if (fread(raw, 1, 4, file) != 4) {
        fclose(file);
        PlatformRecordFailure("the file ends inside its record count");
        return SyncFileStatus::Truncated;
    }
    uint32_t n = uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24;
    if (n > kMaxSyncPoints) {
        fclose(file);
        PlatformRecordFailure("its record count is larger than 4096");
        return SyncFileStatus::TooMany;
    }
    size_t got = fread(points, sizeof(SyncPoint), n, file);
    fclose(file);
    if (got != n) {
        PlatformRecordFailure("the file ends inside its records");
        return SyncFileStatus::Truncated;
    }
    for (uint32_t i = 0; i < n; ++i)
        points[i].name[63] = '\0';
    OrderSyncPoints(points, n);
    *count = n;
    return SyncFileStatus::Ok;
}

const char* SyncFileError(SyncFileStatus status)
{
    switch (status) {
    case SyncFileStatus::Missing: return "Cant find %s!";
    case SyncFileStatus::Truncated: return "Sync file %s is shorter than its count says\n";
    case SyncFileStatus::TooMany: return "Sync file %s holds more than 4096 sync points\n";
    case SyncFileStatus::Ok: break;
    }
    return "";
}
