// vorlix-data: makes the show's data folder and handles sync timelines.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/decimal.h"
#include "common/printable.h"
#include "platform/platform.h"
#include "tools/data_set.h"
#include "tools/icon.h"
#include "tools/sync_timeline.h"

namespace {

const char kUsage[] =
    "usage: vorlix-data COMMAND ...\n"
    "\n"
    "  make DIR [TIMELINE]              write the whole data folder into DIR:\n"
    "                                   syncpoints.rys, melva.ogg, the images and\n"
    "                                   sceneNN/scene_NN.3ds with their maps\n"
    "  sync compile TIMELINE OUT.rys [MUSIC.ogg | --rate HZ] [--force]\n"
    "                                   compile a text timeline for the music's\n"
    "                                   rate (44100 Hz when neither is given);\n"
    "                                   OUT.rys is never the timeline or the\n"
    "                                   music, and a file already there is\n"
    "                                   replaced only when it is a .rys, or with\n"
    "                                   --force\n"
    "  sync compile --watch TIMELINE OUT.rys [MUSIC.ogg | --rate HZ] [--force]\n"
    "                                   compile, then again whenever TIMELINE\n"
    "                                   changes, until interrupted\n"
    "  sync dump FILE.rys [MUSIC.ogg | --rate HZ]\n"
    "                                   print a .rys as timeline text\n"
    "  sync check FILE.rys [MUSIC.ogg]  check a .rys (and that it fits the music)\n"
    "                                   and say what the show does at its points\n"
    "  --help                           this text\n"
    "  --version                        the tool's version\n"
    "\n"
    "A word that begins with '-' is an option, never a path; after -- every\n"
    "word is a path, so \"make -- -show\" writes into the folder \"-show\".\n"
    "Timeline lines are \"TIME NAME\"; TIME is a plain decimal number with a\n"
    "unit: s, ms or smp (sample frames of the music's stream, taken as they\n"
    "are). A # at the start of a line or after a blank starts a comment; a #\n"
    "inside a word is part of the name. A .rys holds sample frames at the\n"
    "music's own rate, so compile it for the music it is played with.\n"
    "\n"
    "%s"
    "\n"
    "Exit status: 0 on success, 1 when the input is refused, 2 on bad usage.\n";

// What the show does with the names of a timeline, and its limits.
std::string ShowNamesText()
{
    char text[1024];
    std::snprintf(text, sizeof text,
                  "The names the show acts on:\n"
                  "  a name holding \"%s\"     cuts to the next scene (the show has %d scenes,\n"
                  "                              so a timeline has at most %d such cuts)\n"
                  "  \"%s\" (any letter case)  ends the show the moment the music reaches it\n"
                  "  a name holding \"%s\" ends the show on the next frame\n"
                  "  any other name              changes nothing on screen: a mark for the reader\n"
                  "A name is 1 to %zu bytes (a letter outside ASCII takes two to four); a\n"
                  "timeline holds at most %u points. The show's own timeline is\n"
                  "tools/show.timeline in the source tree: copy it to start your own.\n",
                  kSceneCutMark, kSceneCount, kMaxSceneCuts, kFinishName, kEndProductMark, kMaxSyncName,
                  kMaxSyncPoints);
    return text;
}

void PrintUsage(FILE* to)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::fprintf(to, kUsage, ShowNamesText().c_str());
#pragma GCC diagnostic pop
}

int Usage()
{
    PrintUsage(stderr);
    return 2;
}

// Bad usage: its reason and where the usage is, on one line.
int UsageError(const std::string& reason)
{
    std::fprintf(stderr, "vorlix-data: %s; see vorlix-data --help\n", reason.c_str());
    return 2;
}

int Fail(const std::string& error)
{
    std::fprintf(stderr, "vorlix-data: %s\n", error.c_str());
    return 1;
}

void Warn(const std::string& warning)
{
    if (!warning.empty())
        std::fprintf(stderr, "vorlix-data: warning: %s\n", warning.c_str());
}

void Warn(const std::vector<std::string>& warnings)
{
    for (const std::string& w : warnings)
        Warn(w);
}

// Compiles the timeline, then again each time it changes and has stood
// still for one look (an editor may write it in pieces); the output is
// written by temporary file and rename, so a program reading it never
// sees half of it. A timeline that does not compile is reported and the
// last good output stays.
[[noreturn]] void WatchAndCompile(const std::string& timeline, const std::string& out, const MusicInfo& music)
{
    const unsigned kLookMs = 200;
    uint64_t seen = 0, compiled = 0;
    bool first = true;
    for (;;) {
        uint64_t stamp = 0;
        PlatformFileStamp(timeline.c_str(), &stamp);
        if (first || (stamp == seen && stamp != compiled)) {
            first = false;
            compiled = stamp;
            std::string error;
            std::vector<std::string> warnings;
            if (CompileTimelineFile(timeline, out, music.rate, music.frames, &error, &warnings)) {
                Warn(warnings);
                std::printf("%s: compiled for %u Hz\n", Printable(out).c_str(), music.rate);
            } else {
                std::fprintf(stderr, "vorlix-data: %s\n", error.c_str());
            }
            std::fflush(stdout);
        }
        seen = stamp;
        PlatformSleep(kLookMs);
    }
}

