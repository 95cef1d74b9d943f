// The real program on a data folder with one thing wrong: the fatal
// message's second line names what went wrong where it went wrong, not
// whatever error the main thread happened to hold.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"
#include "timeline/sync_file.h"

namespace {

using Bytes = std::vector<unsigned char>;

uint32_t U32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// Offset of the first chunk with the given id, walking the 3DS chunk tree
// through the containers that lead to a mesh; 0 when there is none.
size_t FindChunk(const Bytes& b, size_t begin, size_t end, uint16_t id)
{
    for (size_t at = begin; at + 6 <= end;) {
        uint16_t chunk = uint16_t(b[at] | (b[at + 1] << 8));
        size_t size = U32(b, at + 2);
        if (size < 6 || at + size > end)
            return 0;
        if (chunk == id)
            return at;
        size_t inside = at + 6;
        if (chunk == 0x4000) // object: a name, then its chunks
            inside = size_t(static_cast<const unsigned char*>(memchr(&b[inside], 0, size - 6)) - b.data()) + 1;
        if (chunk == 0x4D4D || chunk == 0x3D3D || chunk == 0x4000 || chunk == 0x4100) {
            size_t found = FindChunk(b, inside, at + size, id);
            if (found)
                return found;
        }
        at += size;
    }
    return 0;
}

// A working directory whose data folder is the generated show, file by file
// as links, so that one file can be replaced without touching the others.
std::string RunDir(const std::string& stem)
{
    std::string dir = MakeTempDir(stem);
    std::string copy = "cp -rs " + ShellQuote(SharedShowData() + "/data") + " " + ShellQuote(dir + "/data");
    EXPECT_EQ(0, system(copy.c_str()));
    return dir;
}

// Replaces one data file by the bytes given (none: removes it).
void Replace(const std::string& dir, const std::string& name, const Bytes* bytes)
{
    std::string path = dir + "/data/" + name;
    PlatformDeleteFile(path.c_str());
    if (bytes)
        WriteBytes(path, *bytes);
}

// The log's last two lines, each with its line end.
std::string LastTwoLines(const std::string& log)
{
    size_t end = log.size() >= 2 ? log.rfind('\n', log.size() - 2) : std::string::npos;
    size_t start = end != std::string::npos && end > 0 ? log.rfind('\n', end - 1) : std::string::npos;
    return start == std::string::npos ? log : log.substr(start + 1);
}

class FatalReason : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_FALSE(SharedShowData().empty()); }

    // Runs the program to its end and returns the log's last two lines.
    std::string Run(const std::string& dir)
    {
        ChildResult r = RunCommand(dir, "exec " + ShellQuote(DemoBinary()), kStartLimitSeconds);
        EXPECT_TRUE(r.exited) << Outcome(r);
        EXPECT_EQ(r.exitCode, 1);
        return LastTwoLines(ReadText(dir + "/demo.log"));
    }
};

TEST_F(FatalReason, MissingMusicNamesTheSystemsError)
{
    std::string dir = RunDir("no-music");
    Replace(dir, "melva.ogg", nullptr);
    char missing[256];
    PlatformErrorText(ENOENT, missing, sizeof missing);
    // The message has no line end of its own, so both share one line.
    std::string log = Run(dir);
    EXPECT_EQ(log.substr(log.find('\n') + 1), "Cant find ./data/melva.ogg!GetLastError: " + std::string(missing) + "\n");
}

TEST_F(FatalReason, DamagedMusicNamesWhatTheDecoderFound)
{
    std::string dir = RunDir("bad-music");
    Bytes music = ReadBytes(SharedShowData() + "/data/melva.ogg");
    ASSERT_GT(music.size(), 4096u);
    // Garbage over the first page, which says what the stream is.
    size_t firstPage = 27 + music[26];
    for (size_t i = 0; i < firstPage; ++i)
        music[i] = static_cast<unsigned char>('a' + i % 26);
    Replace(dir, "melva.ogg", &music);
    std::string log = Run(dir);
    EXPECT_EQ(log.substr(log.find('\n') + 1), "Cant find ./data/melva.ogg!GetLastError: not an Ogg Vorbis stream\n");
}

TEST_F(FatalReason, DamagedModelNamesWhatTheCheckerFound)
{
    std::string dir = RunDir("bad-model");
    Bytes model = ReadBytes(SharedShowData() + "/data/scene00/scene_00.3ds");
    size_t points = FindChunk(model, 0, model.size(), 0x4110);
    ASSERT_NE(points, 0u) << "the first scene has a point list";
    // The point list claims more bytes than its mesh holds.
    const uint32_t claimed = U32(model, points + 2) + 100000;
    for (int i = 0; i < 4; ++i)
        model[points + 2 + size_t(i)] = static_cast<unsigned char>(claimed >> (8 * i));
    Replace(dir, "scene00/scene_00.3ds", &model);
    EXPECT_EQ(Run(dir), "RyModel3DS: Error loading ./data/scene00/scene_00.3ds\n"
                        "GetLastError: at byte " + std::to_string(points) +
                        ": chunk 0x4110 runs past its parent (" + std::to_string(claimed) + " bytes)\n");
}

} // namespace

TEST_F(FatalReason, ShortSyncFileSaysWhereItEnds)
{
    // A count of two records with only one behind it.
    std::string dir = RunDir("short-sync");
    Bytes sync = ReadBytes(SharedShowData() + "/data/syncpoints.rys");
    ASSERT_GE(sync.size(), kSyncCountBytes + 2 * kSyncRecordBytes);
    sync[0] = 2;
    sync[1] = sync[2] = sync[3] = 0;
    sync.resize(kSyncCountBytes + kSyncRecordBytes);
    Replace(dir, "syncpoints.rys", &sync);
    std::string log = Run(dir);
    EXPECT_EQ(log, "Sync file ./data/syncpoints.rys is shorter than its count says\n"
                   "GetLastError: the file ends inside its records\n");
}
