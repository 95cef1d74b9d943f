#include "core/offscreen_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Offscreen {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

Offscreen offscreen;

bool Refuse(const char* step, std::string* why)
{
    char code[16];
    snprintf(code, sizeof code, "0x%04x", unsigned(eglGetError()));
    *why = std::string(step) + " failed (EGL error " + code + ")";
    OffscreenContextClose();
    return false;
}

// Of the configs that have every requested bit (alpha and depth are soft
// requests, as a window's are), the one with the fewest bits to spare: the
// window's own choice on the same GL.
EGLConfig ClosestConfig(EGLDisplay display, const OffscreenBits& bits, bool* found)
{
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig configs[128];
    EGLint count = 0;
    *found = false;
    if (!eglChooseConfig(display, wanted, configs, 128, &count))
        return nullptr;
    EGLConfig best = nullptr;
    long bestScore = 0;
    for (EGLint i = 0; i < count; ++i) {
        EGLint alpha = 0, depth = 0, stencil = 0;
        eglGetConfigAttrib(display, configs[i], EGL_ALPHA_SIZE, &alpha);
        eglGetConfigAttrib(display, configs[i], EGL_DEPTH_SIZE, &depth);
        eglGetConfigAttrib(display, configs[i], EGL_STENCIL_SIZE, &stencil);
        if (stencil != bits.stencilBits)
            continue;
        // Missing bits weigh more than spare ones.
        auto cost = [](int have, int want) { return have < want ? 1000L * (want - have) : long(have - want); };
        long score = cost(alpha, bits.alphaBits) + cost(depth, bits.depthBits);
        if (!best || score < bestScore) {
            best = configs[i];
            bestScore = score;
        }
    }
    *found = best != nullptr;
    return best;
}

} // namespace

bool OffscreenContextOpen(const OffscreenBits& bits, std::string* why)
{
    if (offscreen.context != EGL_NO_CONTEXT) {
        *why = "already open";
        return false;
    }
    // Test-only: the tests of the hidden-window fallback make this path fail
    // as an EGL without the surfaceless platform would.
    if (getenv("VORLIX_TEST_NO_EGL")) {
        *why = "EGL turned off for a test (VORLIX_TEST_NO_EGL)";
        return false;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        *why = "EGL has no eglGetPlatformDisplayEXT";
        return false;
    }
    offscreen.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (offscreen.display == EGL_NO_DISPLAY)
        return Refuse("EGL's surfaceless platform", why);
    if (!eglInitialize(offscreen.display, nullptr, nullptr)) {
        offscreen.display = EGL_NO_DISPLAY;
        return Refuse("eglInitialize", why);
    }
    if (!eglBindAPI(EGL_OPENGL_API))
        return Refuse("eglBindAPI(OpenGL)", why);
    bool found = false;
    EGLConfig config = ClosestConfig(offscreen.display, bits, &found);
    if (!found)
        return Refuse("a pbuffer config for OpenGL", why);
    const EGLint size[] = {EGL_WIDTH, bits.width, EGL_HEIGHT, bits.height, EGL_NONE};
    offscreen.surface = eglCreatePbufferSurface(offscreen.display, config, size);
    if (offscreen.surface == EGL_NO_SURFACE)
        return Refuse("eglCreatePbufferSurface", why);
    offscreen.context = eglCreateContext(offscreen.display, config, EGL_NO_CONTEXT, nullptr);
    if (offscreen.context == EGL_NO_CONTEXT)
        return Refuse("eglCreateContext", why);
    if (!eglMakeCurrent(offscreen.display, offscreen.surface, offscreen.surface, offscreen.context))
        return Refuse("eglMakeCurrent", why);
    return true;
}

void OffscreenContextClose()
{
    if (offscreen.display == EGL_NO_DISPLAY)
        return;
    eglMakeCurrent(offscreen.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (offscreen.context != EGL_NO_CONTEXT)
        eglDestroyContext(offscreen.display, offscreen.context);
    if (offscreen.surface != EGL_NO_SURFACE)
        eglDestroySurface(offscreen.display, offscreen.surface);
    eglTerminate(offscreen.display);
    offscreen = Offscreen();
}