// A time in sample frames, with seconds beside it when the rate is known.
std::string OffsetText(uint32_t offset, uint32_t rate)
{
    char text[64];
    if (rate == 0)
        std::snprintf(text, sizeof text, "%u smp", offset);
    else
        std::snprintf(text, sizeof text, "%u smp (%.3f s)", offset, offset / double(rate));
    return text;
}

// rate: the music's, for the seconds beside sample frames in messages (0
// when it is not known).
bool LoadRys(const std::string& path, uint64_t musicFrames, uint32_t rate, std::vector<SyncPoint>* points,
             std::string* error)
{
    std::vector<unsigned char> bytes;
    std::string warning;
    if (!ReadFileBytes(path, &bytes, error) ||
        !DecodeSyncFile(bytes, path, musicFrames, points, error, &warning, rate))
        return false;
    Warn(warning);
    for (const SyncPoint& p : *points) {
        std::string hash = HashInName(p.name);
        if (!hash.empty())
            Warn(Printable(path) + ": at " + OffsetText(p.offset, rate) + ": " + hash);
    }
    return true;
}

// One subcommand's words: its options and, in order, its paths.
struct Words {
    std::vector<std::string> paths;
    bool help = false;
    bool watch = false;
    bool force = false;
    bool hasRate = false;
    std::string rate;
};

// The options a subcommand takes besides --help.
struct Takes {
    bool watch = false;
    bool force = false;
    bool rate = false;
};

// Sorts a subcommand's words. A word that begins with '-' is an option,
// never a path, so a mistyped option cannot become a file or folder; after
// "--" every word is a path, which lets a path begin with a dash.
bool SortWords(const std::vector<std::string>& args, size_t first, const std::string& command, Takes takes,
               Words* words, std::string* error)
{
    bool pathsOnly = false;
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (pathsOnly || word.empty() || word[0] != '-') {
            words->paths.push_back(word);
        } else if (word == "--") {
            pathsOnly = true;
        } else if (word == "--help" || word == "-h") {
            words->help = true;
        } else if (word == "--watch" && takes.watch) {
            words->watch = true;
        } else if (word == "--force" && takes.force) {
            words->force = true;
        } else if (word == "--rate" && takes.rate) {
            if (i + 1 == args.size()) {
                *error = command + ": --rate needs a rate in Hz";
                return false;
            }
            words->hasRate = true;
            words->rate = args[++i];
        } else {
            *error = command + ": unknown option '" + Printable(word) +
                     "' (a path that begins with '-' goes after --)";
            return false;
        }
    }
    return true;
}

// The music (a path) or the rate (--rate HZ) a command is given, if any.
bool ReadMusicOrRate(const Words& words, size_t musicIndex, MusicInfo* info, std::string* error)
{
    *info = MusicInfo();
    info->rate = kTimelineRate;
    bool hasMusic = words.paths.size() > musicIndex;
    if (hasMusic && words.hasRate) {
        *error = "give the music or --rate, not both";
        return false;
    }
    if (hasMusic)
        return ReadMusicInfo(words.paths[musicIndex], info, error);
    if (!words.hasRate)
        return true;
    uint64_t hz = 0;
    if (!ParseWhole(words.rate, 1, UINT32_MAX, &hz)) {
        *error = "bad rate '" + Printable(words.rate) + "' (a whole number of sample frames per second, from 1 to " +
                 std::to_string(UINT32_MAX) + ")";
        return false;
    }
    info->rate = static_cast<uint32_t>(hz);
    return true;
}

int Make(const Words& words)
{
    if (words.paths.empty() || words.paths.size() > 2)
        return UsageError("make takes a folder and at most a timeline");
    std::string error;
    std::vector<std::string> warnings;
    const std::string& dir = words.paths[0];
    std::string timeline = words.paths.size() == 2 ? words.paths[1] : std::string();
    if (!MakeDataSet(dir, timeline, &error, &warnings))
        return Fail(error);
    Warn(warnings);
    std::printf("data written to %s\n", Printable(dir).c_str());
    return 0;
}

int Icon(const Words& words)
{
    if (words.paths.size() != 1)
        return UsageError("icon takes a folder");
    std::string error;
    if (!WriteIconFiles(words.paths[0], &error))
        return Fail(error);
    std::printf("icon written to %s\n", Printable(words.paths[0]).c_str());
    return 0;
}

