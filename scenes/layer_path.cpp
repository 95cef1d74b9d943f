#include "scenes/layer_path.h"

#include <cstring>

namespace {

const struct {
    LayerPath path;
    const char* name;
} kNames[] = {
    {LayerPath::Auto, "auto"},
    {LayerPath::Reference, "reference"},
    {LayerPath::Shader, "shader"},
};

} // namespace

const char* LayerPathName(LayerPath path)
{
    for (const auto& entry : kNames)
        if (entry.path == path)
            return entry.name;
    return "auto";
}

bool ParseLayerPath(const char* text, LayerPath* path)
{
    if (!text)
        return false;
    for (const auto& entry : kNames) {
        if (strcmp(text, entry.name) == 0) {
            *path = entry.path;
            return true;
        }
    }
    return false;
}
