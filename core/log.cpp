#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/printable.h"
#include "platform/platform.h"

const char* const kLogFileName = "demo.log";

namespace {

// What the log keeps between calls, written only by SetProblemEcho.
struct LogState {
    // LogProblem also writes to the standard error stream: set for the
    // offline export, off in live play.
    bool problemEcho = false;
};

LogState logState;

} // namespace

void SetProblemEcho()
{
    logState.problemEcho = true;
}

// The message, at most 1023 characters as every log line, or whole for a
// problem (a shader's compile log may run to many lines).
static std::string Format(const char* format, va_list args, bool whole)
{
    char buffer[1024];
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(buffer, sizeof buffer, format, args);
    std::string text;
    if (length >= int(sizeof buffer) && !whole) {
        text = buffer;
    } else if (length >= int(sizeof buffer)) {
        text.resize(size_t(length) + 1);
        vsnprintf(&text[0], text.size(), format, again);
        text.resize(size_t(length));
    } else if (length > 0) {
        text = buffer;
    }
    va_end(again);
    return text;
}

// False, with the system's error code in error, when the text did not
// reach the file. Every write ends its line, so that the next starts on a
// line of its own, even where a message was cut at its length limit or
// written without a line end.
static bool AppendToLog(std::string text, unsigned* error = nullptr)
{
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    FILE* file = fopen(kLogFileName, "a");
    if (!file) {
        if (error)
            *error = PlatformLastError();
        return false; // nowhere to report it; the run goes on without this line
    }
    bool written = fputs(text.c_str(), file) >= 0;
    if (!written && error)
        *error = PlatformLastError();
    if (fclose(file) != 0 && written) {
        written = false;
        if (error)
            *error = PlatformLastError();
    }
    return written;
}

bool LogChecked(const std::string& text, std::string* why)
{
    unsigned error = 0;
    if (AppendToLog(text, &error))
        return true;
    char reason[256];
    PlatformErrorText(error, reason, sizeof reason);
    *why = reason;
    return false;
}

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendToLog(Format(format, args, false));
    va_end(args);
}

void LogProblem(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Format(format, args, true);
    va_end(args);
    AppendToLog(text);
    if (logState.problemEcho)
        fprintf(stderr, "vorlix: %s", text.c_str());
}

void LogAndSay(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Format(format, args, true);
    va_end(args);
    AppendToLog(text);
    fprintf(stderr, "vorlix: %s", text.c_str());
}

// Text without its trailing line ends and blanks (the system's text ends
// with its own line end, CR LF on Windows).
static std::string WithoutLineEnd(std::string text)
{
    while (!text.empty() && strchr("\r\n ", text.back()))
        text.pop_back();
    return text;
}

void Fatal(const char* format, const char* argument)
{
    // The reason recorded where the failure happened; read before the log
    // file is touched, since opening it may change the system's error.
    char systemText[512];
    PlatformFailureReason(systemText, sizeof systemText);

    // The log keeps its two messages as they always were, in one write (a
    // message without a line end runs into the reason); the terminal gets
    // each on a line of its own.
    char message[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    snprintf(message, sizeof message, format, argument);
#pragma GCC diagnostic pop
    AppendToLog(std::string(message) + "GetLastError: " + systemText + "\n");
    fprintf(stderr, "vorlix: %s\nGetLastError: %s\n", WithoutLineEnd(message).c_str(),
            WithoutLineEnd(systemText).c_str());
    fflush(stderr);
    PlatformExitNow(1);
}

LoadFailure LoadFailure::Because(const char* format_, const char* argument_)
{
    LoadFailure failure;
    failure.format = format_;
    failure.argument = argument_ ? Printable(argument_) : "";
    return failure;
}

void Fatal(const LoadFailure& failure)
{
    Fatal(failure.format, failure.argument.c_str());
}
