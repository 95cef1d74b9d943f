// Builds without EGL (Windows) have no offscreen context: callers take the
// hidden window instead.
#include "core/offscreen_context.h"

bool OffscreenContextOpen(const OffscreenBits&, std::string* why)
{
    *why = "no EGL in this build";
    return false;
}

void OffscreenContextClose() {}
