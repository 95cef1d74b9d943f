#include "platform/platform.h"

#include <windows.h>

#include <cstring>
#include <string>

bool PlatformFindNoCase(const char* dir, const char* name, char* out, size_t size)
{
    if (size == 0)
        return false;
    out[0] = '\0';
    // The system's own lookup ignores letter case and gives the entry's real
    // name; wildcards in a name from a file would match other entries.
    if (!name[0] || strpbrk(name, "*?\\/"))
        return false;
    std::string pattern = dir[0] ? std::string(dir) + "\\" + name : std::string("\\") + name;
    WIN32_FIND_DATAA found;
    HANDLE handle = FindFirstFileA(pattern.c_str(), &found);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FindClose(handle);
    if (strlen(found.cFileName) >= size)
        return false;
    strcpy(out, found.cFileName);
    return true;
}
