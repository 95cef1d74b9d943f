#pragma once

#include <functional>
#include <string>
#include <vector>

// Helpers shared by the test areas.

// A fresh empty directory under the working directory, which is the test
// program's own temporary folder (see test_main.cpp).
std::string MakeTempDir(const std::string& stem);

// Whole file as bytes / text; empty when missing.
std::vector<unsigned char> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);
bool FileExists(const std::string& path);

// The text's lines without their line ends (LF, or CR LF as a Windows
// program writes them); a last line without one counts.
std::vector<std::string> Lines(const std::string& text);
// Those of its lines that begin with prefix, in order.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix);

// Result of a child process.
struct ChildResult {
    bool exited = false; // ended through exit, not a signal
    int exitCode = -1;
    int signal = 0;
    bool timedOut = false;
};

// "exit N", "ended by signal N" or "still running after the limit: killed",
// for a failure message.
std::string Outcome(const ChildResult& result);

// Whole-program tests wait for what they need (a log line, a title, a
// file), never for a fixed time, with limits generous enough for a machine
// kept busy by other work. These are those limits, in seconds: for a
// program to load the show and start playing or exporting, and for each
// later step of a run.
const double kStartLimitSeconds = 600.0;
const double kStepLimitSeconds = 300.0;

// Polls done() every tenth of a second until it holds or limitSeconds have
// passed; returns whether it held.
bool WaitUntil(double limitSeconds, const std::function<bool()>& done);

// The longest time between two lines "wrote T" (T in seconds, as bash's
// EPOCHREALTIME gives it) in a driver's output: how long a writer that
// should have kept writing stood still. 0 with fewer than two such lines.
double LongestGap(const std::string& seen);

// Runs body in a forked child whose working directory is dir; the child
// ends with exit code 0 when body returns. The parent waits at most
// timeoutSeconds, then kills the child.
ChildResult RunInChild(const std::string& dir, void (*body)(void*), void* context,
                       double timeoutSeconds = 60.0);

// Runs a command line through /bin/sh in dir; returns its result and, when
// output is given, what it printed on stdout and stderr.
ChildResult RunCommand(const std::string& dir, const std::string& command, double timeoutSeconds,
                       std::string* output = nullptr);

// Runs a bash script in dir that first sources tests/support/waits.sh (the
// waits of the scripts that drive the real programs); returns as RunCommand.
ChildResult RunWaitingScript(const std::string& dir, const std::string& script, double timeoutSeconds,
                             std::string* output = nullptr);

// Path of the built demo binary (VORLIX_BIN) and of the source tree.
std::string DemoBinary();
std::string SourceDir();
std::string BinaryDir();

// The text quoted for /bin/sh, single quotes in it included.
std::string ShellQuote(const std::string& text);

// The generated show: made once per test process with the build tree's vorlix-data
// into a folder of its own; returns that folder (it holds ./data), or an
// empty string when the tool failed (its output then goes to stderr). The
// Windows build takes the folder VORLIX_SHOW_DATA names instead.
const std::string& SharedShowData();

// A fresh working directory whose ./data is the shared generated show.
std::string RunDirWithShowData(const std::string& stem);

// A current GL context (compatibility profile) of the
// given size, with GLEW initialised: the offscreen context where there is
// one, else a hidden window (which needs a display).
bool OpenTestContext(int width = 1920, int height = 1080);
void CloseTestContext();
