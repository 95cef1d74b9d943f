#include "shell/live.h"

#include <GL/glew.h>

#include <cmath>

#include "core/show_clock.h"
#include "core/window.h"
#include "platform/platform.h"
#include "shell/capture.h"
#include "shell/globals.h"
#include "shell/show_runner.h"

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

// Before the music plays, a catch-up takes the sync points from the
// timeline's list and hands each to the controller as the music would;
// then the music moves to the start and reports from there.
class DeviceCatchUp : public CatchUpMusic {
public:
    bool NextStep(StepTime start, StepTime* step) override
    {
        if (!begun) {
            begun = true;
            *step = StepTime{0, 1}; // the show's first frame
            return start.count > 0;
        }
        if (next >= demo.SyncCount() || demo.Point(next).offset >= SampleAt(start))
            return false;
        *step = StepTime{int64_t(demo.Point(next).offset), Rate()};
        return true;
    }

    void Reach(StepTime t) override
    {
        uint64_t reached = SampleAt(t);
        for (; next < demo.SyncCount() && demo.Point(next).offset <= reached; ++next)
            demo.ReportSync(demo.Point(next).name);
    }

    void GoOnFrom(StepTime t) override
    {
        int ms = int(t.count * 1000 / t.perSecond);
        FSOUND_Stream_SetTime(musicStream.stream, ms);
        // From there the music reports the points at the start once more;
        // those already handled are not handled again.
        uint64_t from = uint64_t(ms) * uint64_t(Rate()) / 1000u;
        uint32_t first = 0;
        while (first < demo.SyncCount() && demo.Point(first).offset < from)
            ++first;
        demo.ResumeReportsAt(int32_t(first));
    }

private:
    static int Rate() { return FSOUND_Stream_GetSampleRate(musicStream.stream); }
    static uint64_t SampleAt(StepTime t)
    {
        return uint64_t(t.count) * uint64_t(Rate()) / uint64_t(t.perSecond);
    }

    bool begun = false;
    uint32_t next = 0; // the first point not yet reported
};

// Late starts catch up at the pace of a fast live run.
constexpr int kCatchUpPace = 60;

} // namespace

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
    WindowSetTime(0.0);

    LiveClock clock;
    ShowRunner runner(&demo, &glowPass, &clock);
    if (!runner.Start(ExtensionReport::MessageBox)) {
        WindowTerminate();
        return 0;
    }
    // The start is taken to the millisecond, where the music can seek.
    StepTime start{options.hasFrom ? int64_t(std::floor(options.from * 1000.0)) : 0, 1000};
    DeviceCatchUp music;
    if (options.hasFrom && !runner.CatchUp(start, kCatchUpPace, &music)) {
        WindowTerminate();
        return 0;
    }
    WindowRestore();
    WindowSetTime(start.Seconds());
    musicStream.Play();

    do {
        if (options.windowed)
            FitPictureToWindow();
        if (!runner.Frame())
            break;
        WindowSwapBuffers();
        if (WindowKeyDown(kKeyF1))
            CaptureFrame();
    } while (!WindowEscapePressed() && WindowIsOpen());

    WindowTerminate();
    return 0;
}
