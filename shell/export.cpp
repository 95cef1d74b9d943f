#include "shell/export.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "assets/texture.h"
#include "common/printable.h"
#include "audio/frame_stepper.h"
#include "core/gl_check.h"
#include "core/log.h"
#include "core/show_clock.h"
#include "platform/platform.h"
#include "shell/drawing_paths.h"
#include "shell/globals.h"
#include "shell/parts.h"
#include "shell/run_messages.h"
#include "shell/show_runner.h"
#include "shell/show_surface.h"
#include "shell/stop_signals.h"
#include "shell/video_writer.h"
#include "timeline/viewer_keys.h"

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
void SayBegun(const std::string& target, const std::string& plan, const std::string& paths,
              const std::string& context)
{
    printf("%s: exporting %s, with %s, %s\n", Printable(target).c_str(), plan.c_str(), paths.c_str(), context.c_str());
    if (fflush(stdout) != 0 && errno == EPIPE)
        RequestStop(SIGPIPE);
}

// Images that could not be read: the show goes on without them, and the
// one exporting hears of each file once, as it happens, and of their number
// at the end (scenes share some images).
std::set<std::string> unreadImages;

void SayUnreadImage(const char* path, const char* reason)
{
    if (unreadImages.insert(path).second)
        fprintf(stderr, "vorlix: image %s not read: %s\n", Printable(path).c_str(), reason);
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

// Test-only: with VORLIX_TEST_RAW_FRAMES naming a file, every frame as
// read back, before encoding, is appended to it, so that tests can compare
// the pictures of two GL contexts exactly.
class RawFrames {
public:
    RawFrames()
    {
        const char* path = getenv("VORLIX_TEST_RAW_FRAMES");
        file = path ? fopen(path, "wb") : nullptr;
    }
    ~RawFrames()
    {
        if (file)
            fclose(file);
    }
    RawFrames(const RawFrames&) = delete;
    RawFrames& operator=(const RawFrames&) = delete;
    void Add(const std::vector<unsigned char>& pixels)
    {
        if (file)
            fwrite(pixels.data(), 1, pixels.size(), file);
    }

private:
    FILE* file;
};


// The frames an export draws: from first up to last (not included), the
// show ending by itself at expectedEnd at the latest.
struct FrameRange {
    int64_t first = 0;
    int64_t last = 0;
    int64_t expectedEnd = 0; // for the progress line's total; the show's own handling decides the end
};

FrameRange RangeOf(const Options& options, double musicSeconds)
{
    const int fps = options.fps;
    FrameRange range;
    range.first = options.hasFrom ? FrameAtOrAfter(options.from, fps) : 0;
    range.last = FrameAtOrAfter(musicSeconds, fps);
    if (options.hasTo)
        range.last = std::min(range.last, FrameAtOrAfter(options.to, fps));
    range.expectedEnd = range.last;
    const int rate = musicStream.SampleRate();
    std::vector<SyncPoint> points;
    for (uint32_t i = 0; i < demo.SyncCount(); ++i)
        points.push_back(demo.Point(i));
    ShowMarks marks = MarksOf(points.data(), uint32_t(points.size()), rate, int64_t(musicSeconds * 1000.0));
    if (marks.endOffset >= 0 && rate > 0)
        range.expectedEnd = std::min(range.last, FrameAtOrAfter(double(marks.endOffset) / rate, fps));
    return range;
}

// What the frame loop came to.
struct Written {
    int64_t frames = 0;
    int64_t endFrame = 0;      // the first frame not written
    bool writerFailed = false; // Finish says why
};

// Draws, reads back and writes the range's frames with their music, after
// a catch-up to a later first frame; stops at the show's own end, a stop
// signal or a writer's failure.
Written WriteFrames(ShowRunner* runner, FixedClock* clock, VideoWriter* writer, const FrameRange& range,
                    const Options& options)
{
    const int fps = options.fps;
    FrameStepper stepper(musicStream.stream, fps);
    const int stride = ReadBackStride(options.width);
    std::vector<unsigned char> pixels(size_t(stride) * size_t(options.height));
    std::vector<float> audio;
    Progress progress(fps, std::max<int64_t>(0, range.expectedEnd - range.first));

    RawFrames raw;
    Written written;
    written.endFrame = range.first;
    StepperCatchUp catchUp(&stepper, fps);
    bool running = range.first == 0 || range.first >= range.last ||
                   runner->CatchUp(StepTime{range.first, fps}, fps, &catchUp);
    for (int64_t k = range.first; running && k < range.last && !StopSignal(); ++k) {
        clock->frame = k;
        written.endFrame = k;
        stepper.BeginFrame(k, &audio);
        if (!runner->Frame())
            break; // the frame that ends the show draws nothing
        ReadBackPicture(pixels.data(), options.width, options.height);
        raw.Add(pixels);
        if (!writer->AddFrame(pixels.data(), stride, true) ||
            !writer->AddAudio(audio.data(), int(audio.size() / 2))) {
            written.writerFailed = true;
            break;
        }
        ++written.frames;
        written.endFrame = k + 1;
        progress.Frame(written.frames, clock->Now());
    }
    progress.End();
    return written;
}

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

int Stopped(VideoWriter* writer, const std::string& target)
{
    int signalNumber = StopSignal();
    writer->Abandon();
    struct stat st;
    bool kept = lstat(target.c_str(), &st) == 0;
    const std::string shown = Printable(target);
    std::vector<char> line(shown.size() + 160);
    StopLine(line.data(), line.size(), signalNumber, true, shown.c_str(), kept);
    fputs(line.data(), stderr);
    return 128 + signalNumber;
}

int Fail(const std::string& message)
{
    fprintf(stderr, "vorlix: %s\n", message.c_str());
    return 1;
}

bool ExportBuilt()
{
    return true;
}

int RunExport(const Options& options, double musicSeconds)
{
    // Problems the export goes on after are said as they happen.
    SetProblemEcho();
    CatchStopSignals();
    StopAtOnceUntilBegun(options.exportPath.c_str());
    PlatformDeleteFile(kLogFileName);

    // Nothing is shown: the offscreen context needs no display at all; a
    // hidden window is the way where this machine's EGL cannot make one. The
    // music is decoded in step with the frames instead of played.
    ShowSurface surface;
    if (!surface.OpenUnseen(options.width, options.height))
        return Fail("no OpenGL context could be made (offscreen: " + surface.OffscreenFailure() +
                    "; a window needs a display: try xvfb-run)");
    const std::string context = surface.Kind() == SurfaceKind::Offscreen
                                    ? "on an offscreen GL context"
                                    : "on a hidden window (no offscreen GL context: " + surface.OffscreenFailure() + ")";
    SetImageFailureHook(SayUnreadImage);
    FixedClock clock(options.fps);
    ShowRunner runner(&demo, &glowPass, &layerDrawer, &clock);
    if (!runner.Start(ExtensionReport::Stderr))
        return 1;
    musicStream.Play();

    // A part renders only its share of the frames the whole run writes.
    FrameRange range = RangeOf(options, musicSeconds);
    const int64_t runFrames = std::max<int64_t>(0, range.expectedEnd - range.first);
    PartTag tag;
    if (options.partCount) {
        if (runFrames < options.partCount) {
            fprintf(stderr, "vorlix: --part %d/%d: the range holds %lld frame%s, fewer than %d parts\n",
                    options.partIndex, options.partCount, static_cast<long long>(runFrames),
                    runFrames == 1 ? "" : "s", options.partCount);
            return 2;
        }
        const FrameSpan span = PartSpan(range.first, runFrames, options.partIndex, options.partCount);
        std::string why;
        tag.data = DataIdentity(demo.DataFolder(), &why);
        if (tag.data.empty())
            return Fail(why);
        tag.k = options.partIndex;
        tag.n = options.partCount;
        tag.first = span.first;
        tag.count = span.count;
        tag.rangeFirst = range.first;
        tag.rangeFrames = runFrames;
        range.first = span.first;
        range.last = range.expectedEnd = span.first + span.count;
    }
    const int crf = options.crf >= 0 ? options.crf : VideoWriter::DefaultCrf();
    const std::string preset = !options.preset.empty() ? options.preset : VideoWriter::DefaultPreset();
    const std::string encoder = "crf " + std::to_string(crf) + " preset " + preset;
    const std::string paths = DrawingPathsText(glowPass, layerDrawer, demo);
    std::string plan = ExportPlanText(options.width, options.height, options.fps,
                                      std::max<int64_t>(0, range.expectedEnd - range.first));
    if (options.crf >= 0 || !options.preset.empty())
        plan += ", x264 " + encoder;
    if (options.partCount)
        plan += ", part " + std::to_string(tag.k) + "/" + std::to_string(tag.n) + " (frames " +
                FramesText(tag.first, tag.count) + " of " + FramesText(tag.rangeFirst, tag.rangeFrames) +
                ", video only)";

    VideoWriter writer;
    writer.UseQuality(preset.c_str(), crf);
    if (options.partCount) {
        tag.fps = options.fps;
        tag.width = options.width;
        tag.height = options.height;
        tag.encoder = encoder;
        tag.paths = paths;
        writer.AddTag(kPartTagKey, PartTagText(tag));
    }
    std::string error;
    StopBetweenFrames();
    if (StopSignal())
        return Stopped(&writer, options.exportPath);
    // A part holds the video only: the join makes the sound once.
    if (!writer.Open(options.exportPath.c_str(), options.width, options.height, options.fps, FSOUND_GetOutputRate(),
                     options.partCount ? 0 : 2, &error))
        return Fail(error);
    SayBegun(options.exportPath, plan, paths, context);

    const Written written = WriteFrames(&runner, &clock, &writer, range, options);
    if (StopSignal())
        return Stopped(&writer, options.exportPath);
    if (written.frames == 0 && !written.writerFailed)
        return Fail("nothing to export: the show has ended before the first frame of the range");
    // A part short of its frames would leave a hole in the join.
    if (options.partCount && !written.writerFailed && written.frames != tag.count) {
        writer.Abandon();
        return Fail("part " + std::to_string(tag.k) + "/" + std::to_string(tag.n) + " ended after " +
                    std::to_string(written.frames) + " of its " + std::to_string(tag.count) +
                    " frames: the show ended sooner than its range said");
    }
    if (!writer.Finish(&error))
        return Fail(error);
    // A part ends where its share does, whatever ends the whole run.
    if (!options.partCount)
        SayExportEnded(options, runner.Ended(), written.endFrame, musicSeconds);
    printf("%s: %lld frames, %.3f s of show time from %.3f s", Printable(options.exportPath).c_str(),
           static_cast<long long>(written.frames), double(written.frames) / options.fps,
           double(range.first) / options.fps);
    if (!unreadImages.empty())
        printf("; %zu image%s could not be read", unreadImages.size(), unreadImages.size() == 1 ? "" : "s");
    printf("\n");
    return 0;
}
