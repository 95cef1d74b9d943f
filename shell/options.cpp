#include "shell/options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits.h>
#include <sys/stat.h>

#include "common/decimal.h"
#include "common/printable.h"
#include "core/show_clock.h"
#include "shell/parts.h"

namespace {

// Every number an option takes is read by the one plain-decimal reader the
// data tool uses too.
bool ParseSeconds(const char* text, double* out)
{
    return text && ParseDecimal(text, out);
}

// Longer than any output's misreported latency.
const int kMaxAudioOffsetMs = 2000;

// More parts than any cluster runs tasks.
const int kMaxParts = 100000;

// A whole number from low to high; a leading '-' is the one sign taken, and
// only where low is below zero (the audio offset).
bool ParseInt(const char* text, int low, int high, int* out)
{
    if (!text)
        return false;
    uint64_t v = 0;
    if (text[0] == '-') {
        if (low >= 0 || !ParseWhole(text + 1, 0, uint64_t(-int64_t(low)), &v))
            return false;
        *out = -int(v);
        return true;
    }
    if (!ParseWhole(text, uint64_t(low > 0 ? low : 0), uint64_t(high), &v))
        return false;
    *out = int(v);
    return true;
}

// The sides a picture may have, in the window and in an export.
constexpr int kMinSide = 16;
constexpr int kMaxSide = 8192;

// "WxH" with both sides from kMinSide to kMaxSide.
bool ParseSize(const char* text, int* width, int* height)
{
    if (!text)
        return false;
    const char* x = strchr(text, 'x');
    if (!x)
        return false;
    std::string w(text, size_t(x - text));
    return ParseInt(w.c_str(), kMinSide, kMaxSide, width) && ParseInt(x + 1, kMinSide, kMaxSide, height);
}

// The refusal of a size, with an example and the sides allowed.
std::string BadSize(const char* option, const char* value, const char* example)
{
    return std::string(option) + ": '" + Printable(value) + "' is not a size like " + example + " (each side from " +
           std::to_string(kMinSide) + " to " + std::to_string(kMaxSide) + ")";
}

// The refusal of a time.
std::string BadTime(const char* option, const char* value, const char* what)
{
    return std::string(option) + ": '" + Printable(value) + "' is not " + what +
           " (a plain decimal number such as 12.5)";
}

bool Fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

} // namespace

// Options that are good one by one but not together.
// A join takes everything from its parts: only where the data is read
// from goes with it.
static bool CheckJoin(const Options& options, bool sawFps, bool sawSize, std::string* error)
{
    const char* other = !options.exportPath.empty() ? "--export"
                        : options.hasFrom            ? "--from"
                        : options.hasTo              ? "--to"
                        : sawFps                     ? "--fps"
                        : sawSize                    ? "--size"
                        : options.partCount          ? "--part"
                        : options.crf >= 0           ? "--crf"
                        : !options.preset.empty()    ? "--preset"
                        : options.windowed           ? "--window"
                        : options.watch              ? "--watch"
                        : options.loop               ? "--loop"
                        : options.audioOffsetMs != 0 ? "--audio-offset"
                        : options.glowPath != GlowPath::Auto || options.layerPath != LayerPath::Auto ||
                                  options.modelPath != ModelPath::Auto
                            ? "a drawing path"
                            : nullptr;
    if (other) {
        *error = std::string(other) + " does not apply with --join (the parts hold what they were made with)";
        return false;
    }
    if (options.joinParts.empty()) {
        *error = "--join needs the video to write and at least one part: --join OUT.mp4 PART...";
        return false;
    }
    return true;
}

