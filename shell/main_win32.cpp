// The build keeps user32's macros out of engine code; this file calls it.
#undef NOUSER
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "shell/entry.h"

namespace {

bool Redirected(DWORD which)
{
    HANDLE handle = GetStdHandle(which);
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A GUI program has no console of its own. Started from one, it writes
// --help, --version and option errors there; streams that the starter sent
// to a file or a pipe stay where they go.
void UseParentConsole()
{
    bool outRedirected = Redirected(STD_OUTPUT_HANDLE);
    bool errRedirected = Redirected(STD_ERROR_HANDLE);
    if (outRedirected && errRedirected)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!outRedirected)
        freopen("CONOUT$", "w", stdout);
    if (!errRedirected)
        freopen("CONOUT$", "w", stderr);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    UseParentConsole();
    return RunShow(__argc, __argv);
}
