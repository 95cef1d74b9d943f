#pragma once

#include <cstddef>

// Path and clock arithmetic of RyModel3DS, kept apart so it can be tested
// without a window or a GL context.

// The absolute folder of a model file, without a trailing '/'. Returns false
// (and "." in out) when the absolute path does not fit into size bytes.
bool ModelDirectory(const char* path, char* out, size_t size);

// Joins a material map name to the model folder. 3DS files store Windows
// names: backslashes become '/', and each part of the name that does not
// exist as written is looked up without regard to letter case. Parts that
// match nothing are kept as written. The result is cut to fit size bytes.
void ResolveMapPath(const char* directory, const char* mapName, char* out, size_t size);

// One step of the animation clock: advances frame by framesPerSecond x dt
// and wraps to startFrame once the truncated frame is past endFrame.
float StepModelClock(float frame, float dt, float framesPerSecond, int startFrame, int endFrame);
