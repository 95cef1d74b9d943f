#pragma once

#include <string>

#include "core/log.h"
#include "timeline/show_rules.h"

// Start-up steps shared by live play and the export, run with the GL
// context current.

enum class ExtensionReport {
    MessageBox, // the "ERROR!" box of live play
    Stderr,     // a line on the standard error stream (export)
};

// glewInit and the check of the two extensions the show cannot work
// without. False when glewInit fails (its failure, fatal, in failure) or an
// extension is missing (already reported; failure stays empty).
bool StartGl(ExtensionReport report, LoadFailure* failure);

// The global GL state every frame starts from.
void SetGlobalGlState();

// Length of an Ogg Vorbis file in seconds (0 when it holds only its
// headers) and, when rate is given, its sample rate; false when it cannot
// be read.
bool MusicLength(const char* path, double* seconds, int* rate = nullptr);
