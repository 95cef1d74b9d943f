/*
 * Answers the engine's questions about files, paths, errors, time and text through POSIX calls.
 * The functions stand alone and share no state except errno, which PlatformLastError reads and
 * PlatformErrorText turns into words, so a caller fetches the code before another call can change
 * it. Those that fill a text buffer refuse or ignore a size of 0, as even the terminator needs a
 * byte.
 */
#include "platform/platform.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

bool PlatformDeleteFile(const char* path)
{
    return unlink(path) == 0;
}

unsigned PlatformLastError()
{
    return static_cast<unsigned>(errno);
}

void PlatformErrorText(unsigned code, char* out, size_t size)
{
    if (size == 0)
        return;
    // The GNU strerror_r may return a static string instead of filling out.
    char scratch[256];
    scratch[0] = '\0';
    const char* text = strerror_r(static_cast<int>(code), scratch, sizeof scratch);
    snprintf(out, size, "%s", text ? text : "");
}

bool PlatformProgramFolder(char* out, size_t size)
{
    if (size == 0)
        return false;
    out[0] = '\0';
    // readlink writes no terminator and cuts a long path silently, so a count equal to size may be
    // a cut path and leaves no byte for the terminator either.
    ssize_t n = readlink("/proc/self/exe", out, size);
    if (n <= 0 || size_t(n) >= size)
        return false;
    out[n] = '\0';
    char* slash = strrchr(out, '/');
    if (!slash) {
        out[0] = '\0';
        return false;
    }
    // "/opt/game/run" becomes "/opt/game", while "/run" is cut one place later and becomes "/".
    slash[slash == out ? 1 : 0] = '\0'; // a program in / keeps the root
    return true;
}

void PlatformExitNow(int code)
{
    _exit(code);
}

void PlatformSleep(unsigned milliseconds)
{
    timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // A signal ends nanosleep early with the time left stored in ts, so the loop sleeps only the
    // rest. A wait of 1500 starts as 1 s and 500000000 ns.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int PlatformCompareNoCase(const char* a, const char* b)
{
    return strcasecmp(a, b);
}

// Works on the text alone: the file need not exist and links are not followed. A relative name is
// first put behind the current folder, and out stays empty on failure.
bool PlatformFullPath(const char* name, char* out, size_t size)
{
    if (size == 0)
        return false;
    out[0] = '\0';
    char joined[8192];
    if (name[0] == '/') {
        if (snprintf(joined, sizeof joined, "%s", name) >= static_cast<int>(sizeof joined))
            return false;
    } else {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        if (snprintf(joined, sizeof joined, "%s/%s", cwd, name) >= static_cast<int>(sizeof joined))
            return false;
    }
    // Resolve "." and ".." segments and collapse repeated slashes.
    char result[8192];
    size_t length = 0;
    const char* p = joined;
    while (*p) {
        while (*p == '/')
            ++p;
        const char* start = p;
        while (*p && *p != '/')
            ++p;
        size_t segment = static_cast<size_t>(p - start);
        if (segment == 0 || (segment == 1 && start[0] == '.'))
            continue;
        if (segment == 2 && start[0] == '.' && start[1] == '.') {
            // Drops the last segment and then its slash: "/a/b/../c" goes from "/a/b" to "/a" and
            // ends as "/a/c". At the root nothing is left to drop, so "/.." stays "/".
            while (length > 0 && result[length - 1] != '/')
                --length;
            if (length > 0)
                --length;
            continue;
        }
        if (length + 1 + segment >= sizeof result)
            return false;
        result[length++] = '/';
        memcpy(result + length, start, segment);
        length += segment;
    }
    if (length == 0)
        result[length++] = '/';
    result[length] = '\0';
    if (length + 1 > size)
        return false;
    memcpy(out, result, length + 1);
    return true;
}

int PlatformFormat(char* out, size_t size, const char* format, ...)
{
    if (size == 0)
        return 0;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out, size, format, args);
    va_end(args);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the whole text would have had; the caller gets what was kept,
    // so 12 characters into a size of 8 return 7.
    return n < static_cast<int>(size) ? n : static_cast<int>(size) - 1;
}

// The stamp mixes time, size and inode by exclusive or, so it serves only to be compared for
// equality with another. On failure *stamp is left untouched.
bool PlatformFileStamp(const char* path, uint64_t* stamp)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    // A rename puts another file in place: its inode differs too.
    *stamp = (uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec)) ^
             (uint64_t(st.st_size) << 40) ^ (uint64_t(st.st_ino) << 20);
    return true;
}

bool PlatformSameFile(const char* a, const char* b)
{
    struct stat first, second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

namespace {

// stat follows links, so a link is judged by its target; a socket ends up as Other.
PlatformFileKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return PlatformFileKind::Regular;
    if (S_ISDIR(mode))
        return PlatformFileKind::Directory;
    if (S_ISFIFO(mode))
        return PlatformFileKind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return PlatformFileKind::Device;
    return PlatformFileKind::Other;
}

} // namespace

// On null, *kind gives the reason: Missing when stat failed, another kind when the path is no
// regular file, and Regular when the opening itself failed. On success the caller closes the FILE,
// which owns the descriptor.
FILE* PlatformOpenRegularFile(const char* path, PlatformFileKind* kind)
{
    struct stat st;
    if (stat(path, &st) != 0) {
        *kind = PlatformFileKind::Missing;
        return nullptr;
    }
    *kind = KindOf(st.st_mode);
    if (*kind != PlatformFileKind::Regular)
        return nullptr;
    // Something else may have been put there since the look: the open does
    // not wait for it, and what was opened is looked at once more.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    *kind = fstat(fd, &st) == 0 ? KindOf(st.st_mode) : PlatformFileKind::Other;
    if (*kind != PlatformFileKind::Regular) {
        close(fd);
        return nullptr;
    }
    // O_NONBLOCK changes nothing for a regular file's reads.
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        // A failed fdopen leaves the descriptor with us, and close may overwrite the errno that
        // the caller wants to read.
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return file;
}
