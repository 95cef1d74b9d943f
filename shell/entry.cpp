#include "shell/entry.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/log.h"
#include "core/show_clock.h"
#include "core/window.h"
#include "platform/platform.h"
#include "scenes/scene_common.h"
#include "shell/capture.h"
#include "shell/export.h"
#include "shell/globals.h"
#include "shell/options.h"
#include "shell/startup.h"

namespace {

// In a window of any shape the picture keeps 16:9, with black bars beside
// or above it (the composite clears the whole window to black first).
void FitPictureToWindow()
{
    int width, height, x, y, w, h;
    WindowFramebufferSize(&width, &height);
    FitSixteenByNine(width, height, &x, &y, &w, &h);
    glViewport(x, y, w, h);
}

// Starting later than the beginning: every sync point up to the start
// position is handled as a fast full run would, at its own time (points at
// one offset fire together, so they share a frame), without drawing; the
// current scene's frames since it started are replayed at 60 frames per
// second; then the music moves to the start. False when the show ended on
// the way.
bool StartLate(double from)
{
    int rate = FSOUND_Stream_GetSampleRate(musicStream.stream);
    int ms = int(std::floor(from * 1000.0));
    // The layer seeks to this frame; points before it will not fire.
    uint64_t startFrame = uint64_t(ms) * uint64_t(rate) / 1000u;

    SetClock clock;
    SetShowClock(&clock);
    bool running = demo.Advance(); // the first frame
    double sceneSince = 0.0;
    uint32_t next = 0; // the first point not yet handled
    // Handles the points whose offsets lie before limit, those of one
    // offset together.
    auto handleUpTo = [&](uint64_t limit) {
        while (running && next < demo.syncCount && demo.syncPoints[next].offset < limit) {
            uint32_t offset = demo.syncPoints[next].offset;
            int scene = demo.sceneIndex;
            clock.seconds = double(offset) / rate;
            for (; next < demo.syncCount && demo.syncPoints[next].offset == offset; ++next)
                RyDemo::OnSync(musicStream.stream, demo.syncPoints[next].name, 0, nullptr);
            running = demo.Advance();
            if (demo.sceneIndex != scene)
                sceneSince = clock.seconds;
        }
    };
    handleUpTo(startFrame);
    // The current scene's frames at the pace of a fast live run, so that its
    // fades and its model stand where a full run has them.
    const double step = 1.0 / 60.0;
    for (double t = sceneSince; running && t < ms / 1000.0; t += step)
        demo.ReplayFrame(float(t));
    // Points exactly at the start belong to the first frame: handled here,
    // so the start is logged with the scene they start.
    uint32_t atStart = next;
    handleUpTo(startFrame + 1);
    SetShowClock(nullptr);
    if (!running) {
        Log("Start at %.3f s: the show has ended before it\n", from);
        return false;
    }
    PrimeComposite();
    FSOUND_Stream_SetTime(musicStream.stream, ms);
    // From there the music reports the points at the start once more.
    demo.ResumeReportsAt(int32_t(atStart));
    LogStartState(ms / 1000.0);
    return true;
}

int RunLive(const Options& options)
{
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

    if (!StartGl(ExtensionReport::MessageBox)) {
        WindowTerminate();
        return 0;
    }
    StartImages();
    SetGlobalGlState();
    WindowSetTime(0.0);
    demo.Load(kSyncFile);
    if (options.hasFrom && !StartLate(options.from)) {
        WindowTerminate();
        return 0;
    }
    WindowRestore();
    WindowSetTime(options.hasFrom ? std::floor(options.from * 1000.0) / 1000.0 : 0.0);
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
    } while (!WindowEscapePressed() && WindowIsOpen());

    WindowTerminate();
    return 0;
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

    if (!options.exportPath.empty() && !CheckExportTarget(options.exportPath, kDataFolder, &error)) {
        fprintf(stderr, "vorlix: %s\n", error.c_str());
        return 2;
    }

    // Times are checked against the music before anything is opened. An
    // unreadable music file is left to the loader, which says so.
    double musicSeconds = 0.0;
    bool knownLength = MusicLength(kMusicPath, &musicSeconds);
    if (!options.exportPath.empty() && knownLength && musicSeconds <= 0.0) {
        fprintf(stderr, "vorlix: nothing to export: %s holds no sound, only its headers\n", kMusicPath);
        return 1;
    }
    if (knownLength && !CheckAgainstMusic(options, musicSeconds, &error)) {
        fprintf(stderr, "vorlix: %s\n", error.c_str());
        return 2;
    }
    // The layered scenes follow the level of the show's music.
    SetSceneMusic(&musicStream);
    glowPass.SetPath(options.glowPath);
    SetLayerPath(options.layerPath);
    SetModelPath(options.modelPath);
    if (!options.exportPath.empty())
        return RunExport(options, knownLength ? musicSeconds : 0.0);
    return RunLive(options);
}
