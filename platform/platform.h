#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Stand-ins for the few operating-system calls the engine needs. Engine code
// sees only these plain C++ signatures; each platform supplies one file.

// The separator in the paths that PlatformFullPath gives.
#ifdef _WIN32
constexpr char kPlatformPathSeparator = '\\';
#else
constexpr char kPlatformPathSeparator = '/';
#endif

// Removes a file; returns false when it could not (a missing file included).
bool PlatformDeleteFile(const char* path);

// The calling thread's last error code (errno on POSIX).
unsigned PlatformLastError();

// The system's text for an error code, written into out (always terminated).
void PlatformErrorText(unsigned code, char* out, size_t size);

// The reason for the last failure, for the fatal message: recorded where a
// call fails, by whichever thread runs it (the music is opened on a thread
// of its own), either as the system's text for that call's error code or in
// the caller's own words. One line; each record replaces the one before.
// Only failures the program cannot go on from are recorded. Each call that
// records clears the record first, so a reason always belongs to the
// latest such call and a failure gone by is never given for a later one.
void PlatformRecordError(unsigned code);
void PlatformRecordFailure(const char* reason);
void PlatformClearFailure();
// The last recorded reason (always terminated); when none was recorded, the
// system's text for the calling thread's last error.
void PlatformFailureReason(char* out, size_t size);

// Ends the process at once with the given code: no static destructors, no
// atexit handlers.
[[noreturn]] void PlatformExitNow(int code);

// Sleeps the calling thread.
void PlatformSleep(unsigned milliseconds);

// Compares two texts without regard to ASCII letter case; <0, 0, >0.
int PlatformCompareNoCase(const char* a, const char* b);

// Absolute form of a file name relative to the working directory, with "."
// and ".." segments resolved; the file need not exist. Returns false (and an
// empty out) when the result does not fit into size bytes.
bool PlatformFullPath(const char* name, char* out, size_t size);

// The folder the running program's file lies in, absolute, without a
// trailing separator. False (and an empty out) when the system does not
// say or it does not fit into size bytes.
bool PlatformProgramFolder(char* out, size_t size);

// Bounded printf: never writes more than size bytes, always terminates.
// Returns the number of characters written (not counting the terminator).
int PlatformFormat(char* out, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// What tells one version of a file from the next: its size and the time it
// was last written, as one number that changes when either does. False
// when the file cannot be found.
bool PlatformFileStamp(const char* path, uint64_t* stamp);

// Whether two paths name one and the same file (the same device and file
// number, links followed), however differently they are spelled. False
// when either cannot be looked at.
bool PlatformSameFile(const char* a, const char* b);

// What a path names, links followed.
enum class PlatformFileKind {
    Missing,   // nothing there, or it cannot be looked at
    Regular,
    Directory,
    Fifo,
    Device,
    Other,     // a socket, or what the system does not say
};

// Opens a regular file for binary reading, never waiting: what is at path
// is looked at first and anything else is left unopened (a FIFO without a
// writer would hold the open for good, a device may do anything). Null when
// it is not opened, kind saying what is there; when kind is Missing or
// Regular, the open failed and errno tells why, as after fopen.
FILE* PlatformOpenRegularFile(const char* path, PlatformFileKind* kind);

// A modal error box with one OK button and no owner window.
void PlatformMessageBox(const char* text, const char* caption);

// Looks in directory dir for an entry whose name equals name without regard
// to ASCII letter case (an exact match wins over others); writes the entry's
// real name into out (always terminated) and returns true when one is found
// and fits.
bool PlatformFindNoCase(const char* dir, const char* name, char* out, size_t size);
