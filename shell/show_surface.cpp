/*
 * Opens, measures and closes the one GL surface the show draws on, and reads finished pictures
 * back from it. Open makes the context first, because the GL state and the image library set up
 * after it need one that is current. Size and ReadBackPicture then serve whoever draws, until
 * Close ends it.
 */
#include "shell/show_surface.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <IL/ilut.h>

#include <initializer_list>

#include "audio/fsound.h"
#include "core/gl_check.h"
#include "core/window.h"

namespace {

// DevIL, ILU and ILUT ready to make GL textures from the images as loaded.
void StartImages()
{
    // ILU and ILUT build on DevIL, so ilInit comes first, and the renderer is chosen once ILUT is
    // up.
    ilInit();
    iluInit();
    ilutInit();
    ilutRenderer(ILUT_OPENGL);
    ilutEnable(ILUT_OPENGL_CONV);
}

bool OpenWindow(const SurfaceRequest& request, std::string* why)
{
    WindowInit();
    WindowRequest window; // 32 alpha and depth bits asked
    // A hidden window ignores the request's fullscreen flag, which is true by default and is left
    // so by OpenUnseen.
    window.fullscreen = request.kind == SurfaceKind::Window && request.fullscreen;
    window.visible = request.kind == SurfaceKind::Window;
    window.width = request.width;
    window.height = request.height;
    if (WindowOpen(window))
        return true;
    // Read before termination, which may clear it.
    *why = WindowFailureReason();
    WindowTerminate();
    return false;
}

} // namespace

bool ShowSurface::Open(const SurfaceRequest& request)
{
    // A second Open is refused without touching the surface in use or the stored reasons.
    if (open)
        return false;
    switch (request.kind) {
    case SurfaceKind::Window:
    case SurfaceKind::HiddenWindow:
        windowWhy.clear();
        if (!OpenWindow(request, &windowWhy))
            return false;
        break;
    case SurfaceKind::Offscreen: {
        WindowRequest offscreen; // the window's buffer bits, at the asked size
        offscreen.fullscreen = false;
        offscreen.visible = false;
        offscreen.width = request.width;
        offscreen.height = request.height;
        offscreenWhy.clear();
        if (!WindowOpenOffscreen(offscreen, &offscreenWhy))
            return false;
        break;
    }
    }
    open = true;
    kind = request.kind;
    width = request.width;
    height = request.height;
    glDisable(GL_LIGHTING);
    // Frames nobody watches come as fast as they are drawn: the music is
    // decoded in step with them.
    if (kind != SurfaceKind::Window)
        FSOUND_SetNonRealtime(1);
    StartImages();
    return true;
}

bool ShowSurface::OpenUnseen(int width_, int height_)
{
    SurfaceRequest request;
    request.width = width_;
    request.height = height_;
    // Offscreen goes first as it needs no display. Its failure reason survives a successful hidden
    // window, since each attempt clears just its own text.
    for (SurfaceKind unseen : {SurfaceKind::Offscreen, SurfaceKind::HiddenWindow}) {
        request.kind = unseen;
        if (Open(request))
            return true;
    }
    return false;
}

void ShowSurface::Close()
{
    if (!open)
        return;
    // Cleared so that a later call, such as the destructor's after an explicit Close, does not
    // terminate the window library again.
    open = false;
    WindowTerminate();
}

void ShowSurface::Size(int* width_, int* height_) const
{
    *width_ = 0;
    *height_ = 0;
    if (!open)
        return;
    // An offscreen surface has no window to ask, so the size it was opened with is the answer.
    if (kind == SurfaceKind::Offscreen) {
        *width_ = width;
        *height_ = height;
        return;
    }
    WindowFramebufferSize(width_, height_);
}

int ReadBackStride(int width)
{
    // Adding 3 and clearing the two low bits rounds up to a multiple of four: a width of 1366
    // gives 4098 bytes, padded to 4100, while 1920 gives 5760 and stays.
    return (width * 3 + 3) & ~3;
}

void ReadBackPicture(unsigned char* pixels, int width, int height)
{
    // An alignment of 4 makes GL pad rows exactly as ReadBackStride counts them; pixels must hold
    // that stride times height.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, pixels);
    CHECK_GL_STEP("readback");
}
