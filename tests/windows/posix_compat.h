// The few POSIX calls that the shared GL-free tests make, for MinGW.
// Force-included into the Windows test build only.
#pragma once

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <stdlib.h>
#include <unistd.h>

inline int setenv(const char* name, const char* value, int)
{
    return _putenv_s(name, value);
}

inline int unsetenv(const char* name)
{
    return _putenv_s(name, ""); // an empty value removes the variable
}

#define mkdir(path, mode) _mkdir(path)
#endif
