#include "platform/platform.h"

#include <cstdio>
#include <mutex>

// The recorded reason is the same on every system; only the last-error
// code and its text come from the system's own file.

namespace {

std::mutex failureLock;
char failureReason[512];
bool failureRecorded = false;

} // namespace

void PlatformRecordFailure(const char* reason)
{
    std::lock_guard<std::mutex> hold(failureLock);
    snprintf(failureReason, sizeof failureReason, "%s", reason ? reason : "");
    // One line: the fatal message keeps its two.
    for (char* c = failureReason; *c; ++c)
        if (*c == '\n' || *c == '\r')
            *c = ' ';
    failureRecorded = true;
}

void PlatformClearFailure()
{
    std::lock_guard<std::mutex> hold(failureLock);
    failureRecorded = false;
    failureReason[0] = '\0';
}

void PlatformRecordError(unsigned code)
{
    char text[256];
    PlatformErrorText(code, text, sizeof text);
    PlatformRecordFailure(text);
}

void PlatformFailureReason(char* out, size_t size)
{
    if (size == 0)
        return;
    // Read before anything else can change it.
    unsigned code = PlatformLastError();
    std::lock_guard<std::mutex> hold(failureLock);
    if (failureRecorded)
        snprintf(out, size, "%s", failureReason);
    else
        PlatformErrorText(code, out, size);
}
