#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

const char* const kLogFileName = "demo.log";

static bool fatalEcho = false;
static int fatalExitCode = 0;

void SetFatalEcho(int exitCode)
{
    fatalEcho = true;
    fatalExitCode = exitCode;
}

static void AppendToLog(const char* format, va_list args)
{
    char buffer[1024];
    memset(buffer, 0, sizeof buffer);
    FILE* file = fopen(kLogFileName, "a");
    if (!file)
        return; // nowhere to report it; the run goes on without this line
    vsnprintf(buffer, sizeof buffer, format, args);
    fputs(buffer, file);
    fclose(file);
}

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendToLog(format, args);
    va_end(args);
}

void Fatal(const char* format, const char* argument)
{
    // The reason recorded where the failure happened; read before the log
    // file is touched, since opening it may change the system's error.
    char systemText[512];
    PlatformFailureReason(systemText, sizeof systemText);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    Log(format, argument);
    Log("GetLastError: %s\n", systemText);
    if (fatalEcho) {
        fputs("vorlix: ", stderr);
        fprintf(stderr, format, argument);
#pragma GCC diagnostic pop
        fprintf(stderr, "%s(%s; see %s)\n", strchr(format, '\n') ? "" : " ", systemText, kLogFileName);
    }
    PlatformExitNow(fatalEcho ? fatalExitCode : 0);
}

void Fatal(const LoadFailure& failure)
{
    Fatal(failure.format, failure.argument.c_str());
}