int Compile(const Words& words)
{
    if (words.paths.size() < 2 || words.paths.size() > 3)
        return UsageError("sync compile takes a timeline, an output file and at most the music");
    std::string error;
    MusicInfo music;
    if (!ReadMusicOrRate(words, 2, &music, &error))
        return Fail(error);
    const std::string& timeline = words.paths[0];
    const std::string& out = words.paths[1];
    if (!MayWriteCompileOutput(out, timeline, words.paths.size() == 3 ? words.paths[2] : std::string(), words.force,
                               &error))
        return Fail(error);
    if (words.watch)
        WatchAndCompile(timeline, out, music);
    std::vector<std::string> warnings;
    if (!CompileTimelineFile(timeline, out, music.rate, music.frames, &error, &warnings))
        return Fail(error);
    Warn(warnings);
    std::printf("%s: compiled for %u Hz\n", Printable(out).c_str(), music.rate);
    return 0;
}

int Dump(const Words& words)
{
    if (words.paths.empty() || words.paths.size() > 2)
        return UsageError("sync dump takes a .rys file and at most the music");
    std::string error;
    MusicInfo music;
    if (!ReadMusicOrRate(words, 1, &music, &error))
        return Fail(error);
    std::vector<SyncPoint> points;
    if (!LoadRys(words.paths[0], 0, music.rate, &points, &error))
        return Fail(error);
    std::fputs(DumpTimeline(points, music.rate).c_str(), stdout);
    return 0;
}

// What the show does at a timeline's points, in one line.
std::string ShowPlan(const std::vector<SyncPoint>& points, uint32_t rate)
{
    const SyncPoint* end = ShowEndPoint(points.data(), uint32_t(points.size()));
    int cuts = 0, marks = 0, after = 0;
    for (const SyncPoint& p : points) {
        if (end && &p > end)
            ++after;
        else if (IsSceneCut(p.name))
            ++cuts;
        else if (&p != end)
            ++marks;
    }
    std::string plan = std::to_string(cuts) + " \"" + kSceneCutMark + "\" cut" + (cuts == 1 ? "" : "s") +
                       " (the show has " + std::to_string(kSceneCount) + " scenes, the first from the start); ";
    if (end)
        plan += "\"" + Printable(end->name) + "\" at " + OffsetText(end->offset, rate) + " ends the show";
    else
        plan += "no point ends the show (\"" + std::string(kFinishName) + "\" or a name holding \"" +
                kEndProductMark + "\"): live play goes on after the music until Escape";
    plan += "; " + std::to_string(marks) + " other point" + (marks == 1 ? "" : "s") +
            ", marks that change nothing on screen";
    if (after > 0)
        plan += "; " + std::to_string(after) + " point" + (after == 1 ? "" : "s") + " after the end, never reached";
    return plan;
}

int Check(const Words& words)
{
    if (words.paths.empty() || words.paths.size() > 2)
        return UsageError("sync check takes a .rys file and at most the music");
    std::string error;
    MusicInfo music;
    const std::string rys = Printable(words.paths[0]);
    if (words.paths.size() == 2) {
        if (!ReadMusicInfo(words.paths[1], &music, &error))
            return Fail(error);
        std::printf("%s: %u Hz, %.3f s (%llu sample frames)\n", Printable(words.paths[1]).c_str(), music.rate,
                    music.frames / double(music.rate), static_cast<unsigned long long>(music.frames));
    }
    std::vector<SyncPoint> points;
    if (!LoadRys(words.paths[0], music.frames, music.rate, &points, &error))
        return Fail(error);
    if (words.paths.size() == 2 && !points.empty())
        std::printf("%s: last point \"%s\" at %.3f s (%u sample frames at %u Hz)\n", rys.c_str(),
                    Printable(points.back().name).c_str(), points.back().offset / double(music.rate),
                    points.back().offset, music.rate);
    std::printf("%s: %zu sync points, fine\n", rys.c_str(), points.size());
    std::printf("%s: %s\n", rys.c_str(), ShowPlan(points, music.rate).c_str());
    std::printf("%s: what each name does: vorlix-data --help; the show's own timeline: tools/show.timeline\n",
                rys.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage();
    if (args[0] == "--version") {
        std::printf("vorlix-data %s\n", VORLIX_VERSION);
        return 0;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        PrintUsage(stdout);
        return 0;
    }
    std::string command;
    size_t first = 0;
    Takes takes;
    if (args[0] == "make" || args[0] == "icon") {
        command = args[0];
        first = 1;
    } else if (args[0] == "sync" && args.size() >= 2 &&
               (args[1] == "compile" || args[1] == "dump" || args[1] == "check")) {
        command = "sync " + args[1];
        first = 2;
        takes.watch = args[1] == "compile";
        takes.force = takes.watch;
        takes.rate = args[1] != "check";
    } else if (args[0] == "sync" && args.size() >= 2 && (args[1] == "--help" || args[1] == "-h")) {
        PrintUsage(stdout);
        return 0;
    } else {
        return Usage();
    }
    Words words;
    std::string error;
    if (!SortWords(args, first, command, takes, &words, &error))
        return UsageError(error);
    if (words.help) {
        PrintUsage(stdout);
        return 0;
    }
    if (command == "make")
        return Make(words);
    if (command == "icon")
        return Icon(words);
    if (command == "sync compile")
        return Compile(words);
    if (command == "sync dump")
        return Dump(words);
    return Check(words);
}