static bool CheckCombinations(const Options& options, bool sawFps, bool sawSize, std::string* error)
{
    if (!options.joinPath.empty())
        return CheckJoin(options, sawFps, sawSize, error);
    bool exporting = !options.exportPath.empty();
    if (!exporting && (options.partCount || options.crf >= 0 || !options.preset.empty())) {
        *error = std::string(options.partCount ? "--part" : options.crf >= 0 ? "--crf" : "--preset") +
                 " only applies with --export";
        return false;
    }
    if (!exporting && (sawFps || sawSize || options.hasTo)) {
        *error = std::string(sawFps ? "--fps" : sawSize ? "--size" : "--to") + " only applies with --export";
        return false;
    }
    if (exporting && (options.watch || options.loop)) {
        *error = std::string(options.watch ? "--watch" : "--loop") + " only applies to playing, not with --export";
        return false;
    }
    if (exporting && options.windowed) {
        *error = "--window does not apply with --export (the export renders offscreen)";
        return false;
    }
    if (exporting && options.audioOffsetMs != 0) {
        *error = "--audio-offset does not apply with --export (the video's sound is in step by itself)";
        return false;
    }
    if (options.hasFrom && options.hasTo && options.from >= options.to) {
        *error = "--from must come before --to";
        return false;
    }
    if (exporting && options.hasFrom && options.hasTo &&
        FrameAtOrAfter(options.from, options.fps) >= FrameAtOrAfter(options.to, options.fps)) {
        char text[200];
        snprintf(text, sizeof text, "no frame falls between --from %.3f and --to %.3f at %d fps (one every %.3f s)",
                 options.from, options.to, options.fps, 1.0 / options.fps);
        *error = text;
        return false;
    }
    return true;
}

namespace {

// What CheckCombinations needs to know beyond the options' values: whether
// an option was given at all, where its value may be the default.
struct Seen {
    bool fps = false;
    bool size = false;
};

// Reads an option's value into options; false with the refusal in error.
using TakeValue = bool (*)(const char* value, Options* options, Seen* seen, std::string* error);

bool TakeFrom(const char* value, Options* options, Seen*, std::string* error)
{
    if (!ParseSeconds(value, &options->from))
        return Fail(error, BadTime("--from", value, "a time in seconds"));
    options->hasFrom = true;
    return true;
}

bool TakeAudioOffset(const char* value, Options* options, Seen*, std::string* error)
{
    if (!ParseInt(value, -kMaxAudioOffsetMs, kMaxAudioOffsetMs, &options->audioOffsetMs))
        return Fail(error, std::string("--audio-offset: '") + Printable(value) + "' is not a whole number of milliseconds from " +
                               std::to_string(-kMaxAudioOffsetMs) + " to " + std::to_string(kMaxAudioOffsetMs));
    return true;
}

bool TakeTo(const char* value, Options* options, Seen*, std::string* error)
{
    if (!ParseSeconds(value, &options->to) || options->to <= 0.0)
        return Fail(error, BadTime("--to", value, "a time in seconds after 0"));
    options->hasTo = true;
    return true;
}

bool TakeExport(const char* value, Options* options, Seen*, std::string*)
{
    options->exportPath = value;
    return true;
}

bool TakeFps(const char* value, Options* options, Seen* seen, std::string* error)
{
    if (!ParseInt(value, 1, 240, &options->fps))
        return Fail(error, std::string("--fps: '") + Printable(value) + "' is not a frame rate from 1 to 240");
    seen->fps = true;
    return true;
}

bool TakeSize(const char* value, Options* options, Seen* seen, std::string* error)
{
    if (!ParseSize(value, &options->width, &options->height))
        return Fail(error, BadSize("--size", value, "1920x1080"));
    // H.264 in yuv420p halves the colour planes: both sides must be even.
    if (options->width % 2 || options->height % 2)
        return Fail(error, std::string("--size: '") + Printable(value) + "' must have an even width and height");
    seen->size = true;
    return true;
}

bool TakeCrf(const char* value, Options* options, Seen*, std::string* error)
{
    if (!ParseInt(value, kCrfLowest, kCrfHighest, &options->crf))
        return Fail(error, std::string("--crf: '") + Printable(value) + "' is not a constant rate factor from " +
                               std::to_string(kCrfLowest) + " (lossless) to " + std::to_string(kCrfHighest));
    return true;
}

bool TakePreset(const char* value, Options* options, Seen*, std::string* error)
{
    if (!IsEncoderPreset(value)) {
        std::string names;
        for (int i = 0; i < kEncoderPresetCount; ++i)
            names += std::string(i ? ", " : "") + kEncoderPresets[i];
        return Fail(error, std::string("--preset: '") + Printable(value) + "' is not one of x264's presets (" +
                               names + ")");
    }
    options->preset = value;
    return true;
}

// "K/N" with N from 1 up and K from 1 to N.
bool TakePart(const char* value, Options* options, Seen*, std::string* error)
{
    const char* slash = strchr(value, '/');
    int k = 0, n = 0;
    if (!slash || !ParseInt(std::string(value, size_t(slash - value)).c_str(), 1, kMaxParts, &k) ||
        !ParseInt(slash + 1, 1, kMaxParts, &n) || k > n)
        return Fail(error, std::string("--part: '") + Printable(value) +
                               "' is not K/N, part K of N with K from 1 to N (such as 3/8)");
    options->partIndex = k;
    options->partCount = n;
    return true;
}

bool TakeGlow(const char* value, Options* options, Seen*, std::string* error)
{
    return ParseGlowPath(value, &options->glowPath) ||
           Fail(error, std::string("--glow: '") + Printable(value) + "' is not auto, reference, combiner or shader");
}

bool TakeLayers(const char* value, Options* options, Seen*, std::string* error)
{
    return ParseLayerPath(value, &options->layerPath) ||
           Fail(error, std::string("--layers: '") + Printable(value) + "' is not auto, reference or shader");
}

bool TakeModels(const char* value, Options* options, Seen*, std::string* error)
{
    return ParseModelPath(value, &options->modelPath) ||
           Fail(error, std::string("--models: '") + Printable(value) + "' is not auto or reference");
}

bool TakeData(const char* value, Options* options, Seen*, std::string*)
{
    options->dataFolder = value;
    return true;
}

// The options that always take the next word as their value, with what
// that value is as the refusal says when it is missing (or empty, for a
// name: an empty name is no name).
const struct {
    const char* name;
    const char* needs;
    bool isName;
    TakeValue take;
} kValueOptions[] = {
    {"--from", "a show time in seconds", false, TakeFrom},
    {"--audio-offset", "a time in milliseconds", false, TakeAudioOffset},
    {"--to", "a show time in seconds", false, TakeTo},
    {"--export", "a file name", true, TakeExport},
    {"--fps", "a frame rate", false, TakeFps},
    {"--size", "a size like 1920x1080", false, TakeSize},
    {"--glow", "auto, reference, combiner or shader", false, TakeGlow},
    {"--layers", "auto, reference or shader", false, TakeLayers},
    {"--models", "auto or reference", false, TakeModels},
    {"--data", "a folder", true, TakeData},
    {"--crf", "a constant rate factor", false, TakeCrf},
    {"--preset", "an x264 preset name", true, TakePreset},
    {"--part", "K/N, the part to render", false, TakePart},
};

} // namespace

