// The capture of a real back buffer: which way up and in which colour order
// the frame lands in the file.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/capture.h"
#include "core/window.h"
#include "support/test_support.h"

namespace {

TEST(CaptureGL, TopHalfRedLandsBottomUpInBlueGreenRed)
{
    // The show's own window layer, here its offscreen context: the capture
    // reads its framebuffer size.
    WindowRequest request;
    std::string why;
    ASSERT_TRUE(WindowOpenOffscreen(request, &why)) << why;
    std::string dir = MakeTempDir("capture-gl");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(mkdir("capture", 0755), 0);
    captureCount = 0;

    glViewport(0, 0, kCaptureWidth, kCaptureHeight);
    glDrawBuffer(GL_BACK);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, kCaptureHeight / 2, kCaptureWidth, kCaptureHeight / 2);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    CaptureFrame();
    std::vector<unsigned char> bytes = ReadBytes("capture/a00000000.bmp");
    ASSERT_EQ(bytes.size(), kCaptureFileBytes);
    // The file's first row is the picture's bottom; each pixel is blue,
    // green, red.
    const size_t row = size_t(kCaptureWidth) * 3;
    int wrongRows = 0;
    for (int y = 0; y < kCaptureHeight; ++y) {
        const bool top = y >= kCaptureHeight / 2;
        const unsigned char want[3] = {0, 0, static_cast<unsigned char>(top ? 0xFF : 0)};
        const unsigned char* p = bytes.data() + kBmpHeaderBytes + size_t(y) * row;
        bool same = true;
        for (size_t i = 0; i < row && same; ++i)
            same = p[i] == want[i % 3];
        if (!same && ++wrongRows <= 3) {
            ADD_FAILURE() << "file row " << y << " starts " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                          << ", wanted " << int(want[0]) << " " << int(want[1]) << " " << int(want[2]);
        }
    }
    EXPECT_EQ(wrongRows, 0);
    WindowTerminate();
}

} // namespace
