#pragma once

// Asking a long run to stop early: SIGINT (Ctrl-C), SIGTERM, SIGHUP and
// SIGPIPE (standard output closed by its reader). The handler only notes
// the signal; the run looks between frames and cleans up itself.

// Installs the handlers. A signal the program was started with ignored
// (nohup, a background job of a script) stays ignored.
void CatchStopSignals();

// The signal that asked to stop, or 0.
int StopSignal();

// Asks to stop as if signalNumber had come (a write to standard output
// that failed with EPIPE while SIGPIPE is ignored). The first request wins.
void RequestStop(int signalNumber);

// "SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE", or "a signal".
const char* StopSignalName(int signalNumber);
