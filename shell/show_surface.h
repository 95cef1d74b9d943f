#pragma once

// What the show draws on, from its opening to its closing: the GL surface
// (the window, or a context nobody sees), the image library that makes GL
// textures, how the music runs, and the one way a drawn picture is read
// back. Live play, the export and the benchmarks all open it here.

#include <string>

// The kinds of surface, chosen in one place for each front end.
enum class SurfaceKind {
    Window,       // the show's own window: fullscreen, or windowed at its size
    HiddenWindow, // an unseen window whose GL context is drawn into
    Offscreen,    // a GL context with no window and no display at all
};

struct SurfaceRequest {
    SurfaceKind kind = SurfaceKind::Window;
    bool fullscreen = true; // Window only
    int width = 1920;
    int height = 1080;
};

class ShowSurface {
public:
    ShowSurface() = default;
    ~ShowSurface() { Close(); }

    ShowSurface(const ShowSurface&) = delete;
    ShowSurface& operator=(const ShowSurface&) = delete;

    // Opens the surface with its GL context current, GL lighting off and
    // the image library ready to make textures. A surface nobody watches
    // (hidden or offscreen) decodes the music in step with the frames
    // instead of playing it. False when it cannot be made; nothing is left
    // open then.
    bool Open(const SurfaceRequest& request);

    // A surface nobody watches, of the given size: offscreen where this
    // machine has it, else a hidden window.
    bool OpenUnseen(int width, int height);

    // Why the last offscreen open failed ("" when it did not).
    const std::string& OffscreenFailure() const { return offscreenWhy; }
    // Why the last window could not be opened, in the window library's
    // words ("" when it gave none).
    const std::string& WindowFailure() const { return windowWhy; }

    // Closes the surface and its GL context. Safe to call more than once.
    void Close();

    bool IsOpen() const { return open; }
    SurfaceKind Kind() const { return kind; }

    // Pixel size of what is drawn on (a window's framebuffer; 0, 0 when
    // nothing is open).
    void Size(int* width, int* height) const;

private:
    bool open = false;
    SurfaceKind kind = SurfaceKind::Window;
    int width = 0;
    int height = 0;
    std::string offscreenWhy;
    std::string windowWhy;
};

// Bytes in one row of a readback: three per pixel, padded to a multiple of
// four (the BMP row layout as well).
int ReadBackStride(int width);

// The one readback of a drawn picture: the back buffer (after a swap it
// still holds the frame shown) into pixels, bottom row first,
// blue-green-red, ReadBackStride(width) bytes a row. The image library
// leaves the pack alignment at 1, so it is set here for each read.
void ReadBackPicture(unsigned char* pixels, int width, int height);
