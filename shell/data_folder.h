#pragma once

#include <string>
#include <vector>

// Where the show's data is read from. A folder counts when it holds the
// sync file (by name: what is wrong with it the loader says): ./data in the working directory first, then the data
// installed with the program, found from the program's own folder so that
// an install under any prefix (or an unpacked package) finds it. --data
// names one instead.

// The folders looked in, in order, for a program whose file lies in
// programFolder (empty when the system does not say: ./data alone).
std::vector<std::string> DataFolderCandidates(const std::string& programFolder);

enum class DataFolderResult {
    Found,      // folder holds the one to read from
    NotAFolder, // --data names no folder: message says so (bad usage)
    NoneFound,  // no candidate holds the data: message names each one tried
};

// The data folder: given (--data, as typed less trailing separators) when
// not empty, else the first candidate that holds the sync file.
DataFolderResult FindDataFolder(const std::string& given, const std::string& programFolder, std::string* folder,
                                std::string* message);

// The running program's folder, empty when unknown.
std::string ProgramFolder();
