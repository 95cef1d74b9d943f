#pragma once

#include <string>

// A GL context with no window system at all: EGL's surfaceless platform
// and a pbuffer as its default framebuffer, so framebuffer 0 and reads from
// GL_BACK behave as a window's back buffer does. The window layer owns it
// (WindowOpenOffscreen); nothing else calls these.

struct OffscreenBits {
    int width;
    int height;
    int alphaBits;
    int depthBits;
    int stencilBits;
};

// Makes the context and makes it current; false with the reason in why
// when this machine's EGL cannot.
bool OffscreenContextOpen(const OffscreenBits& bits, std::string* why);

// Releases and destroys the context. Safe to call when none is open.
void OffscreenContextClose();