OptionsResult ParseOptions(int argc, const char* const* argv, Options* options, std::string* error)
{
    *options = Options();
    options->given = argc > 1;
    Seen seen;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--help" || arg == "-h")
            return OptionsResult::Help;
        if (arg == "--version")
            return OptionsResult::Version;
        if (arg == "--watch") {
            options->watch = true;
            continue;
        }
        if (arg == "--loop") {
            options->loop = true;
            continue;
        }
        if (arg == "--join") {
            // The video to write, then every part up to the next option.
            if (!next || !*next) {
                *error = "--join needs the video to write and at least one part: --join OUT.mp4 PART...";
                return OptionsResult::Error;
            }
            options->joinPath = next;
            for (++i; i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0; ++i)
                options->joinParts.push_back(argv[i + 1]);
            continue;
        }
        if (arg == "--window") {
            options->windowed = true;
            // The size is optional: take the next word only when it is one.
            if (next && next[0] != '-') {
                ++i;
                if (!ParseSize(next, &options->windowWidth, &options->windowHeight)) {
                    *error = BadSize("--window", next, "1280x720");
                    return OptionsResult::Error;
                }
            }
            continue;
        }
        const auto* option = std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                                          [&](const auto& o) { return arg == o.name; });
        if (option == std::end(kValueOptions)) {
            *error = "unknown option '" + Printable(arg) + "' (try --help)";
            return OptionsResult::Error;
        }
        if (!next || (option->isName && !*next)) {
            *error = Printable(arg) + " needs " + option->needs;
            return OptionsResult::Error;
        }
        ++i;
        if (!option->take(next, options, &seen, error))
            return OptionsResult::Error;
    }
    return CheckCombinations(*options, seen.fps, seen.size, error) ? OptionsResult::Run : OptionsResult::Error;
}

