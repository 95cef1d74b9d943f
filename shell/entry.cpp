#include "shell/entry.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/printable.h"
#include "core/log.h"
#include "scenes/scene_common.h"
#include "platform/platform.h"
#include "shell/capture.h"
#include "shell/data_folder.h"
#include "shell/export.h"
#include "shell/globals.h"
#include "shell/live.h"
#include "shell/options.h"
#include "shell/startup.h"
#include "timeline/show_rules.h"
#include "timeline/sync_file.h"

namespace {

// A start at or after the point that ends the show would load everything
// to show nothing. A timeline that cannot be read is left to the loader.
bool CheckAgainstTimeline(const Options& options, const std::string& syncFile, int musicRate, std::string* error)
{
    if (!options.hasFrom || musicRate <= 0)
        return true;
    std::vector<SyncPoint> points(kMaxSyncPoints);
    uint32_t count = 0;
    if (ReadSyncFile(syncFile.c_str(), points.data(), &count) != SyncFileStatus::Ok)
        return true;
    const SyncPoint* end = ShowEndPoint(points.data(), count);
    if (!end)
        return true;
    return CheckAgainstShowEnd(options, double(end->offset) / musicRate, IsFinish(end->name) ? "finish" : "endproduct",
                               error);
}

// Hands the show the data folder it reads from; false, with the exit code,
// when there is none.
bool UseDataFolder(const Options& options, int* exitCode)
{
    std::string folder, error;
    switch (FindDataFolder(options.dataFolder, ProgramFolder(), &folder, &error)) {
    case DataFolderResult::NotAFolder:
        fprintf(stderr, "vorlix: %s\n", error.c_str());
        *exitCode = 2;
        return false;
    case DataFolderResult::NoneFound:
        // A fresh log says it too, where a run started from a desktop
        // looks for its reason.
        PlatformDeleteFile(kLogFileName);
        LogAndSay("%s\n", error.c_str());
        *exitCode = 1;
        return false;
    case DataFolderResult::Found:
        break;
    }
    demo.SetDataFolder(folder);
    return true;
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

    int exitCode = 0;
    if (!options.exportPath.empty() && !ExportBuilt())
        return RunExport(options, 0.0); // says it is not in this build
    if (!options.joinPath.empty() && !ExportBuilt())
        return RunJoin(options);
    if (!UseDataFolder(options, &exitCode))
        return exitCode;
    // A join reads only the music of the data folder, and writes as an
    // export does.
    if (!options.joinPath.empty()) {
        if (!CheckExportTarget(options.joinPath, demo.DataFolder().c_str(), kLogFileName, kCaptureFolder, &error)) {
            fprintf(stderr, "vorlix: %s\n", error.c_str());
            return 2;
        }
        return RunJoin(options);
    }
    const std::string& dataFolder = demo.DataFolder();
    const std::string musicPath = DataFile(dataFolder, kMusicFileName);

    if (!options.exportPath.empty() &&
        !CheckExportTarget(options.exportPath, dataFolder.c_str(), kLogFileName, kCaptureFolder, &error)) {
        fprintf(stderr, "vorlix: %s\n", error.c_str());
        return 2;
    }

    // Times are checked against the music before anything is opened. An
    // unreadable music file is left to the loader, which says so.
    double musicSeconds = 0.0;
    int musicRate = 0;
    bool knownLength = MusicLength(musicPath.c_str(), &musicSeconds, &musicRate);
    if (!options.exportPath.empty() && knownLength && musicSeconds <= 0.0) {
        fprintf(stderr, "vorlix: nothing to export: %s holds no sound, only its headers\n",
                Printable(musicPath).c_str());
        return 1;
    }
    if (knownLength && !CheckAgainstMusic(options, musicSeconds, &error)) {
        fprintf(stderr, "vorlix: %s\n", error.c_str());
        return 2;
    }
    if (knownLength && !CheckAgainstTimeline(options, DataFile(dataFolder, kSyncFileName), musicRate, &error)) {
        fprintf(stderr, "vorlix: %s\n", error.c_str());
        return 2;
    }
    // The layered scenes follow the level of the show's music.
    SetSceneMusic(&musicStream);
    glowPass.SetPath(options.glowPath);
    layerDrawer.SetPath(options.layerPath);
    demo.SetModelPath(options.modelPath);
    if (!options.exportPath.empty())
        return RunExport(options, knownLength ? musicSeconds : 0.0);
    return RunLive(options);
}
