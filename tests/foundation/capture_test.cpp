// Frame capture files, with a fake pixel source (no GL needed).
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include "shell/capture.h"
#include "support/test_support.h"

namespace {

uint32_t Le32(const std::vector<unsigned char>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t Le16(const std::vector<unsigned char>& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

unsigned char fillByte = 0;
void FakePixels(unsigned char* buffer, int width, int height)
{
    // A recognisable pattern: the first row (bottom of the image) differs.
    memset(buffer, fillByte, size_t(width) * height * 3);
    buffer[0] = 0x11;
    buffer[1] = 0x22;
    buffer[2] = 0x33;
}

// Each pixel's bytes say where it is: row, column, and 0xEE; a row's
// padding is left as the buffer had it.
void PositionPixels(unsigned char* buffer, int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = buffer + BmpRowBytes(width) * size_t(y) + size_t(x) * 3;
            p[0] = (unsigned char)y;
            p[1] = (unsigned char)x;
            p[2] = 0xEE;
        }
}

struct Field {
    size_t offset;
    int size;
    uint32_t value;
    const char* name;
};

TEST(Capture, HeaderMatchesTheBmpLayout)
{
    // Fullscreen, and a window whose rows of 2103 bytes are padded to 2104.
    struct Size {
        int width, height;
        uint32_t fileBytes, imageBytes;
    } sizes[] = {{1920, 1080, 6220854, 6220800}, {701, 300, 631254, 631200}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        uint8_t h[kBmpHeaderBytes];
        BuildBmpHeader(h, size.width, size.height);
        std::vector<unsigned char> b(h, h + kBmpHeaderBytes);
        const Field fields[] = {
            {0, 2, 0x4D42, "type BM"},
            {2, 4, size.fileBytes, "file size"},
            {6, 2, 0, "reserved"},
            {8, 2, 0, "reserved"},
            {10, 4, 54, "pixel offset"},
            {14, 4, 40, "info size"},
            {18, 4, uint32_t(size.width), "width"},
            {22, 4, uint32_t(size.height), "height (bottom-up)"},
            {26, 2, 1, "planes"},
            {28, 2, 24, "bits per pixel"},
            {30, 4, 0, "compression"},
            {34, 4, size.imageBytes, "image size"},
            {38, 4, 0, "x resolution"},
            {42, 4, 0, "y resolution"},
            {46, 4, 0, "colours used"},
            {50, 4, 0, "important colours"},
        };
        for (const Field& f : fields)
            EXPECT_EQ(f.size == 2 ? Le16(b, f.offset) : Le32(b, f.offset), f.value) << f.name;
    }
}

TEST(Capture, NumbersFromZeroAndLeavesAGapWhenTheFolderIsMissing)
{
    std::string dir = MakeTempDir("capture");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    captureCount = 0;

    // No ./capture/ yet: nothing is written, the number still advances.
    CaptureFrameWith(kCaptureWidth, kCaptureHeight, FakePixels);
    CaptureFrameWith(kCaptureWidth, kCaptureHeight, FakePixels);
    EXPECT_EQ(captureCount, 2);
    EXPECT_FALSE(FileExists("capture"));

    ASSERT_EQ(mkdir("capture", 0755), 0);
    // A file from an earlier run is replaced.
    WriteBytes("capture/a00000002.bmp", {1, 2, 3});
    fillByte = 0x80;
    CaptureFrameWith(kCaptureWidth, kCaptureHeight, FakePixels);
    CaptureFrameWith(kCaptureWidth, kCaptureHeight, FakePixels);
    CaptureFrameWith(kCaptureWidth, kCaptureHeight, FakePixels);
    EXPECT_EQ(captureCount, 5);

    EXPECT_FALSE(FileExists("capture/a00000000.bmp"));
    EXPECT_FALSE(FileExists("capture/a00000001.bmp"));
    for (const char* name : {"capture/a00000002.bmp", "capture/a00000003.bmp", "capture/a00000004.bmp"}) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> bytes = ReadBytes(name);
        ASSERT_EQ(bytes.size(), size_t(6220854));
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        // Pixels follow the 54-byte header unchanged, bottom row first.
        EXPECT_EQ(bytes[54], 0x11);
        EXPECT_EQ(bytes[55], 0x22);
        EXPECT_EQ(bytes[56], 0x33);
        EXPECT_EQ(bytes[57], 0x80);
        EXPECT_EQ(bytes.back(), 0x80);
    }
    EXPECT_FALSE(FileExists("capture/a00000005.bmp"));
}

TEST(Capture, AWindowIsWrittenAtItsOwnSizeWithPaddedRows)
{
    std::string dir = MakeTempDir("capture-window");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(mkdir("capture", 0755), 0);
    captureCount = 0;
    // Rows of 15 bytes, padded to 16.
    CaptureFrameWith(5, 3, PositionPixels);
    std::vector<unsigned char> bytes = ReadBytes("capture/a00000000.bmp");
    ASSERT_EQ(bytes.size(), 54u + 16u * 3u);
    EXPECT_EQ(Le32(bytes, 18), 5u);
    EXPECT_EQ(Le32(bytes, 22), 3u);
    for (int y = 0; y < 3; ++y) {
        const unsigned char* row = bytes.data() + 54 + 16 * y;
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(row[x * 3], y) << x << "," << y;
            EXPECT_EQ(row[x * 3 + 1], x) << x << "," << y;
            EXPECT_EQ(row[x * 3 + 2], 0xEE) << x << "," << y;
        }
        EXPECT_EQ(row[15], 0) << "padding of row " << y;
    }
}

