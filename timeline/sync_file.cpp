#include "timeline/sync_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/printable.h"
#include "platform/platform.h"
#include "timeline/show_rules.h"

namespace {

uint32_t GetLe32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The record's name bytes as stored (not terminated here) and its offset.
void DecodeRecord(const unsigned char* rec, SyncPoint* point)
{
    std::memcpy(point->name, rec, kSyncNameBytes);
    point->offset = GetLe32(rec + kSyncNameBytes);
}

// Puts the records in the order the music fires them: by offset, records
// with equal offsets keeping their file order. Returns true when the order
// changed.
bool OrderSyncPoints(SyncPoint* points, uint32_t count)
{
    auto earlier = [](const SyncPoint& a, const SyncPoint& b) { return a.offset < b.offset; };
    if (std::is_sorted(points, points + count, earlier))
        return false;
    std::stable_sort(points, points + count, earlier);
    return true;
}

// Only a regular file is read: a folder cannot be, and a FIFO or a device
// could hold the reader for good.
SyncFileStatus RefuseNonFile(PlatformFileKind kind)
{
    switch (kind) {
    case PlatformFileKind::Directory:
        PlatformRecordFailure("it is a directory");
        return SyncFileStatus::Directory;
    case PlatformFileKind::Fifo: PlatformRecordFailure("it is a FIFO"); break;
    case PlatformFileKind::Device: PlatformRecordFailure("it is a device"); break;
    default: PlatformRecordFailure("it is a socket or another special file"); break;
    }
    return SyncFileStatus::NotRegular;
}

} // namespace

SyncFileStatus ReadSyncFile(const char* path, SyncPoint* points, uint32_t* count)
{
    PlatformClearFailure();
    *count = 0;
    PlatformFileKind kind;
    FILE* file = PlatformOpenRegularFile(path, &kind);
    if (!file && kind != PlatformFileKind::Missing && kind != PlatformFileKind::Regular)
        return RefuseNonFile(kind);
    if (!file) {
        PlatformRecordError(PlatformLastError());
        return SyncFileStatus::Missing;
    }
    unsigned char raw[kSyncRecordBytes];
    if (fread(raw, 1, kSyncCountBytes, file) != kSyncCountBytes) {
        fclose(file);
        PlatformRecordFailure("the file ends inside its record count");
        return SyncFileStatus::Truncated;
    }
    uint32_t n = GetLe32(raw);
    if (n > kMaxSyncPoints) {
        fclose(file);
        PlatformRecordFailure("its record count is larger than 4096");
        return SyncFileStatus::TooMany;
    }
    uint32_t got = 0;
    while (got < n && fread(raw, 1, kSyncRecordBytes, file) == kSyncRecordBytes) {
        DecodeRecord(raw, &points[got]);
        points[got++].name[kSyncNameBytes - 1] = '\0';
    }
    fclose(file);
    if (got != n) {
        PlatformRecordFailure("the file ends inside its records");
        return SyncFileStatus::Truncated;
    }
    OrderSyncPoints(points, n);
    *count = n;
    return SyncFileStatus::Ok;
}

const SyncPoint* ShowEndPoint(const SyncPoint* points, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (EndsShow(points[i].name))
            return &points[i];
    return nullptr;
}

const char* SyncFileError(SyncFileStatus status)
{
    switch (status) {
    case SyncFileStatus::Missing: return "Cant find %s!";
    case SyncFileStatus::Directory: return "Sync file %s is a directory, not a file\n";
    case SyncFileStatus::NotRegular: return "Sync file %s is not a regular file\n";
    case SyncFileStatus::Truncated: return "Sync file %s is shorter than its count says\n";
    case SyncFileStatus::TooMany: return "Sync file %s holds more than 4096 sync points\n";
    case SyncFileStatus::Ok: break;
    }
    return "";
}

std::vector<unsigned char> EncodeSyncFile(const std::vector<SyncPoint>& points)
{
    std::vector<unsigned char> bytes(SyncFileBytes(points.size()), 0);
    PutLe32(bytes.data(), static_cast<uint32_t>(points.size()));
    for (size_t r = 0; r < points.size(); ++r) {
        unsigned char* rec = &bytes[kSyncCountBytes + r * kSyncRecordBytes];
        std::memcpy(rec, points[r].name, strnlen(points[r].name, kSyncNameBytes - 1));
        PutLe32(rec + kSyncNameBytes, points[r].offset);
    }
    return bytes;
}

// Sample frames, with their seconds beside them at a known rate.
static std::string FramesText(uint64_t frames, uint32_t rate)
{
    std::string text = std::to_string(frames);
    if (rate > 0) {
        char seconds[40];
        snprintf(seconds, sizeof seconds, " (%.3f s)", frames / double(rate));
        text += seconds;
    }
    return text;
}

bool DecodeSyncFile(const std::vector<unsigned char>& bytes, const std::string& fileName,
                    uint64_t musicFrames, std::vector<SyncPoint>* points, std::string* error,
                    std::string* warning, uint32_t musicRate)
{
    points->clear();
    if (warning)
        warning->clear();
    const std::string file = Printable(fileName);
    if (bytes.size() < kSyncCountBytes) {
        *error = file + ": truncated: " + std::to_string(bytes.size()) +
                 " bytes, too short for the record count";
        return false;
    }
    uint32_t count = GetLe32(bytes.data());
    uint64_t need = SyncFileBytes(count);
    if (bytes.size() < need) {
        *error = file + ": truncated: " + std::to_string(bytes.size()) + " bytes, but a count of " +
                 std::to_string(count) + " needs " + std::to_string(need);
        return false;
    }
    if (bytes.size() > need) {
        *error = file + ": oversized: " + std::to_string(bytes.size()) + " bytes, but a count of " +
                 std::to_string(count) + " needs only " + std::to_string(need);
        return false;
    }
    if (count > kMaxSyncPoints) {
        *error = file + ": " + std::to_string(count) + " records (at most 4096)";
        return false;
    }
    int cuts = 0;
    int firstBackwards = -1;
    for (uint32_t r = 0; r < count; ++r) {
        std::string where = file + ": record " + std::to_string(r) + ": ";
        SyncPoint p;
        DecodeRecord(&bytes[kSyncCountBytes + r * kSyncRecordBytes], &p);
        if (std::memchr(p.name, 0, kSyncNameBytes) == nullptr) {
            *error = where + "name is not terminated within 64 bytes (at most 63 bytes of text)";
            points->clear();
            return false;
        }
        if (firstBackwards < 0 && !points->empty() && p.offset < points->back().offset)
            firstBackwards = static_cast<int>(r);
        if (IsSceneCut(p.name) && ++cuts > kMaxSceneCuts) {
            *error = where + "an eighth \"<scene\" (at most seven)";
            points->clear();
            return false;
        }
        if (musicFrames != 0 && p.offset >= musicFrames) {
            *error = where + "offset " + FramesText(p.offset, musicRate) + " is past the end of the music at " +
                     FramesText(musicFrames, musicRate);
            points->clear();
            return false;
        }
        points->push_back(p);
    }
    if (firstBackwards >= 0) {
        if (warning)
            *warning = file + ": records are not in time order (record " + std::to_string(firstBackwards) +
                       " at " + FramesText((*points)[firstBackwards].offset, musicRate) + " is before record " +
                       std::to_string(firstBackwards - 1) + " at " +
                       FramesText((*points)[firstBackwards - 1].offset, musicRate) +
                       "); the program plays them sorted by offset";
        OrderSyncPoints(points->data(), count);
    }
    return true;
}
