#include "shell/export.h"

#include <GL/glew.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "assets/texture.h"
#include "audio/frame_stepper.h"
#include "core/gl_check.h"
#include "core/log.h"
#include "core/show_clock.h"
#include "core/window.h"
#include "platform/platform.h"
#include "shell/drawing_paths.h"
#include "shell/globals.h"
#include "shell/run_messages.h"
#include "shell/show_runner.h"
#include "shell/stop_signals.h"
#include "shell/video_writer.h"

namespace {

// The progress line: rewritten in place on a terminal, a plain line per
// second of show time otherwise.
class Progress {
public:
    Progress(int fps_, int64_t total_)
        : fps(fps_), total(total_), terminal(isatty(STDOUT_FILENO) != 0),
          start(std::chrono::steady_clock::now())
    {
    }

    void Frame(int64_t done, double showTime)
    {
        bool plainDue = done % fps == 0;
        if (!terminal && !plainDue)
            return;
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double rate = elapsed > 0.0 ? double(done) / elapsed : 0.0;
        int64_t left = total > done && rate > 0.0 ? int64_t(double(total - done) / rate) : 0;
        printf("%sframe %lld/%lld  show %.2f s  %.1f fps  left %lld:%02lld%s", terminal ? "\r" : "",
               static_cast<long long>(done), static_cast<long long>(total), showTime, rate,
               static_cast<long long>(left / 60), static_cast<long long>(left % 60), terminal ? "   " : "\n");
        // Standard output closed by its reader: stop as SIGPIPE would have
        // stopped us, also when that signal is ignored.
        if (fflush(stdout) != 0 && errno == EPIPE)
            RequestStop(SIGPIPE);
    }

    void End()
    {
        if (terminal)
            printf("\n");
    }

private:
    int fps;
    int64_t total;
    bool terminal;
    std::chrono::steady_clock::time_point start;
};

// The export's first line, once its file is begun and before its first
// frame: what it writes, how much, and how it draws. Further facts about the
// run belong on this line too.
void SayBegun(const std::string& target, const std::string& plan, const std::string& paths)
{
    printf("%s: exporting %s, with %s\n", target.c_str(), plan.c_str(), paths.c_str());
    if (fflush(stdout) != 0 && errno == EPIPE)
        RequestStop(SIGPIPE);
}

// The frame at which the show ends by itself ("finish" or "endproduct"),
// for the progress line's total; the show's own handling decides the end.
int64_t ShowEndFrame(int rate, int fps, int64_t fallback)
{
    for (uint32_t i = 0; i < demo.SyncCount() && rate > 0; ++i) {
        if (EndsShow(demo.Point(i).name))
            return FrameAtOrAfter(double(demo.Point(i).offset) / rate, fps);
    }
    return fallback;
}

// Images that could not be read: the show goes on without them, and the
// one exporting hears of each file once, as it happens, and of their number
// at the end (scenes share some images).
std::set<std::string> unreadImages;

void SayUnreadImage(const char* path, const char* reason)
{
    if (unreadImages.insert(path).second)
        fprintf(stderr, "vorlix: image %s not read: %s\n", path, reason);
}

int Fail(const std::string& message)
{
    fprintf(stderr, "vorlix: %s\n", message.c_str());
    WindowTerminate();
    return 1;
}

// Asked to stop before the end: the unfinished video goes, a file already
// at the target stays as it was; the exit code is the shell's for a death
// by that signal.
int Stopped(VideoWriter* writer, const std::string& target)
{
    int signalNumber = StopSignal();
    writer->Abandon();
    struct stat st;
    bool kept = lstat(target.c_str(), &st) == 0;
    std::vector<char> line(target.size() + 160);
    StopLine(line.data(), line.size(), signalNumber, true, target.c_str(), kept);
    fputs(line.data(), stderr);
    WindowTerminate();
    return 128 + signalNumber;
}

// The export's music is decoded in step with the frames; a catch-up steps
// it through the frames before the start, undrawn, so that the audio from
// the start on is a full run's.
class StepperCatchUp : public CatchUpMusic {
public:
    StepperCatchUp(FrameStepper* stepper_, int fps_) : stepper(stepper_), fps(fps_) {}
    bool NextStep(StepTime start, StepTime* step) override
    {
        if (next >= FrameAtOrAfter(start.Seconds(), fps))
            return false;
        *step = StepTime{next++, fps};
        return true;
    }
    // Steps come at the export's own frame rate.
    void Reach(StepTime t) override { stepper->BeginFrame(t.count, nullptr); }
    void GoOnFrom(StepTime) override {}

private:
    FrameStepper* stepper;
    int fps;
    int64_t next = 0;
};

// How the export's show ended: its own end, the end of the range asked
// for, or the end of the music.
void SayExportEnded(const Options& options, bool showEnded, int64_t endFrame, double musicSeconds)
{
    double at = double(endFrame) / options.fps;
    if (showEnded) {
        SayShowEnded(ShowEnd::SyncPoint, demo.EndingPoint() ? demo.EndingPoint() : "", at);
    } else if (options.hasTo && FrameAtOrAfter(options.to, options.fps) < FrameAtOrAfter(musicSeconds, options.fps)) {
        char detail[64];
        snprintf(detail, sizeof detail, "the end of the range (--to %g)", options.to);
        SayShowEnded(ShowEnd::RangeEnd, detail, at);
    } else {
        SayShowEnded(ShowEnd::MusicEnd, "", at);
    }
}

} // namespace

