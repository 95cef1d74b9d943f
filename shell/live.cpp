#include "shell/live.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/show_clock.h"
#include "core/window.h"
#include "platform/platform.h"
#include "shell/capture.h"
#include "shell/globals.h"
#include "shell/run_messages.h"
#include "shell/show_runner.h"
#include "shell/show_surface.h"
#include "timeline/viewer_keys.h"

namespace {

// In a window of any shape the picture keeps 16:9, with black bars beside
// or above it (the frame's clear covers the whole window, whatever the
// viewport).
void FitPictureToWindow(const ShowSurface& surface)
{
    int width, height, x, y, w, h;
    surface.Size(&width, &height);
    FitSixteenByNine(width, height, &x, &y, &w, &h);
    glViewport(x, y, w, h);
}

// A failure's message about argument, on one line.
std::string FailureText(const LoadFailure& failure, const char* argument)
{
    char reason[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(reason, sizeof reason, failure.format, argument);
#pragma GCC diagnostic pop
    std::string text = reason;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Before the music plays, a catch-up takes the sync points from the
// timeline's list; then the music moves to the start and reports from there.
class DeviceCatchUp : public TimelineCatchUp {
public:
    DeviceCatchUp() : TimelineCatchUp(&::demo, musicStream.SampleRate()) {}

    void GoOnFrom(StepTime t) override
    {
        int ms = int(t.count * 1000 / t.perSecond);
        musicStream.SeekMs(ms);
        // From there the music reports the points at the start once more;
        // those already handled are not handled again.
        uint64_t from = uint64_t(ms) * uint64_t(rate) / 1000u;
        uint32_t first = 0;
        while (first < demo->SyncCount() && demo->Point(first).offset < from)
            ++first;
        demo->ResumeReportsAt(int32_t(first));
    }
};

// Late starts and seeks catch up at the pace of a fast live run.
constexpr int kCatchUpPace = 60;

// The window's timer, which can also stand still (paused). The music
// started or moved now is heard only once the output's buffer has played:
// the picture waits there for it, then runs that far behind the timer.
class ViewerClock : public ShowClock {
public:
    double Now() override { return standing ? at : std::max(from, WindowGetTime() - heardAfter); }
    void HeardAfter(double seconds) { heardAfter = seconds; }
    void Stand(double seconds)
    {
        standing = true;
        at = seconds;
    }
    void Run(double seconds)
    {
        standing = false;
        from = seconds;
        WindowSetTime(seconds);
    }

private:
    bool standing = false;
    double at = 0.0;
    double from = 0.0;
    double heardAfter = 0.0;
};

// What the options add to the plain show: the viewer's keys and title in a
// window, reading the timeline again when it changes, starting over at the
// end. Without those options it does nothing, and the show is as it always
// was.
class Viewer {
public:
    Viewer(const Options& options_, ShowRunner* runner_, ViewerClock* clock_)
        : options(options_), runner(runner_), clock(clock_), titleSince(Wall())
    {
        Remark();
        if (options.watch)
            PlatformFileStamp(DataFile(demo.DataFolder(), kSyncFileName).c_str(), &seenStamp);
        takenStamp = seenStamp;
    }

    bool Paused() const { return paused; }

    // A paused show draws one frame after a seek, then stands.
    bool DrawDue()
    {
        bool due = !paused || drawOnce;
        drawOnce = false;
        return due;
    }

    // The show has ended by itself: true when it goes on (--loop). A show
    // that ends before its first frame is not looped, or it would start
    // over on every pass: it stands paused at 0 instead, said once, until
    // Escape or a timeline that plays (--watch).
    bool StartOver(ShowEnd end)
    {
        if (!options.loop)
            return false;
        SayShowEnded(end, demo.EndingPoint() ? demo.EndingPoint() : "", clock->Now(), true);
        Log("Loop: the show starts over\n");
        paused = false;
        if (Seek(0, false))
            return true;
        paused = true;
        Stand(0);
        drawOnce = false;
        standingAtZero = true;
        if (!saidNoLoop) {
            saidNoLoop = true;
            const char* text = "the show ends before its first frame, so it is not looped: it stands paused at 0 s";
            Log("Loop: %s\n", text);
            fprintf(stderr, "vorlix: --loop: %s\n", text);
        }
        return true;
    }

    // Between two frames: keys, the title, the timeline file, the music's end.
    void AfterFrame(bool drew)
    {
        if (drew)
            ++framesSinceTitle;
        // Taken in every mode, so that a fullscreen show's presses do not
        // pile up.
        std::vector<int> keys;
        for (int key; (key = WindowTakeKeyPress()) != 0;)
            keys.push_back(key);
        if (options.windowed) {
            if (!keys.empty())
                OnKeys(keys);
            // The title tells what is on screen: after a jump, once its
            // frame is drawn.
            if (!drawOnce)
                UpdateTitle();
        }
        if (options.watch)
            WatchTimeline();
        if (options.loop && !paused && MusicAtItsEnd())
            StartOver(ShowEnd::MusicEnd);
    }

private:
    static double Wall()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Show time in ticks: where the show stands while paused, the time
    // reached while it plays.
    int64_t NowTicks() const
    {
        if (paused)
            return standTicks;
        return std::max<int64_t>(0, int64_t(std::floor(clock->Now() * double(kTicksPerSecond))));
    }

    // The show stands at ticks, exactly: the frame there, the title, the
    // marks and the steps all take this time.
    void Stand(int64_t ticks)
    {
        standTicks = ticks;
        clock->Stand(TicksTime(ticks).Seconds());
    }

    static int Rate() { return musicStream.SampleRate(); }

    static bool MusicAtItsEnd()
    {
        unsigned length = musicStream.LengthSamples();
        return length > 0 && musicStream.Position() >= length;
    }

    // The times the keys jump between, from the timeline in use.
    void Remark()
    {
        int rate = Rate();
        int64_t musicMs =
            rate > 0 ? int64_t(musicStream.LengthSamples()) * 1000 / rate : 0;
        std::vector<SyncPoint> points;
        for (uint32_t i = 0; i < demo.SyncCount(); ++i)
            points.push_back(demo.Point(i));
        marks = MarksOf(points.data(), uint32_t(points.size()), rate, musicMs);
    }

    // The keys that arrived since the last frame land once: where they lead
    // is worked out from the marks, then the show seeks there, however many
    // there were.
    void OnKeys(const std::vector<int>& keys)
    {
        ViewerLanding landing = ViewerKeys(keys, ViewerPlace{NowTicks(), paused}, marks);
        for (const ViewerMark& mark : landing.marked)
            Mark(mark);
        if (landing.seeks)
            Seek(landing.place.ticks, landing.place.paused);
        else if (landing.place.paused != paused)
            TogglePause();
    }

    // The time as a ready timeline line, in the music's sample frames: on
    // the standard output, the clipboard and in the log.
    void Mark(const ViewerMark& mark)
    {
        int rate = Rate();
        std::string line = MarkLine(TicksTime(mark.ticks).SampleAt(rate), rate, mark.cut);
        printf("%s\n", line.c_str());
        fflush(stdout);
        WindowSetClipboard(line.c_str());
        Log("Mark: %s\n", line.c_str());
    }

    void TogglePause()
    {
        if (!paused) {
            // The frame on screen was drawn a little before: the one at
            // the time the show stands is drawn, so that the picture, the
            // title and a mark agree.
            Stand(NowTicks());
            paused = true;
            drawOnce = true;
            musicStream.SetPaused(true);
            return;
        }
        // The music goes on from the sample where it stopped, and show
        // time is its position again.
        paused = false;
        int rate = Rate();
        if (rate > 0)
            clock->Run(double(musicStream.Position()) / rate);
        musicStream.SetPaused(false);
    }

    // Silences the music; once paused, the audio layer holds back every
    // report on its way, so none reaches the timeline while it starts over.
    static void HoldMusic() { musicStream.SetPaused(true); }

    // Lands at ticks, paused there or playing from there. False when the
    // show ends before it: the music stays held, and the next pass finds
    // the show ended.
    bool Seek(int64_t ticks, bool pausedThere)
    {
        HoldMusic();
        DeviceCatchUp music;
        if (!runner->SeekTo(TicksTime(ticks), kCatchUpPace, &music)) {
            drawOnce = true;
            return false;
        }
        paused = pausedThere;
        if (paused)
            Stand(ticks);
        else
            clock->Run(TicksTime(ticks).Seconds());
        if (!paused)
            musicStream.SetPaused(false);
        drawOnce = true;
        return true;
    }

    void UpdateTitle()
    {
        double now = Wall();
        if (now - titleSince < 0.25)
            return;
        if (framesSinceTitle > 0 || !paused)
            fps = double(framesSinceTitle) / (now - titleSince);
        framesSinceTitle = 0;
        titleSince = now;
        char offset[40] = "";
        if (options.audioOffsetMs != 0)
            snprintf(offset, sizeof offset, "  audio offset %+d ms", options.audioOffsetMs);
        char title[256];
        snprintf(title, sizeof title, "vorlix  %.1f s  scene %02d  %.1f fps%s%s%s", clock->Now(), demo.SceneIndex(),
                 fps, paused ? "  paused" : "", offset, refused.c_str());
        WindowSetTitle(title);
    }

    // A new version of the file is read once it has stood still for one
    // look, so a file being written is not taken half-way; a file that
    // cannot be read leaves the show as it was.
    void WatchTimeline()
    {
        double now = Wall();
        if (now - watchSince < 0.25)
            return;
        watchSince = now;
        uint64_t stamp = 0;
        PlatformFileStamp(DataFile(demo.DataFolder(), kSyncFileName).c_str(), &stamp);
        bool settled = stamp == seenStamp;
        seenStamp = stamp;
        if (!settled || stamp == takenStamp)
            return;
        takenStamp = stamp;
        HoldMusic();
        LoadFailure failure = runner->ReloadTimeline();
        if (failure.Failed()) {
            std::string text = FailureText(failure, failure.argument.c_str());
            Log("Timeline not read again: %s; the show goes on as it was\n", text.c_str());
            fprintf(stderr, "vorlix: timeline not read again: %s; the show goes on as it was\n", text.c_str());
            // Short in the title, until a good one is read: the file's own
            // name stands for its path.
            refused = "  timeline refused: " + FailureText(failure, kSyncFileName);
            if (!paused)
                musicStream.SetPaused(false);
            return;
        }
        Log("Timeline read again: %u sync points\n", demo.SyncCount());
        refused.clear();
        Remark();
        // Standing only because the last timeline could not loop: the new
        // one plays.
        if (standingAtZero) {
            standingAtZero = false;
            saidNoLoop = false;
            paused = false;
        }
        Seek(NowTicks(), paused);
    }

    const Options& options;
    ShowRunner* runner;
    ViewerClock* clock;
    ShowMarks marks;
    bool paused = false;
    bool drawOnce = false;
    int64_t standTicks = 0; // where the show stands while paused
    std::string refused;    // the title's word on a timeline not read again
    bool standingAtZero = false; // paused by a show too short to loop
    bool saidNoLoop = false;
    double titleSince;
    int framesSinceTitle = 0;
    double fps = 0.0;
    double watchSince = 0.0;
    uint64_t seenStamp = 0;  // at the last look
    uint64_t takenStamp = 0; // of the version in use
};

// The show's window: fullscreen, or a window of the asked size; kept
// iconified while the show loads. False when none could be made.
bool OpenShowWindow(const Options& options, ShowSurface* surface)
{
    SurfaceRequest request; // fullscreen 1920 x 1080
    if (options.windowed) {
        request.fullscreen = false;
        request.width = options.windowWidth;
        request.height = options.windowHeight;
    }
    if (!surface->Open(request)) {
        SayNoWindow(surface->WindowFailure().c_str());
        return false;
    }
    WindowIconify();
    char title[16];
    PlatformFormat(title, sizeof title, "%s", "vorlix");
    WindowSetTitle(title);
    WindowDisableStickyKeys();
    WindowSwapInterval(0);
    WindowSetTime(0.0);
    return true;
}

// Loads the show and takes it to its start, the music ready to play from
// there. False when the GL lacks what the show needs or the show ends
// before the start.
bool StartShow(const Options& options, ShowRunner* runner, ViewerClock* clock, StepTime start)
{
    FSOUND_SetOutputDelay(options.audioOffsetMs);
    if (!runner->Start(ExtensionReport::MessageBox))
        return false;
    // A plain run stays quiet on the terminal; with options the user hears
    // why there is no sound.
    if (options.given && !strcmp(FSOUND_GetDriverName(FSOUND_GetDriver()), "dummy"))
        fprintf(stderr, "vorlix: no sound output found; the music plays silently in real time\n");
    clock->HeardAfter(FSOUND_GetLatencyMs() / 1000.0);
    DeviceCatchUp music;
    return !options.hasFrom || runner->CatchUp(start, kCatchUpPace, &music);
}

// Frames until Escape, a closed window or the show's end (unless it
// starts over); returns which of them it was.
ShowEnd PlayFrames(const Options& options, const ShowSurface& surface, ShowRunner* runner, Viewer* viewer)
{
    ShowEnd end = ShowEnd::WindowClosed;
    do {
        bool drew = viewer->DrawDue();
        if (drew) {
            if (options.windowed)
                FitPictureToWindow(surface);
            if (runner->Frame()) {
                WindowSwapBuffers();
                if (WindowKeyDown(kKeyF1))
                    CaptureFrame();
            } else {
                if (!viewer->StartOver(ShowEnd::SyncPoint)) {
                    end = ShowEnd::SyncPoint;
                    break;
                }
                // Nothing shown this pass, but the window is still heard:
                // Escape and the keys work however often the show ends.
                drew = false;
                WindowPollEvents();
            }
        } else {
            // Paused: the picture stands and the window stays awake.
            WindowPollEvents();
            PlatformSleep(10);
        }
        viewer->AfterFrame(drew);
        if (WindowEscapePressed()) {
            end = ShowEnd::Escape;
            break;
        }
    } while (WindowIsOpen());
    return end;
}

// The way the show ended and its time, said only in runs with options: a
// plain run stays quiet on the terminal.
void SayLiveEnded(const Options& options, ShowEnd end, double at)
{
    if (options.given)
        SayShowEnded(end, end == ShowEnd::SyncPoint && demo.EndingPoint() ? demo.EndingPoint() : "", at);
}

} // namespace

int RunLive(const Options& options)
{
    PlatformDeleteFile(kLogFileName);
    ShowSurface surface;
    if (!OpenShowWindow(options, &surface))
        return 1;
    ViewerClock clock;
    ShowRunner runner(&demo, &glowPass, &layerDrawer, &clock);
    // The start is taken to the millisecond, where the music can seek.
    StepTime start{options.hasFrom ? int64_t(std::floor(options.from * 1000.0)) : 0, 1000};
    if (!StartShow(options, &runner, &clock, start)) {
        surface.Close();
        if (runner.Ended())
            SayLiveEnded(options, ShowEnd::SyncPoint, start.Seconds());
        return 0;
    }
    WindowRestore();
    clock.Run(start.Seconds());
    musicStream.Play();

    Viewer viewer(options, &runner, &clock);
    const ShowEnd end = PlayFrames(options, surface, &runner, &viewer);
    const double endedAt = clock.Now();
    surface.Close();
    SayLiveEnded(options, end, endedAt);
    return 0;
}
