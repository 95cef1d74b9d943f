#include "platform/platform.h"

// The build keeps user32's macros out of engine code; this file calls it.
#undef NOUSER
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

bool PlatformDeleteFile(const char* path)
{
    return DeleteFileA(path) != 0;
}

unsigned PlatformLastError()
{
    return static_cast<unsigned>(GetLastError());
}

void PlatformErrorText(unsigned code, char* out, size_t size)
{
    if (size == 0)
        return;
    out[0] = '\0';
    char* text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                  reinterpret_cast<char*>(&text), 0, nullptr);
    if (length == 0 || !text)
        return; // the system has no text for this code
    size_t n = length < size ? length : size - 1;
    memcpy(out, text, n);
    out[n] = '\0';
    LocalFree(text);
}

bool PlatformProgramFolder(char* out, size_t size)
{
    if (size == 0)
        return false;
    out[0] = '\0';
    DWORD n = GetModuleFileNameA(nullptr, out, DWORD(size));
    if (n == 0 || n >= size) { // n == size: cut short
        out[0] = '\0';
        return false;
    }
    char* cut = strrchr(out, '\\');
    char* slash = strrchr(out, '/');
    if (slash > cut)
        cut = slash;
    if (!cut) {
        out[0] = '\0';
        return false;
    }
    cut[cut == out + 2 && out[1] == ':' ? 1 : 0] = '\0'; // a drive's root keeps its separator
    return true;
}

void PlatformExitNow(int code)
{
    ExitProcess(static_cast<UINT>(code));
}

void PlatformSleep(unsigned milliseconds)
{
    Sleep(milliseconds);
}

int PlatformCompareNoCase(const char* a, const char* b)
{
    return lstrcmpiA(a, b);
}

bool PlatformFullPath(const char* name, char* out, size_t size)
{
    if (size == 0)
        return false;
    out[0] = '\0';
    DWORD length = GetFullPathNameA(name, static_cast<DWORD>(size), out, nullptr);
    if (length == 0 || length >= size) {
        out[0] = '\0';
        return false;
    }
    return true;
}

int PlatformFormat(char* out, size_t size, const char* format, ...)
{
    if (size == 0)
        return 0;
    // wsprintfA writes at most 1,024 bytes and knows no floating point; a
    // longer text is cut there, then to the caller's size.
    char text[1025];
    text[0] = '\0';
    va_list args;
    va_start(args, format);
    wvsprintfA(text, format, args);
    va_end(args);
    // The count comes from the text: on a cut, some versions return the
    // buffer's size instead of the characters they kept.
    text[sizeof text - 1] = '\0';
    size_t n = strlen(text);
    if (n >= size)
        n = size - 1;
    memcpy(out, text, n);
    out[n] = '\0';
    return static_cast<int>(n);
}

void PlatformMessageBox(const char* text, const char* caption)
{
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

bool PlatformFileStamp(const char* path, uint64_t* stamp)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return false;
    uint64_t written = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    uint64_t size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    *stamp = written ^ (size << 40);
    return true;
}

namespace {

// The volume and file number of what path names; false when it cannot be
// opened to look (no access right is asked for, so a file in use is fine).
bool FileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* info)
{
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return ok;
}

} // namespace

bool PlatformSameFile(const char* a, const char* b)
{
    BY_HANDLE_FILE_INFORMATION first, second;
    return FileIdentity(a, &first) && FileIdentity(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

FILE* PlatformOpenRegularFile(const char* path, PlatformFileKind* kind)
{
    // Named pipes and devices have no place among a folder's files here;
    // only a folder needs telling apart, as fopen cannot open one.
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *kind = PlatformFileKind::Directory;
        return nullptr;
    }
    FILE* file = fopen(path, "rb");
    *kind = file || attributes != INVALID_FILE_ATTRIBUTES ? PlatformFileKind::Regular : PlatformFileKind::Missing;
    return file;
}
