#pragma once

#include <string>

#include "timeline/show_rules.h"

// Start-up steps shared by live play and the export, run with the GL
// context current.

enum class ExtensionReport {
    MessageBox, // the "ERROR!" box of live play
    Stderr,     // a line on the standard error stream (export)
};

// glewInit (fatal on failure) and the check of the two extensions the show
// cannot work without. False when one is missing (already reported).
bool StartGl(ExtensionReport report);

// DevIL, ILU and ILUT ready to make GL textures.
void StartImages();

// The global GL state every frame starts from.
void SetGlobalGlState();

// Length of an Ogg Vorbis file in seconds (0 when it holds only its
// headers); false when it cannot be read.
bool MusicLength(const char* path, double* seconds);