bool CheckAgainstMusic(const Options& options, double musicSeconds, std::string* error)
{
    char text[160];
    if (options.hasFrom && options.from >= musicSeconds) {
        snprintf(text, sizeof text, "--from %.3f is past the end of the music (%.3f s)", options.from, musicSeconds);
        return Fail(error, text);
    }
    if (options.hasTo && options.to > musicSeconds + 1e-9) {
        snprintf(text, sizeof text, "--to %.3f is past the end of the music (%.3f s)", options.to, musicSeconds);
        return Fail(error, text);
    }
    if (!options.exportPath.empty() && options.hasFrom &&
        FrameAtOrAfter(options.from, options.fps) >= FrameAtOrAfter(musicSeconds, options.fps)) {
        snprintf(text, sizeof text, "no frame falls between --from %.3f and the end of the music (%.3f s) at %d fps",
                 options.from, musicSeconds, options.fps);
        return Fail(error, text);
    }
    return true;
}

namespace {

// A time as the user would write it: the shortest text that reads back as
// the same number.
std::string SecondsText(double seconds)
{
    char text[64];
    for (int decimals = 0; decimals <= 17; ++decimals) {
        snprintf(text, sizeof text, "%.*f", decimals, seconds);
        if (strtod(text, nullptr) == seconds)
            break;
    }
    return text;
}

} // namespace

bool CheckAgainstShowEnd(const Options& options, double endSeconds, const char* endWord, std::string* error)
{
    if (!options.hasFrom)
        return true;
    char text[200];
    if (options.from >= endSeconds) {
        snprintf(text, sizeof text, "--from %s is at or after the end of the show (%s at %.3f s)",
                 SecondsText(options.from).c_str(), endWord, endSeconds);
        return Fail(error, text);
    }
    if (!options.exportPath.empty() &&
        FrameAtOrAfter(options.from, options.fps) >= FrameAtOrAfter(endSeconds, options.fps)) {
        snprintf(text, sizeof text, "no frame falls between --from %s and the end of the show (%s at %.3f s) at %d fps",
                 SecondsText(options.from).c_str(), endWord, endSeconds, options.fps);
        return Fail(error, text);
    }
    return true;
}

