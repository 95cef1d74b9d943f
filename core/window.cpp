#include "core/window.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <deque>

#include "core/offscreen_context.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>
#endif

namespace {

// Everything the window layer keeps, written only by the functions below
// (the key callback reaches it through the window's user pointer).
struct WindowState {
    GLFWwindow* window = nullptr;
    bool initialised = false;
    // The timer keeps working after termination, so that a clock read in
    // the frame that ended the show stays meaningful.
    double timeBase = 0.0;
    // Escape pressed since it was last asked for: at a few frames per
    // second a tap can begin and end between two polls, and the held state
    // then never shows it.
    bool escapeLatched = false;
    // Presses not yet taken, oldest first. Unbounded: a storm of presses
    // during one slow frame must lose none of them.
    std::deque<int> presses;
    // The offscreen context's framebuffer size while it is open (it takes
    // the window's place: at most one of the two is open).
    bool offscreenOpen = false;
    int offscreenWidth = 0;
    int offscreenHeight = 0;
};

WindowState state;

// Our key codes and GLFW's, side by side.
constexpr struct {
    int ours;
    int glfw;
} kKeys[] = {
    {kKeyEscape, GLFW_KEY_ESCAPE}, {kKeyF1, GLFW_KEY_F1},         {kKeySpace, GLFW_KEY_SPACE},
    {kKeyLeft, GLFW_KEY_LEFT},     {kKeyRight, GLFW_KEY_RIGHT},   {kKeyPageUp, GLFW_KEY_PAGE_UP},
    {kKeyPageDown, GLFW_KEY_PAGE_DOWN}, {kKeyHome, GLFW_KEY_HOME}, {kKeyComma, GLFW_KEY_COMMA},
    {kKeyPeriod, GLFW_KEY_PERIOD},     {kKeyM, GLFW_KEY_M},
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

void OnKey(GLFWwindow* window, int key, int, int action, int mods)
{
    auto* keys = static_cast<WindowState*>(glfwGetWindowUserPointer(window));
    if (action != GLFW_PRESS || !keys)
        return;
    if (key == GLFW_KEY_ESCAPE)
        keys->escapeLatched = true;
    int ours = OurKey(key);
    if (ours != 0)
        keys->presses.push_back((mods & GLFW_MOD_SHIFT) ? ours | kKeyShift : ours);
}

} // namespace

bool WindowInit()
{
    if (!state.initialised)
        state.initialised = glfwInit() == GLFW_TRUE;
    return state.initialised;
}

bool WindowOpen(const WindowRequest& request)
{
    if (!state.initialised || state.window || state.offscreenOpen)
        return false;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_RED_BITS, GLFW_DONT_CARE);
    glfwWindowHint(GLFW_GREEN_BITS, GLFW_DONT_CARE);
    glfwWindowHint(GLFW_BLUE_BITS, GLFW_DONT_CARE);
    glfwWindowHint(GLFW_ALPHA_BITS, request.alphaBits);
    glfwWindowHint(GLFW_DEPTH_BITS, request.depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, request.stencilBits);
    glfwWindowHint(GLFW_VISIBLE, request.visible ? GLFW_TRUE : GLFW_FALSE);
    GLFWmonitor* monitor = request.fullscreen ? glfwGetPrimaryMonitor() : nullptr;
    state.window = glfwCreateWindow(request.width, request.height, "", monitor, nullptr);
    if (!state.window)
        return false;
    glfwMakeContextCurrent(state.window);
#if defined(__SANITIZE_ADDRESS__)
    KeepGlDriverLoaded();
#endif
    state.escapeLatched = false;
    state.presses.clear();
    glfwSetWindowUserPointer(state.window, &state);
    glfwSetKeyCallback(state.window, OnKey);
    // Nothing is pointed at over the fullscreen show; a window keeps the
    // pointer usable.
    if (request.fullscreen)
        glfwSetInputMode(state.window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    return true;
}

bool WindowOpenOffscreen(const WindowRequest& request, std::string* why)
{
    if (state.window || state.offscreenOpen) {
        *why = "a GL context is already open";
        return false;
    }
    OffscreenBits bits{request.width, request.height, request.alphaBits, request.depthBits, request.stencilBits};
    if (!OffscreenContextOpen(bits, why))
        return false;
#if defined(__SANITIZE_ADDRESS__)
    KeepGlDriverLoaded();
#endif
    state.offscreenOpen = true;
    state.offscreenWidth = request.width;
    state.offscreenHeight = request.height;
    state.escapeLatched = false;
    state.presses.clear();
    return true;
}

bool WindowIsOffscreen()
{
    return state.offscreenOpen;
}

unsigned WindowStartGlew()
{
    GLenum result = glewInit();
    if (result == GLEW_ERROR_NO_GLX_DISPLAY && state.offscreenOpen)
        return GLEW_OK;
    return result;
}

const char* WindowFailureReason()
{
    const char* description = nullptr;
    glfwGetError(&description);
    return description ? description : "";
}

void WindowIconify()
{
    if (state.window)
        glfwIconifyWindow(state.window);
}

void WindowRestore()
{
    if (!state.window)
        return;
    glfwRestoreWindow(state.window);
    glfwFocusWindow(state.window);
}

void WindowSetTitle(const char* title)
{
    if (state.window)
        glfwSetWindowTitle(state.window, title);
}

void WindowDisableStickyKeys()
{
    if (state.window)
        glfwSetInputMode(state.window, GLFW_STICKY_KEYS, GLFW_FALSE);
}

void WindowSwapInterval(int interval)
{
    if (state.window)
        glfwSwapInterval(interval);
}

void WindowSwapBuffers()
{
    if (!state.window)
        return;
    glfwSwapBuffers(state.window);
    glfwPollEvents();
}

bool WindowKeyDown(int key)
{
    if (!state.window)
        return false;
    int code = GlfwKey(key);
    return code != GLFW_KEY_UNKNOWN && glfwGetKey(state.window, code) == GLFW_PRESS;
}

bool WindowEscapePressed()
{
    bool pressed = state.escapeLatched || WindowKeyDown(kKeyEscape);
    state.escapeLatched = false;
    return pressed;
}

bool WindowIsOpen()
{
    return state.offscreenOpen || (state.window && !glfwWindowShouldClose(state.window));
}

void WindowTerminate()
{
    if (state.initialised)
        state.timeBase = glfwGetTime();
    if (state.window) {
        glfwDestroyWindow(state.window);
        state.window = nullptr;
    }
    if (state.offscreenOpen) {
        OffscreenContextClose();
        state.offscreenOpen = false;
        state.offscreenWidth = state.offscreenHeight = 0;
    }
    if (state.initialised) {
        glfwTerminate();
        state.initialised = false;
    }
}

double WindowGetTime()
{
    return state.initialised ? glfwGetTime() : state.timeBase;
}

void WindowSetTime(double seconds)
{
    if (state.initialised)
        glfwSetTime(seconds);
    state.timeBase = seconds;
}

void WindowFramebufferSize(int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (state.window)
        glfwGetFramebufferSize(state.window, width, height);
    if (state.offscreenOpen) {
        *width = state.offscreenWidth;
        *height = state.offscreenHeight;
    }
}

int WindowTakeKeyPress()
{
    if (state.presses.empty())
        return 0;
    int key = state.presses.front();
    state.presses.pop_front();
    return key;
}

void WindowSetClipboard(const char* text)
{
    if (state.window)
        glfwSetClipboardString(state.window, text);
}

void WindowPollEvents()
{
    if (state.window)
        glfwPollEvents();
}
