#pragma once

#include "shell/options.h"

// Renders the show (or a range of it) frame by frame through the fixed
// clock into an MP4 file. Returns the process exit code: 0 when the file is
// complete, 1 with a message on the standard error stream otherwise.
int RunExport(const Options& options, double musicSeconds);

// Whether this build has the video export (the Windows one has not): the
// option is then refused before anything is looked for or opened.
bool ExportBuilt();
