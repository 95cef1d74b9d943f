#include "platform/platform.h"

#include <cstdio>
#include <mutex>

// The recorded reason is the same on every system; only the last-error
// code and its text come from the system's own file.

namespace {

// The last failure's reason, written only by the functions below, under
// its lock: any thread may record one.
struct FailureState {
    std::mutex lock;
    char reason[512] = {};
    bool recorded = false;
};

FailureState failure;

} // namespace

void PlatformRecordFailure(const char* reason)
{
    std::lock_guard<std::mutex> hold(failure.lock);
    snprintf(failure.reason, sizeof failure.reason, "%s", reason ? reason : "");
    // One line: the fatal message keeps its two.
    for (char* c = failure.reason; *c; ++c)
        if (*c == '\n' || *c == '\r')
            *c = ' ';
    failure.recorded = true;
}

void PlatformClearFailure()
{
    std::lock_guard<std::mutex> hold(failure.lock);
    failure.recorded = false;
    failure.reason[0] = '\0';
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
    std::lock_guard<std::mutex> hold(failure.lock);
    if (failure.recorded)
        snprintf(out, size, "%s", failure.reason);
    else
        PlatformErrorText(code, out, size);
}
