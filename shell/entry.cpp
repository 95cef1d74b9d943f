#include "shell/entry.h"

#include <cstdio>
#include <string>

#include "scenes/scene_common.h"
#include "shell/export.h"
#include "shell/globals.h"
#include "shell/live.h"
#include "shell/options.h"
#include "shell/startup.h"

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

    if (!options.exportPath.empty() && !CheckExportTarget(options.exportPath, kDataFolder, &error)) {
        fprintf(stderr, "vorlix: %s\n", error.c_str());
        return 2;
    }

    // Times are checked against the music before anything is opened. An
    // unreadable music file is left to the loader, which says so.
    double musicSeconds = 0.0;
    bool knownLength = MusicLength(kMusicPath, &musicSeconds);
    if (!options.exportPath.empty() && knownLength && musicSeconds <= 0.0) {
        fprintf(stderr, "vorlix: nothing to export: %s holds no sound, only its headers\n", kMusicPath);
        return 1;
    }
    if (knownLength && !CheckAgainstMusic(options, musicSeconds, &error)) {
        fprintf(stderr, "vorlix: %s\n", error.c_str());
        return 2;
    }
    // The layered scenes follow the level of the show's music.
    SetSceneMusic(&musicStream);
    glowPass.SetPath(options.glowPath);
    SetLayerPath(options.layerPath);
    SetModelPath(options.modelPath);
    if (!options.exportPath.empty())
        return RunExport(options, knownLength ? musicSeconds : 0.0);
    return RunLive(options);
}
