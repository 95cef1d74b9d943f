#include "assets/model_draw_path.h"

#include <cstring>
#include <initializer_list>

const char* ModelPathName(ModelPath path)
{
    return path == ModelPath::Reference ? "reference" : "auto";
}

bool ParseModelPath(const char* text, ModelPath* path)
{
    if (!text)
        return false;
    for (ModelPath p : {ModelPath::Auto, ModelPath::Reference}) {
        if (strcmp(text, ModelPathName(p)) == 0) {
            *path = p;
            return true;
        }
    }
    return false;
}
