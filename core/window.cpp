#include "core/window.h"

#include <GLFW/glfw3.h>

#include <deque>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>
#endif

namespace {

GLFWwindow* window = nullptr;
bool initialised = false;
// The timer keeps working after termination, so that a clock read in the
// frame that ended the show stays meaningful.
double timeBase = 0.0;

// Our key codes and GLFW's, side by side.
constexpr struct {
    int ours;
    int glfw;
} kKeys[] = {
    {kKeyEscape, GLFW_KEY_ESCAPE}, {kKeyF1, GLFW_KEY_F1},         {kKeySpace, GLFW_KEY_SPACE},
    {kKeyLeft, GLFW_KEY_LEFT},     {kKeyRight, GLFW_KEY_RIGHT},   {kKeyPageUp, GLFW_KEY_PAGE_UP},
    {kKeyPageDown, GLFW_KEY_PAGE_DOWN}, {kKeyHome, GLFW_KEY_HOME},
};

int GlfwKey(int key)
{
    for (const auto& k : kKeys)
        if (k.ours == key)
            return k.glfw;
    return GLFW_KEY_UNKNOWN;
}

int OurKey(int glfwKey)
{
    for (const auto& k : kKeys)
        if (k.glfw == glfwKey)
            return k.ours;
    return 0;
}

#if defined(__SANITIZE_ADDRESS__)
// Closing the display unloads Mesa's driver, and with it the driver's own
// record of 112 bytes it keeps for a context that held a display list: the
// leak checker would then report them from a module it can no longer name,
// where no suppression can reach them. Kept loaded, the driver's data still
// points at them, so they are no leak, and only leaks of our own are
// reported.
void KeepGlDriverLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name && strstr(info->dlpi_name, "_dri.so"))
                static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#endif

// Escape pressed since it was last asked for: at a few frames per second a
// tap can begin and end between two polls, and the held state then never
// shows it.
bool escapeLatched = false;

// Presses not yet taken, oldest first. Unbounded: a storm of presses during
// one slow frame must lose none of them.
std::deque<int> presses;

void OnKey(GLFWwindow*, int key, int, int action, int)
{
    if (action != GLFW_PRESS)
        return;
    if (key == GLFW_KEY_ESCAPE)
        escapeLatched = true;
    int ours = OurKey(key);
    if (ours != 0)
        presses.push_back(ours);
}

} // namespace

bool WindowInit()
{
    if (!initialised)
        initialised = glfwInit() == GLFW_TRUE;
    return initialised;
}

bool WindowOpen(const WindowRequest& request)
{
    if (!initialised || window)
        return false;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_RED_BITS, GLFW_DONT_CARE);
    glfwWindowHint(GLFW_GREEN_BITS, GLFW_DONT_CARE);
    glfwWindowHint(GLFW_BLUE_BITS, GLFW_DONT_CARE);
    glfwWindowHint(GLFW_ALPHA_BITS, request.alphaBits);
    glfwWindowHint(GLFW_DEPTH_BITS, request.depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_VISIBLE, request.visible ? GLFW_TRUE : GLFW_FALSE);
    GLFWmonitor* monitor = request.fullscreen ? glfwGetPrimaryMonitor() : nullptr;
    window = glfwCreateWindow(request.width, request.height, "", monitor, nullptr);
    if (!window)
        return false;
    glfwMakeContextCurrent(window);
#if defined(__SANITIZE_ADDRESS__)
    KeepGlDriverLoaded();
#endif
    escapeLatched = false;
    presses.clear();
    glfwSetKeyCallback(window, OnKey);
    // Nothing is pointed at over the fullscreen show; a window keeps the
    // pointer usable.
    if (request.fullscreen)
        glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    return true;
}

const char* WindowFailureReason()
{
    const char* description = nullptr;
    glfwGetError(&description);
    return description ? description : "";
}

void WindowIconify()
{
    if (window)
        glfwIconifyWindow(window);
}

void WindowRestore()
{
    if (!window)
        return;
    glfwRestoreWindow(window);
    glfwFocusWindow(window);
}

void WindowSetTitle(const char* title)
{
    if (window)
        glfwSetWindowTitle(window, title);
}

void WindowDisableStickyKeys()
{
    if (window)
        glfwSetInputMode(window, GLFW_STICKY_KEYS, GLFW_FALSE);
}

void WindowSwapInterval(int interval)
{
    if (window)
        glfwSwapInterval(interval);
}

void WindowSwapBuffers()
{
    if (!window)
        return;
    glfwSwapBuffers(window);
    glfwPollEvents();
}

bool WindowKeyDown(int key)
{
    if (!window)
        return false;
    int code = GlfwKey(key);
    return code != GLFW_KEY_UNKNOWN && glfwGetKey(window, code) == GLFW_PRESS;
}

bool WindowEscapePressed()
{
    bool pressed = escapeLatched || WindowKeyDown(kKeyEscape);
    escapeLatched = false;
    return pressed;
}

bool WindowIsOpen()
{
    return window && !glfwWindowShouldClose(window);
}

void WindowTerminate()
{
    if (initialised)
        timeBase = glfwGetTime();
    if (window) {
        glfwDestroyWindow(window);
        window = nullptr;
    }
    if (initialised) {
        glfwTerminate();
        initialised = false;
    }
}

double WindowGetTime()
{
    return initialised ? glfwGetTime() : timeBase;
}

void WindowSetTime(double seconds)
{
    if (initialised)
        glfwSetTime(seconds);
    timeBase = seconds;
}

void WindowFramebufferSize(int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (window)
        glfwGetFramebufferSize(window, width, height);
}

int WindowTakeKeyPress()
{
    if (presses.empty())
        return 0;
    int key = presses.front();
    presses.pop_front();
    return key;
}

void WindowPollEvents()
{
    if (window)
        glfwPollEvents();
}
