#pragma once

#include <string>

// The run's log, "demo.log" in the working directory. Each message is
// appended with the file opened and closed around it, so it is on disk even
// if the process ends right after. Messages carry their own line ends;
// one that has none (or lost it to the length limit) is given one.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs text as Log does; false, with the system's reason in why, when the
// log file could not be written.
bool LogChecked(const std::string& text, std::string* why);

// A problem the run goes on after: logged whole (not cut at the 1023
// characters a Log message keeps), and in the offline export (SetProblemEcho)
// also written to the standard error stream after "vorlix: ".
void LogProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logged whole and written to the standard error stream after "vorlix: ",
// in every kind of run.
void LogAndSay(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs the reason (format filled with the one argument, which may be null
// when format has no placeholder), then the reason the failing call recorded
// (the system's text for the error that was current on entry when none was)
// as "GetLastError: ...", writes both to the standard error stream, each on
// a line of its own, the first after "vorlix: ", then ends the process with
// exit code 1 without running static destructors.
[[noreturn]] void Fatal(const char* format, const char* argument);

// Why loading cannot go on: the message Fatal is to write, as its format
// and its one argument. Loaders return it upward instead of ending the
// process themselves, so that Fatal is called from one place, the show's
// start-up; no system call may come between the failure and that call, or
// the recorded reason would be lost. Failed() is false when all went well.
struct LoadFailure {
    const char* format = nullptr;
    std::string argument; // printable: a path or reason as a message can show it

    static LoadFailure None() { return LoadFailure(); }
    static LoadFailure Because(const char* format_, const char* argument_ = nullptr);
    bool Failed() const { return format != nullptr; }
};

// Fatal with a failure's message.
[[noreturn]] void Fatal(const LoadFailure& failure);

// For the offline export: LogProblem also writes to the standard error
// stream.
void SetProblemEcho();

// The log's file name.
extern const char* const kLogFileName;
