#pragma once

#include "shell/options.h"

// Plays the show in a window (fullscreen unless asked otherwise) with its
// music on the sound device, from the beginning or a later start. Returns
// the exit code: 1 when no window could be opened, 0 otherwise.
int RunLive(const Options& options);
