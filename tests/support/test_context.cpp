// The GL context of the GL-tier tests: the offscreen one where the machine
// has it (no display needed), else a hidden window through GLFW (WGL under
// Wine for the Windows build).
#include "support/test_support.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <string>

#include "core/window.h"

static GLFWwindow* testWindow = nullptr;

bool OpenTestContext(int width, int height)
{
    if (testWindow || WindowIsOffscreen())
        return true;
    WindowRequest request;
    request.width = width;
    request.height = height;
    request.alphaBits = 8;
    request.depthBits = 24;
    std::string why;
    if (WindowOpenOffscreen(request, &why))
        return WindowStartGlew() == GLEW_OK;
    if (!glfwInit())
        return false;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, request.depthBits);
    glfwWindowHint(GLFW_ALPHA_BITS, request.alphaBits);
    testWindow = glfwCreateWindow(width, height, "vorlix-test", nullptr, nullptr);
    if (!testWindow)
        return false;
    glfwMakeContextCurrent(testWindow);
    return glewInit() == GLEW_OK;
}

void CloseTestContext()
{
    if (WindowIsOffscreen())
        WindowTerminate();
    // GLFW stays initialised: terminating it unloads the GL driver, and the
    // leak checker could then no longer tell the driver's own allocations
    // (suppressed by library name) from ours.
    if (testWindow) {
        glfwDestroyWindow(testWindow);
        testWindow = nullptr;
    }
}
