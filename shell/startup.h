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

// Sample rate of an Ogg Vorbis file; 0 when it cannot be read.
int MusicSampleRate(const char* path);

// Logs where the timeline stands when the show starts later than its
// beginning: the scene, the sync points handled in it and its start time.
void LogStartState(double at);

// The glow pass builds its composite on its first call and shows only
// black then; a late start makes that call while catching up, so its first
// frame looks like any other.
void PrimeComposite();

