#pragma once

#include <string>

#include "shell/options.h"

class VideoWriter;

// Renders the show (or a range of it) frame by frame through the fixed
// clock into an MP4 file. Returns the process exit code: 0 when the file is
// complete, 1 with a message on the standard error stream otherwise.
int RunExport(const Options& options, double musicSeconds);

// Whether this build has the video export (the Windows one has not): the
// option is then refused before anything is looked for or opened.
bool ExportBuilt();

// Joins the parts of a split export (--part) into options.joinPath: checks
// that they tile one run's frames, copies their video in order and encodes
// the music of their range once. 0 when the video is complete; 1 with the
// refusal or failure on the standard error stream, nothing written and a
// file already there kept.
int RunJoin(const Options& options);

// Asked to stop before the end: the unfinished video goes, a file already
// at the target stays as it was; the exit code is the shell's for a death
// by that signal.
int Stopped(VideoWriter* writer, const std::string& target);

// The export's and the join's refusals: one line on the standard error
// stream; returns the exit code 1.
int Fail(const std::string& message);
