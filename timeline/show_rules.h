#pragma once

// The show's own vocabulary, written once: the names its timeline gives
// meaning to and how they are matched, its scene count, and where its data
// lives. The program, the data tool and the tests all read them from here.

#include <cstring>
#include <string>

constexpr int kSceneCount = 8;
// The first scene plays from the start, so a timeline has one cut fewer.
constexpr int kMaxSceneCuts = kSceneCount - 1;

// Every file the show reads lies in one data folder, chosen at start-up;
// the export never writes into it. This one, relative to the working
// directory, is looked in first.
constexpr const char kDataFolder[] = "./data";
constexpr const char kSyncFileName[] = "syncpoints.rys";
constexpr const char kMusicFileName[] = "melva.ogg";

// The path of a file of the data folder: folder, a slash, then name (which
// may hold a subfolder). An empty folder is kDataFolder: a scene handed no
// folder reads from the working directory's.
std::string DataFile(const std::string& folder, const char* name);

// A sync point whose name holds "<scene" moves the show to its next scene.
constexpr const char kSceneCutMark[] = "<scene";
inline bool IsSceneCut(const char* name)
{
    return std::strstr(name, kSceneCutMark) != nullptr;
}

// "finish" (in any letter case) ends the show the moment it fires.
constexpr const char kFinishName[] = "finish";
bool IsFinish(const char* name);

// A point that ends the show when the controller handles it: "finish", or
// any name holding "endproduct".
constexpr const char kEndProductMark[] = "endproduct";
bool EndsShow(const char* name);
