/*
 * Scans one folder for a name regardless of letter case and gives back the entry's own spelling.
 */
#include "platform/platform.h"

#include <cstring>
#include <dirent.h>
#include <strings.h>

bool PlatformFindNoCase(const char* dir, const char* name, char* out, size_t size)
{
    if (size == 0)
        return false;
    out[0] = '\0';
    DIR* handle = opendir(dir[0] ? dir : "/");
    if (!handle)
        return false;
    bool found = false;
    while (dirent* entry = readdir(handle)) {
        // An entry too long for out is skipped, so the copy below has room for its terminator.
        if (strcasecmp(entry->d_name, name) != 0 || strlen(entry->d_name) >= size)
            continue;
        strcpy(out, entry->d_name);
        found = true;
        if (strcmp(entry->d_name, name) == 0)
            break;
    }
    closedir(handle);
    return found;
}
