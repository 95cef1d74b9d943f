#include "assets/model_paths.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/platform.h"

bool ModelDirectory(const char* path, char* out, size_t size)
{
    char full[4096];
    if (!PlatformFullPath(path, full, sizeof full)) {
        PlatformFormat(out, size, "%s", ".");
        return false;
    }
    char* slash = strrchr(full, kPlatformPathSeparator);
    if (slash)
        *slash = '\0';
    if (static_cast<size_t>(PlatformFormat(out, size, "%s", full)) != strlen(full)) {
        PlatformFormat(out, size, "%s", ".");
        return false;
    }
    return true;
}

void ResolveMapPath(const char* directory, const char* mapName, char* out, size_t size)
{
    std::string name(mapName);
    for (char& c : name) {
        if (c == '\\')
            c = '/';
    }
    std::string path(directory);
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        if (!part.empty()) {
            char real[1024];
            if (part != "." && part != ".." && PlatformFindNoCase(path.c_str(), part.c_str(), real, sizeof real))
                part = real;
            path += kPlatformPathSeparator;
            path += part;
        }
        start = end + 1;
    }
    PlatformFormat(out, size, "%s", path.c_str());
}

float StepModelClock(float frame, float dt, float framesPerSecond, int startFrame, int endFrame)
{
    frame = frame + framesPerSecond * dt;
    // Compared in floating point so that no frame, however large, overflows
    // an integer conversion; truncation is toward zero as an int cast would be.
    if (std::trunc(frame) > static_cast<float>(endFrame))
        frame = static_cast<float>(startFrame);
    return frame;
}
