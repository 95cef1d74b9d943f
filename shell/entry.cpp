#include "shell/entry.h"

#include <GL/glew.h>
#include <IL/il.h>
#include <IL/ilu.h>
#include <IL/ilut.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "shell/capture.h"
#include "shell/globals.h"
#include "shell/log.h"
#include "shell/options.h"
#include "shell/window.h"

namespace {

// Shows the missing-extension box; the caller then exits normally.
bool RequireExtensions()
{
    // Multitexture is tested first, so a machine missing both sees one box.
    if (!GLEW_ARB_multitexture) {
        PlatformMessageBox("GL_ARB_multitexture is not present\n", "ERROR!");
        return false;
    }
    if (!GLEW_EXT_framebuffer_object) {
        PlatformMessageBox("EXT_framebuffer_object is not present\n", "ERROR!");
        return false;
    }
    return true;
}

void SetGlobalGlState()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glShadeModel(GL_SMOOTH);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glDepthRange(0.0, 2000.0); // GL clamps to the full range [0, 1]
}

// In a window of any shape the picture keeps 16:9, with black bars beside
// or above it (the composite clears the whole window to black first).
void FitPictureToWindow()
{
    int width, height, x, y, w, h;
    WindowFramebufferSize(&width, &height);
    FitSixteenByNine(width, height, &x, &y, &w, &h);
    glViewport(x, y, w, h);
}

} // namespace

int RunShow(int argc, char** argv)
{
    Options options;
    std::string error;
    switch (ParseOptions(argc, argv, &options, &error)) {
    case OptionsResult::Help:
        fputs(UsageText(), stdout);
        return 0;
    case OptionsResult::Version:
        printf("%s\n", VersionText());
        return 0;
    case OptionsResult::Error:
        fprintf(stderr, "vorlix: %s\n", error.c_str());
        return 2;
    case OptionsResult::Run:
        break;
    }

    WindowInit();
    PlatformDeleteFile(kLogFileName);

    WindowRequest request; // fullscreen 1920 x 1080, 32 alpha and depth bits asked
    if (options.windowed) {
        request.fullscreen = false;
        request.width = options.windowWidth;
        request.height = options.windowHeight;
    }
    if (!WindowOpen(request)) {
        WindowTerminate();
        return 0;
    }
    WindowIconify();
    char title[16];
    PlatformFormat(title, sizeof title, "%s", "vorlix");
    WindowSetTitle(title);
    WindowDisableStickyKeys();
    WindowSwapInterval(0);
    glDisable(GL_LIGHTING);

    GLenum result = glewInit();
    if (result != GLEW_OK)
        Fatal("Error: %s\n", reinterpret_cast<const char*>(glewGetErrorString(result)));
    if (!RequireExtensions()) {
        WindowTerminate();
        return 0;
    }

    ilInit();
    iluInit();
    ilutInit();
    ilutRenderer(ILUT_OPENGL);
    ilutEnable(ILUT_OPENGL_CONV);

    SetGlobalGlState();
    WindowSetTime(0.0);
    demo.Load("./data/syncpoints.rys");
    WindowRestore();
    WindowSetTime(0.0);
    musicStream.Play();

    do {
        if (options.windowed)
            FitPictureToWindow();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        demo.Frame();
        WindowSwapBuffers();
        if (WindowKeyDown(kKeyF1))
            CaptureFrame();
    } while (!WindowKeyDown(kKeyEscape) && WindowIsOpen());

    WindowTerminate();
    return 0;
}