#ifndef _WIN32
// A frame the disk will not take, in a folder of its own, captured in a
// child process whose standard error stream is a file: the symlink in the
// capture's name (that frame) and the file size limit prepare sets (every
// frame) make the disk refuse. Returns what it said on its standard error stream and in
// its log.
struct Said {
    std::string err, log;
};

Said CaptureInChild(const std::string& dir, int frames, void (*prepare)())
{
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || !freopen("err.txt", "w", stderr))
            _exit(2);
        prepare();
        StartCaptures();
        for (int i = 0; i < frames; ++i)
            CaptureFrameWith(kCaptureWidth, kCaptureHeight, FakePixels);
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return {ReadText(dir + "/err.txt"), ReadText(dir + "/demo.log")};
}

void NoLimit() {}

// Files past 1 MB cannot be written; the signal that would end the process
// is ignored, as a shell's `trap '' XFSZ` leaves it.
void OneMegabyteLimit()
{
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1 << 20, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(Capture, AFrameTheDiskWillNotTakeIsSaidOnceAndRemoved)
{
    struct Case {
        const char* what;
        void (*prepare)();
        bool fullDevice; // the first frame's name leads to /dev/full
        int error;
        bool laterFramesSaved;
    } cases[] = {
        {"a full disk", NoLimit, true, ENOSPC, true},
        {"a file size limit", OneMegabyteLimit, false, EFBIG, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = MakeTempDir("capture-full");
        ASSERT_EQ(mkdir((dir + "/capture").c_str(), 0755), 0);
        if (c.fullDevice) {
            ASSERT_EQ(symlink("/dev/full", (dir + "/capture/a00000000.bmp").c_str()), 0);
        }
        Said said = CaptureInChild(dir, 3, c.prepare);
        const std::string line = std::string("F1: frame not saved: ./capture/a00000000.bmp: ") + strerror(c.error) +
                                 " (the part written is removed)\n";
        EXPECT_EQ(said.err, "vorlix: " + line);
        EXPECT_EQ(said.log, line);
        EXPECT_FALSE(Exists(dir + "/capture/a00000000.bmp")) << "the part written is removed";
        for (const char* later : {"/capture/a00000001.bmp", "/capture/a00000002.bmp"}) {
            SCOPED_TRACE(later);
            if (c.laterFramesSaved) {
                EXPECT_EQ(ReadBytes(dir + later).size(), kCaptureFileBytes);
            } else {
                EXPECT_FALSE(Exists(dir + later));
            }
        }
    }
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device itself is left alone";
}
#endif

} // namespace
