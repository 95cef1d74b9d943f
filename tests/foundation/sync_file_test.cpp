// The sync-point reader on small files written by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"
#include "timeline/demo.h"
#include "timeline/sync_file.h"

namespace {

std::vector<unsigned char> Count(uint32_t n)
{
    return {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
}

// One raw record, written by hand so that it can be malformed: the name
// bytes as given (padded with fill, never terminated here when they fill the
// name field), then the offset.
std::vector<unsigned char> Record(const std::string& nameBytes, uint32_t offset, unsigned char fill = 0)
{
    std::vector<unsigned char> r(kSyncRecordBytes, fill);
    memcpy(r.data(), nameBytes.data(), std::min(nameBytes.size(), kSyncNameBytes));
    if (nameBytes.size() < kSyncNameBytes)
        r[nameBytes.size()] = 0;
    for (size_t i = 0; i < 4; ++i)
        r[kSyncNameBytes + i] = uint8_t(offset >> (8 * i));
    return r;
}

std::vector<unsigned char> Join(std::vector<std::vector<unsigned char>> parts)
{
    std::vector<unsigned char> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Case {
    const char* what;
    std::vector<unsigned char> bytes; // empty with missing=true: no file at all
    bool missing;
    SyncFileStatus status;
    uint32_t count;
    std::vector<std::string> names;
    std::vector<uint32_t> offsets;
};

TEST(SyncFile, ReaderTable)
{
    const std::string name63(63, 'n');
    const std::string unterminated(kSyncNameBytes, 'u');
    std::vector<unsigned char> oversized = Count(4097);
    oversized.resize(kSyncCountBytes + 4097 * kSyncRecordBytes, 0);
    std::vector<unsigned char> full = Count(4096);
    full.resize(kSyncCountBytes + 4096 * kSyncRecordBytes, 0);
    // Forty records over three offsets: enough for a sort that is not
    // stable to swap equal ones.
    std::vector<unsigned char> mixed = Count(40);
    std::vector<std::string> mixedNames;
    std::vector<uint32_t> mixedOffsets;
    for (uint32_t offset = 0; offset < 3; ++offset)
        for (int i = 0; i < 40; ++i)
            if (uint32_t(i * 5 % 3) == offset) {
                mixedNames.push_back("r" + std::to_string(i));
                mixedOffsets.push_back(offset);
            }
    for (int i = 0; i < 40; ++i)
        mixed = Join({mixed, Record("r" + std::to_string(i), uint32_t(i * 5 % 3))});

    const Case cases[] = {
        {"count 0 is an empty timeline", Count(0), false, SyncFileStatus::Ok, 0, {}, {}},
        {"records in file order",
         Join({Count(2), Record("<scene", 1000), Record("finish", 2000)}), false, SyncFileStatus::Ok, 2,
         {"<scene", "finish"}, {1000, 2000}},
        // The music fires points by offset and the controller takes the n-th
        // fired point as the n-th record, so the reader orders them.
        {"records out of time order are read in offset order",
         Join({Count(3), Record("<scene02", 3000), Record("<scene01", 1000), Record("finish", 5000)}), false,
         SyncFileStatus::Ok, 3, {"<scene01", "<scene02", "finish"}, {1000, 3000, 5000}},
        {"equal offsets keep their file order",
         Join({Count(5), Record("x1", 5), Record("y1", 1), Record("x2", 5), Record("y2", 1), Record("x3", 5)}),
         false, SyncFileStatus::Ok, 5, {"y1", "y2", "x1", "x2", "x3"}, {1, 1, 5, 5, 5}},
        {"many equal offsets keep their file order", mixed, false, SyncFileStatus::Ok, 40, mixedNames,
         mixedOffsets},
        {"a 63-character name is used whole", Join({Count(1), Record(name63, 7)}), false,
         SyncFileStatus::Ok, 1, {name63}, {7}},
        {"bytes after the NUL are ignored", Join({Count(1), Record("ab", 9, 'Z')}), false,
         SyncFileStatus::Ok, 1, {"ab"}, {9}},
        {"a name without a NUL is cut to 63 characters",
         Join({Count(1), Record(unterminated, 3)}), false, SyncFileStatus::Ok, 1,
         {std::string(63, 'u')}, {3}},
        {"bytes after the last record are not read",
         Join({Count(1), Record("a", 1), Record("b", 2)}), false, SyncFileStatus::Ok, 1, {"a"}, {1}},
        {"4096 records fit", full, false, SyncFileStatus::Ok, 4096, {}, {}},
        {"missing file", {}, true, SyncFileStatus::Missing, 0, {}, {}},
        {"empty file has no count", {}, false, SyncFileStatus::Truncated, 0, {}, {}},
        {"count cut short", {1, 0}, false, SyncFileStatus::Truncated, 0, {}, {}},
        {"fewer records than the count", Join({Count(3), Record("a", 1), Record("b", 2)}), false,
         SyncFileStatus::Truncated, 0, {}, {}},
        {"a record cut short", Join({Count(1), std::vector<unsigned char>(40, 'x')}), false,
         SyncFileStatus::Truncated, 0, {}, {}},
        {"count 4097 is refused, not read into 4096 slots", oversized, false, SyncFileStatus::TooMany,
         0, {}, {}},
        // Both fields are four bytes, low first: the high byte is not dropped.
        {"a count with its high byte set is refused", Join({Count(0x01000001), Record("a", 1)}), false,
         SyncFileStatus::TooMany, 0, {}, {}},
        {"an offset uses all four bytes", Join({Count(1), Record("far", 0xA1B2C3D4u)}), false,
         SyncFileStatus::Ok, 1, {"far"}, {0xA1B2C3D4u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = MakeTempDir("sync");
        std::string path = dir + "/syncpoints.rys";
        if (!c.missing)
            WriteBytes(path, c.bytes);
        // Guard slots after the file's records catch a reader that overruns.
        static SyncPoint points[kMaxSyncPoints + 1];
        memset(points, 0x5A, sizeof points);
        uint32_t count = 12345;
        EXPECT_EQ(ReadSyncFile(path.c_str(), points, &count), c.status);
        EXPECT_EQ(count, c.count);
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(std::string(points[i].name), c.names[i]);
            EXPECT_EQ(points[i].offset, c.offsets[i]);
        }
        const unsigned char* guard = reinterpret_cast<const unsigned char*>(&points[kMaxSyncPoints]);
        for (size_t b = 0; b < sizeof(SyncPoint); ++b)
            ASSERT_EQ(guard[b], 0x5A) << "wrote past the record array";
    }
}

// What stands at the path, read where a reader that waits for good fails
// the test instead of hanging it: in a child with a time limit, where there
// are children. Gives the status and the recorded reason as "N reason".
struct ReadNote {
    std::string path, notePath;
};

void ReadAndNote(void* context)
{
    const ReadNote* read = static_cast<const ReadNote*>(context);
    static SyncPoint points[kMaxSyncPoints];
    uint32_t count = 0;
    SyncFileStatus status = ReadSyncFile(read->path.c_str(), points, &count);
    char reason[512];
    PlatformFailureReason(reason, sizeof reason);
    std::string note = std::to_string(int(status)) + " " + reason;
    WriteBytes(read->notePath, std::vector<unsigned char>(note.begin(), note.end()));
}

std::string ReadAtPath(const std::string& path)
{
    ReadNote read{path, MakeTempDir("note") + "/note.txt"};
#ifdef _WIN32
    ReadAndNote(&read);
#else
    ChildResult r = RunInChild(".", ReadAndNote, &read, 20.0);
    if (r.timedOut)
        return "the reader waited for good";
#endif
    return ReadText(read.notePath);
}

std::string Note(SyncFileStatus status, const char* reason)
{
    return std::to_string(int(status)) + " " + reason;
}

TEST(SyncFile, OnlyARegularFileIsRead)
{
    std::string dir = MakeTempDir("kinds");
    std::string file = dir + "/file.rys";
    WriteBytes(file, Join({Count(1), Record("finish", 5)}));
    std::string folder = MakeTempDir("kinds-folder");
    EXPECT_EQ(ReadAtPath(folder), Note(SyncFileStatus::Directory, "it is a directory"));
    EXPECT_EQ(ReadAtPath(file).substr(0, 2), Note(SyncFileStatus::Ok, ""));
#ifndef _WIN32
    // A FIFO with no writer holds a plain open() for good; with a writer
    // it would deliver whatever comes. Neither is read.
    struct Kind {
        const char* what;
        std::string make; // shell command making "it" in a folder of its own
        std::string expected;
    } kinds[] = {
        {"a FIFO", "mkfifo it", Note(SyncFileStatus::NotRegular, "it is a FIFO")},
        {"a link to a FIFO", "mkfifo fifo && ln -s fifo it", Note(SyncFileStatus::NotRegular, "it is a FIFO")},
        {"a device", "ln -s /dev/zero it", Note(SyncFileStatus::NotRegular, "it is a device")},
        {"a link to a directory", "mkdir folder && ln -s folder it",
         Note(SyncFileStatus::Directory, "it is a directory")},
        {"a link to a regular file", "ln -s " + ShellQuote(file) + " it", Note(SyncFileStatus::Ok, "")},
    };
    for (const Kind& c : kinds) {
        SCOPED_TRACE(c.what);
        std::string at = MakeTempDir("kind");
        ASSERT_TRUE(RunCommand(at, c.make, 20.0).exited);
        std::string note = ReadAtPath(at + "/it");
        EXPECT_EQ(note.substr(0, c.expected.size()), c.expected);
    }
#endif
}

TEST(SyncFile, ErrorMessagesNameTheFile)
{
    for (SyncFileStatus s : {SyncFileStatus::Missing, SyncFileStatus::Directory, SyncFileStatus::NotRegular,
                             SyncFileStatus::Truncated, SyncFileStatus::TooMany}) {
        std::string format = SyncFileError(s);
        EXPECT_NE(format.find("%s"), std::string::npos) << format;
        EXPECT_EQ(format.find('%'), format.rfind('%')) << "exactly one placeholder: " << format;
    }
}

// The controller's load on a bad file: a fatal error that names the file,
// exit code 1, and no scene touched. Runs in a child (Fatal ends the process).
class UntouchedScene : public CScene {
public:
    void Render(float, RyGlowPass*) override { Log(); }
    void Overlay(float) override { Log(); }
    LoadFailure Load(const char*) override { Log(); return LoadFailure::None(); }
    void Start(float, int) override { Log(); }
    static void Log() { WriteBytes("scene-touched", {1}); }
};

void LoadController(void* path)
{
    static UntouchedScene scenes[kSceneCount];
    CScene* list[kSceneCount];
    for (int k = 0; k < kSceneCount; ++k)
        list[k] = &scenes[k];
    static RyDemo demo(nullptr, nullptr, list);
    LoadFailure failure = demo.Load(static_cast<const char*>(path));
    if (failure.Failed())
        Fatal(failure);
}

TEST(SyncFile, ControllerLoadEndsWithAFatalErrorNamingTheFile)
{
    std::vector<unsigned char> oversized = Count(4097);
    oversized.resize(kSyncCountBytes + 4097 * kSyncRecordBytes, 0);
    struct {
        const char* what;
        const char* make; // shell command making sync.rys; nullptr: write bytes
        std::vector<unsigned char> bytes;
        const char* expected;
    } cases[] = {
        {"missing", "true", {}, "Cant find sync.rys!GetLastError: "},
        {"truncated", nullptr, Join({Count(2), Record("a", 1)}),
         "Sync file sync.rys is shorter than its count says\nGetLastError: "},
        {"over 4096", nullptr, oversized, "Sync file sync.rys holds more than 4096 sync points\nGetLastError: "},
        {"a directory", "mkdir sync.rys", {},
         "Sync file sync.rys is a directory, not a file\nGetLastError: it is a directory\n"},
        {"a FIFO", "mkfifo sync.rys", {}, "Sync file sync.rys is not a regular file\nGetLastError: it is a FIFO\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = MakeTempDir("load");
        if (c.make)
            ASSERT_TRUE(RunCommand(dir, c.make, 20.0).exited);
        else
            WriteBytes(dir + "/sync.rys", c.bytes);
        char path[] = "sync.rys";
        ChildResult r = RunInChild(dir, LoadController, path);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 1);
        std::string log = ReadText(dir + "/demo.log");
        EXPECT_EQ(log.rfind(c.expected, 0), 0u) << log;
        EXPECT_FALSE(FileExists(dir + "/scene-touched"));
    }
}

} // namespace
