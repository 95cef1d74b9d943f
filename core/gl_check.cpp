#include "core/gl_check.h"

// GLFW brings the GL header with what it needs on every platform.
#include <GLFW/glfw3.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/log.h"

namespace {

// A context that is gone may flag an error forever; this many in one read
// say enough.
const int kMostErrorsRead = 8;

} // namespace

const char* GlErrorName(unsigned code)
{
    switch (code) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW:
        return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW:
        return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    case 0x0506:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    }
    static thread_local char text[32];
    snprintf(text, sizeof text, "GL error 0x%04X", code);
    return text;
}

namespace {

// Reads GL's flags and names them, joined, leaving out one `dropped` error
// (none when it is GL_NO_ERROR); whether that one was read.
bool ReadGlErrors(GLenum dropped, std::string* names)
{
    bool seen = false;
    for (int i = 0; i < kMostErrorsRead; ++i) {
        GLenum code = glGetError();
        if (code == GL_NO_ERROR)
            break;
        if (code == dropped && !seen) {
            seen = true;
            continue;
        }
        if (!names->empty())
            *names += ", ";
        *names += GlErrorName(code);
    }
    return seen;
}

bool SayGlErrors(const char* step, const std::string& names)
{
    if (names.empty())
        return false;
    LogAndSay("GL error in %s: %s\n", step, names.c_str());
    return true;
}

} // namespace

bool ReportGlErrors(const char* step)
{
    std::string names;
    ReadGlErrors(GL_NO_ERROR, &names);
    return SayGlErrors(step, names);
}

bool DropExpectedGlError(unsigned expected, const char* step)
{
    std::string names;
    bool seen = ReadGlErrors(expected, &names);
    SayGlErrors(step, names);
    return seen;
}

void CheckGlStep(const char* format, ...)
{
    char step[128];
    va_list args;
    va_start(args, format);
    vsnprintf(step, sizeof step, format, args);
    va_end(args);
    ReportGlErrors(step);
}
