// Ends as the program ends: a window whose context held a display list,
// closed through the window layer (which unloads the GL driver). Given
// "plant", it also loses 24 bytes of its own first, which the leak checker
// must report whatever the suppressions say.
#include <GL/glew.h>

#include <cstring>

#include "core/window.h"

namespace {

char* volatile lastAllocation = nullptr;

__attribute__((noinline)) void PlantedLeak()
{
    lastAllocation = new char[24];
    lastAllocation[0] = 1;
    lastAllocation = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "plant") == 0)
        PlantedLeak();
    WindowRequest request;
    request.width = 64;
    request.height = 64;
    request.fullscreen = false;
    request.visible = false;
    if (!WindowInit() || !WindowOpen(request) || glewInit() != GLEW_OK)
        return 2;
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(1.0f, 0.0f);
    glVertex2f(0.0f, 1.0f);
    glEnd();
    glEndList();
    glCallList(list);
    glFinish();
    WindowTerminate();
    return 0;
}