// The Windows build has no video export (it says so when asked), so it has
// no target to check and none of the POSIX calls that check it.
#ifndef _WIN32
namespace {

const char* KindOfFile(mode_t mode)
{
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// The path with every link and ".." resolved. A name that does not exist
// yet keeps its place under the deepest part that does.
bool Resolve(const std::string& path, std::string* resolved)
{
    std::string head = path, tail;
    char buffer[PATH_MAX];
    while (!realpath(head.c_str(), buffer)) {
        if (errno != ENOENT)
            return false;
        size_t slash = head.rfind('/');
        std::string last = slash == std::string::npos ? head : head.substr(slash + 1);
        tail = tail.empty() ? last : last + "/" + tail;
        head = slash == std::string::npos ? "." : slash == 0 ? "/" : head.substr(0, slash);
    }
    *resolved = buffer;
    if (!tail.empty())
        *resolved += (resolved->back() == '/' ? "" : "/") + tail;
    return true;
}

bool Inside(const std::string& path, const std::string& folder)
{
    if (path.compare(0, folder.size(), folder) != 0)
        return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

} // namespace

bool CheckExportTarget(const std::string& path, const char* dataFolder, const char* logFile,
                       const char* captureFolder, std::string* error)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return Fail(error, "--export: '" + Printable(path) + "' is " + KindOfFile(st.st_mode) +
                               ", not a regular file: it will not be replaced");
    std::string target;
    if (!Resolve(path, &target))
        return true; // a path the writer will refuse
    const std::string refused = "--export: '" + Printable(path) + "' is ";
    const std::string why = ": the export does not write there";
    std::string place;
    if (Resolve(dataFolder, &place) && Inside(target, place))
        return Fail(error, refused + "inside the show's data folder (" + Printable(dataFolder) + ")" + why);
    if (Resolve(logFile, &place) && target == place)
        return Fail(error, refused + "the run's own log (" + logFile + ")" + why);
    if (Resolve(captureFolder, &place) && Inside(target, place))
        return Fail(error, refused + "inside the capture folder (" + captureFolder + ")" + why);
    return true;
}
#else
bool CheckExportTarget(const std::string&, const char*, const char*, const char*, std::string*)
{
    return true;
}
#endif

const char* UsageText()
{
    return "usage: vorlix [options]\n"
           "Plays the show fullscreen when no option is given. The show's data is read\n"
           "from ./data/ when that holds it, else from the data installed with the program.\n"
           "\n"
           "  --window [WxH]     play in a window (1280x720 unless given); the picture keeps 16:9\n"
           "  --from S           start at show time S seconds\n"
           "  --audio-offset MS  live play: the sound is heard MS milliseconds later than the\n"
           "                     output says (negative: sooner); picture and cuts follow it\n"
           "  --data DIR         read the show's data from the folder DIR\n"
           "  --watch            read syncpoints.rys again whenever it changes, and go on\n"
           "                     at the same show time under the new timeline\n"
           "  --loop             start over at the end of the show instead of ending\n"
#if VORLIX_HAS_EXPORT
           "  --export FILE.mp4  render the show frame by frame into an H.264/AAC video\n"
           "  --fps N            export frame rate (default 60)\n"
           "  --size WxH         export picture size (default 1920x1080, even sides)\n"
           "  --to S             end the export at show time S seconds\n"
           "  --crf N            x264 constant rate factor, 0 (lossless) to 51; the export's\n"
           "                     first line says the one used\n"
           "  --preset NAME      x264 preset, ultrafast to placebo; likewise\n"
           "  --part K/N         export only the K-th of N parts of the frames, to render\n"
           "                     side by side and join (see --join)\n"
           "  --join OUT.mp4 PART...  join the parts of one export into OUT.mp4, their video\n"
           "                     copied and the music made once\n"
#endif
           "  --glow PATH        how the glow is drawn: auto (fastest this GL has), reference,\n"
           "                     combiner or shader; a path the GL lacks falls back\n"
           "  --layers PATH      how the cloud and smoke layers are drawn: auto (one shader pass\n"
           "                     where the GL has GLSL), reference or shader; else the reference\n"
           "  --models PATH      how the 3D models are drawn: auto (from arrays built once at\n"
           "                     load) or reference (rebuilt every frame); the same picture\n"
           "  --help             show this text\n"
           "  --version          show the version\n"
           "\n"
           "Keys while playing: Escape ends the show; F1 held writes every frame to ./capture/.\n"
           "In a window also: Space pauses and resumes; Left and Right seek 5 s; Page Up and\n"
           "Page Down jump between scenes; Home goes back to the start; , and . step to the\n"
           "60th of a second before or after, Shift+Left and Shift+Right 0.1 s (a step\n"
           "pauses the show); M writes the time as a timeline line (standard output,\n"
           "clipboard, demo.log), Shift+M as a scene cut. Keys are named by their place on\n"
           "a US keyboard.\n"
           "\n"
           "Exit status: 0 when the show ran, 1 when it could not (it says why on the\n"
           "standard error stream; a join whose parts do not fit says which), 2 for a bad\n"
           "option.\n";
}

const char* VersionText()
{
    return "vorlix " VORLIX_VERSION;
}

void FitSixteenByNine(int width, int height, int* x, int* y, int* w, int* h)
{
    // Widest 16:9 box that fits; bars go where the window is too wide or tall.
    long wide = long(height) * 16 / 9;
    if (wide <= width) {
        *w = int(wide);
        *h = height;
    } else {
        *w = width;
        *h = int(long(width) * 9 / 16);
    }
    *x = (width - *w) / 2;
    *y = (height - *h) / 2;
}
