// vorlix-data: makes the show's data folder and handles sync timelines.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/data_set.h"
#include "tools/sync_timeline.h"

namespace {

const char kUsage[] =
    "usage: vorlix-data COMMAND ...\n"
    "\n"
    "  make DIR [TIMELINE]              write the whole data folder into DIR:\n"
    "                                   syncpoints.rys, melva.ogg, the images and\n"
    "                                   sceneNN/scene_NN.3ds with their maps\n"
    "  sync compile TIMELINE OUT.rys    compile a text timeline\n"
    "  sync dump FILE.rys               print a .rys as timeline text\n"
    "  sync check FILE.rys [MUSIC.ogg]  check a .rys (and that it fits the music)\n"
    "  --help                           this text\n"
    "\n"
    "Timeline lines are \"TIME NAME\"; TIME takes a unit: s, ms or smp (sample\n"
    "frames at 44100 Hz). Lines starting with # are comments.\n"
    "Exit status: 0 on success, 1 when the input is refused, 2 on bad usage.\n";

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

bool LoadRys(const std::string& path, uint64_t musicFrames, std::vector<SyncPoint>* points, std::string* error)
{
    std::vector<unsigned char> bytes;
    return ReadFileBytes(path, &bytes, error) && DecodeSyncFile(bytes, path, musicFrames, points, error);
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
    if (cmd == "compile" && args.size() == 4) {
        if (!CompileTimelineFile(args[2], args[3], &error))
            return Fail(error);
        return 0;
    }
    if (cmd == "dump" && args.size() == 3) {
        std::vector<SyncPoint> points;
        if (!LoadRys(args[2], 0, &points, &error))
            return Fail(error);
        std::fputs(DumpTimeline(points).c_str(), stdout);
        return 0;
    }
    if (cmd == "check" && (args.size() == 3 || args.size() == 4)) {
        uint64_t frames = 0;
        if (args.size() == 4 && (frames = OggFrameCount(args[3], &error)) == 0)
            return Fail(error);
        std::vector<SyncPoint> points;
        if (!LoadRys(args[2], frames, &points, &error))
            return Fail(error);
        std::printf("%s: %zu sync points, fine\n", args[2].c_str(), points.size());
        return 0;
    }
    return Usage();
}
