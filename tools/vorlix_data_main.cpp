// vorlix-data: makes the show's data folder and handles sync timelines.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/data_set.h"
#include "tools/sync_timeline.h"

namespace {

const char kUsage[] =
    "usage: vorlix-data COMMAND ...\n"
    "\n"
    "  make DIR [TIMELINE]              write the whole data folder into DIR:\n"
    "                                   syncpoints.rys, melva.ogg, the images and\n"
    "                                   sceneNN/scene_NN.3ds with their maps\n"
    "  sync compile TIMELINE OUT.rys [MUSIC.ogg | --rate HZ]\n"
    "                                   compile a text timeline for the music's\n"
    "                                   rate (44100 Hz when neither is given)\n"
    "  sync compile --watch TIMELINE OUT.rys [MUSIC.ogg | --rate HZ]\n"
    "                                   compile, then again whenever TIMELINE\n"
    "                                   changes, until interrupted\n"
    "  sync dump FILE.rys [MUSIC.ogg | --rate HZ]\n"
    "                                   print a .rys as timeline text\n"
    "  sync check FILE.rys [MUSIC.ogg]  check a .rys (and that it fits the music)\n"
    "  --help                           this text\n"
    "\n"
    "Timeline lines are \"TIME NAME\"; TIME takes a unit: s, ms or smp (sample\n"
    "frames of the music's stream, taken as they are). Lines starting with #\n"
    "are comments. A .rys holds sample frames at the music's own rate, so\n"
    "compile it for the music it is played with.\n"
    "Exit status: 0 on success, 1 when the input is refused, 2 on bad usage.\n";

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
            if (CompileTimelineFile(timeline, out, music.rate, music.frames, &error))
                std::printf("%s: compiled for %u Hz\n", out.c_str(), music.rate);
            else
                std::fprintf(stderr, "vorlix-data: %s\n", error.c_str());
            std::fflush(stdout);
        }
        seen = stamp;
        PlatformSleep(kLookMs);
    }
}

int Usage()
{
    std::fputs(kUsage, stderr);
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

bool LoadRys(const std::string& path, uint64_t musicFrames, std::vector<SyncPoint>* points, std::string* error)
{
    std::vector<unsigned char> bytes;
    std::string warning;
    if (!ReadFileBytes(path, &bytes, error) || !DecodeSyncFile(bytes, path, musicFrames, points, error, &warning))
        return false;
    Warn(warning);
    return true;
}

enum class RateArg { None, Music, Rate, Bad };

// The optional "MUSIC.ogg" or "--rate HZ" after a command's files, from
// args[first] on. Fills info (frames stay 0 for a bare rate).
RateArg ReadRateArg(const std::vector<std::string>& args, size_t first, MusicInfo* info, std::string* error)
{
    *info = MusicInfo();
    info->rate = kTimelineRate;
    if (args.size() == first)
        return RateArg::None;
    if (args[first] == "--rate") {
        if (args.size() != first + 2)
            return RateArg::Bad;
        const std::string& text = args[first + 1];
        char* end = nullptr;
        unsigned long hz = std::strtoul(text.c_str(), &end, 10);
        if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end != '\0' || hz == 0 ||
            hz > 4294967295ul) {
            *error = "bad rate '" + text + "' (a whole number of sample frames per second)";
            return RateArg::Bad;
        }
        info->rate = static_cast<uint32_t>(hz);
        return RateArg::Rate;
    }
    if (args.size() != first + 1 || args[first].rfind("--", 0) == 0)
        return RateArg::Bad;
    return ReadMusicInfo(args[first], info, error) ? RateArg::Music : RateArg::Bad;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    if (args.empty())
        return Usage();
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args[0] == "make" && (args.size() == 2 || args.size() == 3)) {
        std::string timeline = args.size() == 3 ? args[2] : DefaultTimelinePath();
        if (!MakeDataSet(args[1], timeline, &error))
            return Fail(error);
        std::printf("data written to %s\n", args[1].c_str());
        return 0;
    }
    if (args[0] != "sync" || args.size() < 2)
        return Usage();
    const std::string& cmd = args[1];
    if (cmd == "compile" && args.size() >= 5 && args[2] == "--watch") {
        std::vector<std::string> once(args);
        once.erase(once.begin() + 2);
        MusicInfo music;
        RateArg given = ReadRateArg(once, 4, &music, &error);
        if (given == RateArg::Bad)
            return error.empty() ? Usage() : Fail(error);
        WatchAndCompile(once[2], once[3], music);
        return 0;
    }
    if ((cmd == "compile" && args.size() >= 4) || (cmd == "dump" && args.size() >= 3)) {
        MusicInfo music;
        RateArg given = ReadRateArg(args, cmd == "compile" ? 4 : 3, &music, &error);
        if (given == RateArg::Bad)
            return error.empty() ? Usage() : Fail(error);
        if (cmd == "dump") {
            std::vector<SyncPoint> points;
            if (!LoadRys(args[2], 0, &points, &error))
                return Fail(error);
            std::fputs(DumpTimeline(points, music.rate).c_str(), stdout);
            return 0;
        }
        if (!CompileTimelineFile(args[2], args[3], music.rate, music.frames, &error))
            return Fail(error);
        std::printf("%s: compiled for %u Hz\n", args[3].c_str(), music.rate);
        return 0;
    }
    if (cmd == "check" && (args.size() == 3 || args.size() == 4)) {
        MusicInfo music;
        if (args.size() == 4) {
            if (!ReadMusicInfo(args[3], &music, &error))
                return Fail(error);
            std::printf("%s: %u Hz, %.3f s (%llu sample frames)\n", args[3].c_str(), music.rate,
                        music.frames / double(music.rate), static_cast<unsigned long long>(music.frames));
        }
        std::vector<SyncPoint> points;
        if (!LoadRys(args[2], music.frames, &points, &error))
            return Fail(error);
        if (args.size() == 4 && !points.empty())
            std::printf("%s: last point \"%s\" at %.3f s (%u sample frames at %u Hz)\n", args[2].c_str(),
                        points.back().name, points.back().offset / double(music.rate), points.back().offset,
                        music.rate);
        std::printf("%s: %zu sync points, fine\n", args[2].c_str(), points.size());
        return 0;
    }
    return Usage();
}
