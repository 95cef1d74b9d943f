// The test helpers for the Windows build, run under Wine. Only the helpers
// that need no child process, shell or GL context do real work: the tests
// built for Windows are the engine's GL-free ones.
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

std::string MakeTempDir(const std::string& stem)
{
    static int serial = 0;
    char cwd[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof cwd, cwd);
    if (length == 0 || length >= sizeof cwd)
        return "";
    // Wine hands out the same process ids run after run: the serial moves
    // on past folders that an earlier run left.
    for (int tries = 0; tries < 10000; ++tries) {
        std::string dir = std::string(cwd) + "\\" + stem + "." + std::to_string(GetCurrentProcessId()) + "." +
                          std::to_string(serial++);
        if (CreateDirectoryA(dir.c_str(), nullptr))
            return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return "";
}

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// There is no fork here; the tests that end a child process are left out of
// the Windows build, and these say so if one is called all the same.
ChildResult RunInChild(const std::string&, void (*)(void*), void*, double)
{
    ADD_FAILURE() << "RunInChild is not available in the Windows build";
    return ChildResult();
}

ChildResult RunCommand(const std::string&, const std::string&, double, std::string*)
{
    ADD_FAILURE() << "RunCommand is not available in the Windows build";
    return ChildResult();
}

static std::string EnvOr(const char* name, const char* fallback)
{
    const char* value = getenv(name);
    return value && *value ? value : fallback;
}

std::string DemoBinary() { return EnvOr("VORLIX_BIN", VORLIX_BINARY_DIR "/vorlix.exe"); }
std::string SourceDir() { return EnvOr("VORLIX_SOURCE_DIR", VORLIX_SOURCE_DIR); }
std::string BinaryDir() { return EnvOr("VORLIX_BINARY_DIR", VORLIX_BINARY_DIR); }

std::string ShellQuote(const std::string& text)
{
    return "\"" + text + "\"";
}

// The data tool is not built for Windows: run.sh makes the show with the
// Linux one and names its folder here.
const std::string& SharedShowData()
{
    static const std::string folder = EnvOr("VORLIX_SHOW_DATA", "");
    return folder;
}

std::string RunDirWithShowData(const std::string&)
{
    return "";
}

