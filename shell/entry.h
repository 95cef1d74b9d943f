#pragma once

// The whole program: start-up, the frame loop and the end. Returns the exit
// code: 0 when the show ran, 1 when it could not (no window, a fatal error,
// which exits on its own), 2 for a bad command line.
int RunShow(int argc, char** argv);
