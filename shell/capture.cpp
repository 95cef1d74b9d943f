#include "shell/capture.h"

#include <GL/glew.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/window.h"
#include "shell/show_surface.h"

int captureCount = 0;

// A frame that cannot be saved is said once a run, on the terminal and in
// the log: F1 held without the folder, or on a full disk, would otherwise
// save nothing, or files cut short, without a word.
static bool saidNotSaved = false;

static void SayNotSaved(const char* name, int error, bool created)
{
    if (saidNotSaved)
        return;
    saidNotSaved = true;
    if (!created && error == ENOENT)
        LogAndSay("F1: no frame saved: %s: %s (make the folder %s first: the program does not create it)\n", name,
                  strerror(error), kCaptureFolder);
    else if (!created)
        LogAndSay("F1: no frame saved: %s: %s\n", name, strerror(error));
    else
        LogAndSay("F1: frame not saved: %s: %s (the part written is removed)\n", name, strerror(error));
    fflush(stderr);
}

void StartCaptures()
{
    captureCount = 0;
    saidNotSaved = false;
}

// Writes the header and the pixels; false, with errno set, when any of it
// did not reach the file (a full disk shows at the flush or the close).
static bool WriteCapture(FILE* file, const uint8_t* header, const unsigned char* pixels, size_t pixelBytes)
{
    bool written = fwrite(header, 1, kBmpHeaderBytes, file) == kBmpHeaderBytes &&
                   fwrite(pixels, 1, pixelBytes, file) == pixelBytes && fflush(file) == 0;
    int error = errno;
    if (fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    errno = error;
    return written;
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
    FILE* file = pixels ? fopen(name, "wb") : nullptr;
    if (pixels && !file)
        SayNotSaved(name, errno, false);
    if (file) {
        readPixels(pixels, width, height);
        uint8_t header[kBmpHeaderBytes];
        BuildBmpHeader(header, width, height);
        if (!WriteCapture(file, header, pixels, pixelBytes)) {
            // A frame cut short is no frame: the gap in the numbers shows it.
            int error = errno;
            remove(name);
            SayNotSaved(name, error, true);
        }
    }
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
