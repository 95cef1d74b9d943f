#include "postfx/glow_path.h"

#include <cstring>

namespace {

const GlowPath kPaths[] = {GlowPath::Auto, GlowPath::Reference, GlowPath::Combiner, GlowPath::Shader};

} // namespace

const char* GlowPathName(GlowPath path)
{
    switch (path) {
    case GlowPath::Auto:
        return "auto";
    case GlowPath::Reference:
        return "reference";
    case GlowPath::Combiner:
        return "combiner";
    case GlowPath::Shader:
        return "shader";
    }
    return "auto";
}

bool ParseGlowPath(const char* text, GlowPath* path)
{
    if (!text)
        return false;
    for (GlowPath p : kPaths) {
        if (strcmp(text, GlowPathName(p)) == 0) {
            *path = p;
            return true;
        }
    }
    return false;
}
