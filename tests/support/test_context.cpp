// The hidden window and GL context of the GL-tier tests, through GLFW on
// every platform (WGL under Wine for the Windows build).
#include "support/test_support.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

static GLFWwindow* testWindow = nullptr;

bool OpenTestContext(int width, int height)
{
    if (testWindow)
        return true;
    if (!glfwInit())
        return false;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    testWindow = glfwCreateWindow(width, height, "vorlix-test", nullptr, nullptr);
    if (!testWindow)
        return false;
    glfwMakeContextCurrent(testWindow);
    return glewInit() == GLEW_OK;
}

void CloseTestContext()
{
    // GLFW stays initialised: terminating it unloads the GL driver, and the
    // leak checker could then no longer tell the driver's own allocations
    // (suppressed by library name) from ours.
    if (testWindow) {
        glfwDestroyWindow(testWindow);
        testWindow = nullptr;
    }
}
