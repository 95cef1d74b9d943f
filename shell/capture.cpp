#include "shell/capture.h"

#include <GL/glew.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/window.h"
#include "shell/show_surface.h"

int captureCount = 0;

// A frame that cannot be saved is said once a run: F1 held without the
// folder would otherwise save nothing without a word.
static bool saidNotSaved = false;

static void SayNotSaved(const char* name, int error)
{
    if (saidNotSaved)
        return;
    saidNotSaved = true;
    fprintf(stderr, "vorlix: F1: no frame saved: %s: %s (make the folder %s first: the program does not create it)\n",
            name, strerror(error), kCaptureFolder);
    fflush(stderr);
}

static void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

static void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

size_t BmpRowBytes(int width)
{
    return size_t(ReadBackStride(width));
}

void BuildBmpHeader(uint8_t header[kBmpHeaderBytes], int width, int height)
{
    uint32_t imageBytes = uint32_t(BmpRowBytes(width) * size_t(height));
    Put16(header + 0, 0x4D42);                          // "BM"
    Put32(header + 2, imageBytes + uint32_t(kBmpHeaderBytes));
    Put16(header + 6, 0);
    Put16(header + 8, 0);
    Put32(header + 10, uint32_t(kBmpHeaderBytes));     // pixel data offset
    Put32(header + 14, 40);                             // info header size
    Put32(header + 18, uint32_t(width));
    Put32(header + 22, uint32_t(height));              // positive: bottom-up
    Put16(header + 26, 1);                              // planes
    Put16(header + 28, 24);                             // bits per pixel
    Put32(header + 30, 0);                              // uncompressed
    Put32(header + 34, imageBytes);
    Put32(header + 38, 0);
    Put32(header + 42, 0);
    Put32(header + 46, 0);
    Put32(header + 50, 0);
}

void CaptureFrameWith(int width, int height, void (*readPixels)(unsigned char* buffer, int width, int height))
{
    if (width <= 0 || height <= 0) {
        captureCount += 1; // no framebuffer: nothing to read
        return;
    }
    size_t pixelBytes = BmpRowBytes(width) * size_t(height);
    // Zeroed: the readback leaves a row's padding bytes as they are.
    unsigned char* pixels = static_cast<unsigned char*>(calloc(pixelBytes, 1));
    char name[256];
    snprintf(name, sizeof name, "%s/a%08d.bmp", kCaptureFolder, captureCount);
    // The folder is not created: without it nothing is written for this frame.
    FILE* file = fopen(name, "wb");
    if (!file)
        SayNotSaved(name, errno);
    if (pixels && file) {
        readPixels(pixels, width, height);
        uint8_t header[kBmpHeaderBytes];
        BuildBmpHeader(header, width, height);
        fwrite(header, 1, 14, file);
        fwrite(header + 14, 1, 40, file);
        fwrite(pixels, 1, pixelBytes, file);
        fflush(file);
    }
    if (file)
        fclose(file);
    free(pixels);
    // The number advances on failure too, so a gap shows a lost frame.
    captureCount += 1;
}

void CaptureFrame()
{
    // A window smaller than the show's 1920 x 1080 is read at its own size:
    // a read past its edges would leave the buffer unfilled.
    int width = 0, height = 0;
    WindowFramebufferSize(&width, &height);
    glFlush();
    CaptureFrameWith(width, height, ReadBackPicture);
}
