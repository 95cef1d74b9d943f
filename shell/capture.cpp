#include "shell/capture.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>

int captureCount = 0;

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

void BuildBmpHeader(uint8_t header[kBmpHeaderBytes], int width, int height)
{
    uint32_t imageBytes = uint32_t(width) * uint32_t(height) * 3u;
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

void CaptureFrameWith(void (*readPixels)(unsigned char* buffer))
{
    unsigned char* pixels = static_cast<unsigned char*>(malloc(kCapturePixelBytes));
    char name[256];
    snprintf(name, sizeof name, "./capture/a%08d.bmp", captureCount);
    // The folder is not created: without it nothing is written for this frame.
    FILE* file = fopen(name, "wb");
    if (pixels && file) {
        readPixels(pixels);
        uint8_t header[kBmpHeaderBytes];
        BuildBmpHeader(header, kCaptureWidth, kCaptureHeight);
        fwrite(header, 1, 14, file);
        fwrite(header + 14, 1, 40, file);
        fwrite(pixels, 1, kCapturePixelBytes, file);
        fflush(file);
    }
    if (file)
        fclose(file);
    free(pixels);
    // The number advances on failure too, so a gap shows a lost frame.
    captureCount += 1;
}

static void ReadBackBuffer(unsigned char* buffer)
{
    // With the default pack alignment of 4 and 5760-byte rows, the rows come
    // tightly packed and bottom first: the BMP layout as it is.
    glReadPixels(0, 0, kCaptureWidth, kCaptureHeight, GL_BGR, GL_UNSIGNED_BYTE, buffer);
}

void CaptureFrame()
{
    glFlush();
    glReadBuffer(GL_BACK);
    CaptureFrameWith(ReadBackBuffer);
}
