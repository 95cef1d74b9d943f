#pragma once

#include <cstddef>

// Asking a long run to stop early: SIGINT (Ctrl-C), SIGTERM, SIGHUP and
// SIGPIPE (standard output closed by its reader). The handler only notes
// the signal; the run looks between frames and cleans up itself.

// Installs the handlers. A signal the program was started with ignored
// (nohup, a background job of a script) stays ignored.
void CatchStopSignals();

// Until StopBetweenFrames: SIGINT, SIGTERM or SIGHUP ends the process from
// its handler, with the stop line (the video not begun) on the standard
// error stream and exit code 128 + its number. Nothing of the run needs
// cleaning up before its first file exists, and a load that never returns
// (an image that is a FIFO nobody writes) would never look at the flag.
// target: the file the run is to write.
void StopAtOnceUntilBegun(const char* target);

// From here on a stop signal is only noted. Call it before the run creates
// its first file.
void StopBetweenFrames();

// The signal that asked to stop, or 0.
int StopSignal();

// Asks to stop as if signalNumber had come (a write to standard output
// that failed with EPIPE while SIGPIPE is ignored). The first request wins.
void RequestStop(int signalNumber);

// "SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE", or "a signal".
const char* StopSignalName(int signalNumber);

// The one line that says the run was stopped: whether its video had been
// begun (and is now removed), and whether a file at target is left as it
// was or none was written. Safe inside a signal handler; returns the
// line's length (always terminated, cut to fit).
size_t StopLine(char* out, size_t size, int signalNumber, bool begun, const char* target, bool kept);
