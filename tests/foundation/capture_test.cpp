// Frame capture files, with a fake pixel source (no GL needed).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
void FakePixels(unsigned char* buffer)
{
    // A recognisable pattern: the first row (bottom of the image) differs.
    memset(buffer, fillByte, kCapturePixelBytes);
    buffer[0] = 0x11;
    buffer[1] = 0x22;
    buffer[2] = 0x33;
}

struct Field {
    size_t offset;
    int size;
    uint32_t value;
    const char* name;
};

TEST(Capture, HeaderMatchesTheBmpLayout)
{
    uint8_t h[kBmpHeaderBytes];
    BuildBmpHeader(h, 1920, 1080);
    std::vector<unsigned char> b(h, h + kBmpHeaderBytes);
    const Field fields[] = {
        {0, 2, 0x4D42, "type BM"},          {2, 4, 6220854, "file size"},
        {6, 2, 0, "reserved"},              {8, 2, 0, "reserved"},
        {10, 4, 54, "pixel offset"},        {14, 4, 40, "info size"},
        {18, 4, 1920, "width"},             {22, 4, 1080, "height (bottom-up)"},
        {26, 2, 1, "planes"},               {28, 2, 24, "bits per pixel"},
        {30, 4, 0, "compression"},          {34, 4, 6220800, "image size"},
        {38, 4, 0, "x resolution"},         {42, 4, 0, "y resolution"},
        {46, 4, 0, "colours used"},         {50, 4, 0, "important colours"},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.size == 2 ? Le16(b, f.offset) : Le32(b, f.offset), f.value) << f.name;
}

TEST(Capture, NumbersFromZeroAndLeavesAGapWhenTheFolderIsMissing)
{
    std::string dir = MakeTempDir("capture");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    captureCount = 0;

    // No ./capture/ yet: nothing is written, the number still advances.
    CaptureFrameWith(FakePixels);
    CaptureFrameWith(FakePixels);
    EXPECT_EQ(captureCount, 2);
    EXPECT_FALSE(FileExists("capture"));

    ASSERT_EQ(mkdir("capture", 0755), 0);
    // A file from an earlier run is replaced.
    WriteBytes("capture/a00000002.bmp", {1, 2, 3});
    fillByte = 0x80;
    CaptureFrameWith(FakePixels);
    CaptureFrameWith(FakePixels);
    CaptureFrameWith(FakePixels);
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

} // namespace
