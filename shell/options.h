#pragma once

#include <string>
#include <vector>

#include "assets/model_draw_path.h"
#include "postfx/glow_path.h"
#include "scenes/layer_path.h"

// The program's command line. Without options the show runs as it always
// has: fullscreen, live, from the start.
struct Options {
    bool given = false; // anything at all on the command line
    bool windowed = false;
    int windowWidth = 1280;
    int windowHeight = 720;

    std::string dataFolder; // --data; empty: looked for (data_folder.h)

    bool watch = false; // read the sync file again when it changes
    bool loop = false;  // start over at the end of the show

    bool hasFrom = false;
    double from = 0.0; // show time in seconds

    // Live play: the sound is heard this much later than the output says
    // (negative: sooner); the picture and the sync points wait for it.
    int audioOffsetMs = 0;

    std::string exportPath; // empty: live play
    int fps = 60;
    int width = 1920;
    int height = 1080;
    bool hasTo = false;
    double to = 0.0;
    int crf = -1;       // --crf; -1: the writer's default
    std::string preset; // --preset; empty: the writer's default
    int partIndex = 0;  // --part K/N: K from 1 to N; 0 for the whole range
    int partCount = 0;

    // --join OUT PART...: the parts' video copied into OUT, the music
    // made once; empty when not joining.
    std::string joinPath;
    std::vector<std::string> joinParts;

    GlowPath glowPath = GlowPath::Auto; // live and export alike
    LayerPath layerPath = LayerPath::Auto; // the cloud and smoke stacks, likewise
    ModelPath modelPath = ModelPath::Auto;
};

enum class OptionsResult {
    Run,     // options are good: play or export
    Help,    // --help: usage printed, exit 0
    Version, // --version: version printed, exit 0
    Error,   // message in error, exit code 2, nothing opened
};

// Parses argv (argv[0] is the program). Checks everything that can be known
// without opening a file; the music's length is checked by CheckAgainstMusic.
OptionsResult ParseOptions(int argc, const char* const* argv, Options* options, std::string* error);

// Checks --from and --to against the music's length in seconds.
bool CheckAgainstMusic(const Options& options, double musicSeconds, std::string* error);

// Checks --from against the show's own end: the time endSeconds at which
// its point endWord ("finish" or "endproduct") ends it. A start there or
// later shows nothing, and in an export so does a start whose first frame
// is there.
bool CheckAgainstShowEnd(const Options& options, double endSeconds, const char* endWord, std::string* error);

// Refuses an --export target that finishing the export would wrongly
// replace: one that exists and is not a regular file (the name itself, a
// symbolic link not followed), one inside dataFolder, where the show reads
// its files, the run's own log logFile, which the export writes as it
// goes, or one inside captureFolder, where F1 writes its frames (compared
// by resolved paths, so any spelling counts).
bool CheckExportTarget(const std::string& path, const char* dataFolder, const char* logFile,
                       const char* captureFolder, std::string* error);

// Usage text for --help.
const char* UsageText();

// "vorlix VERSION".
const char* VersionText();

// The largest box of aspect 16:9 centred in a width x height window.
void FitSixteenByNine(int width, int height, int* x, int* y, int* w, int* h);