int RunExport(const Options& options, double musicSeconds)
{
    // Problems the export goes on after are said as they happen.
    SetProblemEcho();
    CatchStopSignals();
    StopAtOnceUntilBegun(options.exportPath.c_str());
    WindowInit();
    PlatformDeleteFile(kLogFileName);

    // A hidden window only gives the GL context; nothing is shown.
    WindowRequest request;
    request.fullscreen = false;
    request.visible = false;
    request.width = options.width;
    request.height = options.height;
    if (!WindowOpen(request))
        return Fail("no OpenGL context could be made (is there a display? try xvfb-run)");
    glDisable(GL_LIGHTING);

    // The music is decoded in step with the frames instead of played.
    FSOUND_SetNonRealtime(1);
    SetImageFailureHook(SayUnreadImage);
    FixedClock clock(options.fps);
    ShowRunner runner(&demo, &glowPass, &clock);
    if (!runner.Start(ExtensionReport::Stderr)) {
        WindowTerminate();
        return 1;
    }
    musicStream.Play();
    FrameStepper stepper(musicStream.stream, options.fps);

    const int fps = options.fps;
    const int64_t first = options.hasFrom ? FrameAtOrAfter(options.from, fps) : 0;
    int64_t last = FrameAtOrAfter(musicSeconds, fps);
    if (options.hasTo)
        last = std::min(last, FrameAtOrAfter(options.to, fps));
    const int64_t expectedEnd =
        std::min(last, ShowEndFrame(FSOUND_Stream_GetSampleRate(musicStream.stream), fps, last));

    VideoWriter writer;
    std::string error;
    StopBetweenFrames();
    if (StopSignal())
        return Stopped(&writer, options.exportPath);
    if (!writer.Open(options.exportPath.c_str(), options.width, options.height, fps, FSOUND_GetOutputRate(), 2,
                     &error))
        return Fail(error);
    SayBegun(options.exportPath, ExportPlanText(options.width, options.height, fps, std::max<int64_t>(0, expectedEnd - first)),
             DrawingPathsText(glowPass));

    // glReadPixels pads each row to the pack alignment of 4, set before
    // each readback (image loading leaves it at 1).
    const int stride = (options.width * 3 + 3) & ~3;
    std::vector<unsigned char> pixels(size_t(stride) * size_t(options.height));
    std::vector<float> audio;
    Progress progress(fps, std::max<int64_t>(0, expectedEnd - first));

    int64_t written = 0;
    int64_t endFrame = first; // the first frame not written
    bool writerFailed = false;
    StepperCatchUp catchUp(&stepper, fps);
    bool running = first == 0 || first >= last || runner.CatchUp(StepTime{first, fps}, fps, &catchUp);
    for (int64_t k = first; running && k < last && !StopSignal(); ++k) {
        clock.frame = k;
        endFrame = k;
        stepper.BeginFrame(k, &audio);
        if (!runner.Frame())
            break; // the frame that ends the show draws nothing
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, options.width, options.height, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
        CHECK_GL_STEP("readback");
        if (!writer.AddFrame(pixels.data(), stride, true) ||
            !writer.AddAudio(audio.data(), int(audio.size() / 2))) {
            writerFailed = true;
            break; // Finish says why
        }
        ++written;
        endFrame = k + 1;
        progress.Frame(written, clock.Now());
    }
    progress.End();

    if (StopSignal())
        return Stopped(&writer, options.exportPath);
    if (written == 0 && !writerFailed)
        return Fail("nothing to export: the show has ended before the first frame of the range");
    if (!writer.Finish(&error))
        return Fail(error);
    SayExportEnded(options, runner.Ended(), endFrame, musicSeconds);
    printf("%s: %lld frames, %.3f s of show time from %.3f s", options.exportPath.c_str(),
           static_cast<long long>(written), double(written) / fps, double(first) / fps);
    if (!unreadImages.empty())
        printf("; %zu image%s could not be read", unreadImages.size(), unreadImages.size() == 1 ? "" : "s");
    printf("\n");
    WindowTerminate();
    return 0;
}
