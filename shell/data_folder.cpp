/*
 * Settles which folder the show reads its data from. A folder named by the user only has to be a
 * directory; its contents are not checked, and a failure there does not fall back to the
 * candidates. Without one, the candidates are tried in order and the first that holds the sync
 * file wins. The caller's folder is written only on success, its message only on failure.
 */
#include "shell/data_folder.h"

#include <cstdio>

#include "common/printable.h"
#include "platform/platform.h"
#include "timeline/show_rules.h"

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == kPlatformPathSeparator;
}

// The sync file's name is there, whatever it names: a folder that has it
// is meant as the data, and the loader says what is wrong with it.
bool HoldsTheData(const std::string& folder)
{
    PlatformFileKind kind = PlatformFileKind::Missing;
    FILE* file = PlatformOpenRegularFile(DataFile(folder, kSyncFileName).c_str(), &kind);
    if (file)
        std::fclose(file);
    return file != nullptr || kind != PlatformFileKind::Missing;
}

} // namespace

std::vector<std::string> DataFolderCandidates(const std::string& programFolder)
{
    std::vector<std::string> folders{kDataFolder};
    if (programFolder.empty())
        return folders;
    // The install's layout, as a path from the program's folder.
    std::string installed = programFolder + kPlatformPathSeparator + VORLIX_DATA_FROM_PROGRAM;
    char full[4096];
    // A path that cannot be resolved is still tried in its joined form.
    folders.push_back(PlatformFullPath(installed.c_str(), full, sizeof full) ? std::string(full) : installed);
    return folders;
}

DataFolderResult FindDataFolder(const std::string& given, const std::string& programFolder, std::string* folder,
                                std::string* message)
{
    if (!given.empty()) {
        std::string dir = given;
        // Stops at one character, so "/" survives, and spares a three-character drive root: "C:/"
        // stays whole, while "data//" becomes "data".
        while (dir.size() > 1 && IsSeparator(dir.back()) && !(dir.size() == 3 && dir[1] == ':'))
            dir.pop_back();
        // The open serves only to learn the kind, so a file it returns is closed at once.
        PlatformFileKind kind = PlatformFileKind::Missing;
        if (FILE* file = PlatformOpenRegularFile(dir.c_str(), &kind))
            std::fclose(file);
        if (kind != PlatformFileKind::Directory) {
            *message = "--data: '" + Printable(given) + "' is not a folder";
            return DataFolderResult::NotAFolder;
        }
        *folder = dir;
        return DataFolderResult::Found;
    }
    std::vector<std::string> tried = DataFolderCandidates(programFolder);
    for (const std::string& candidate : tried)
        if (HoldsTheData(candidate)) {
            *folder = candidate;
            return DataFolderResult::Found;
        }
    std::string list;
    // One name stands alone, two read "a and b", three "a, b and c".
    for (size_t i = 0; i < tried.size(); ++i)
        list += (i == 0 ? "" : i + 1 == tried.size() ? " and " : ", ") + tried[i];
    *message = std::string("no data folder found: no ") + kSyncFileName + " in " + list +
               " (name the data folder with --data DIR)";
    return DataFolderResult::NoneFound;
}

std::string ProgramFolder()
{
    char folder[4096];
    // On failure the empty string leaves DataFolderCandidates with kDataFolder alone.
    return PlatformProgramFolder(folder, sizeof folder) ? std::string(folder) : std::string();
}
