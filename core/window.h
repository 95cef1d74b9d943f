#pragma once

#include <string>

// A thin window layer over GLFW 3 with the behaviour the show was designed
// around: one window, key polling, a settable timer, and an explicit
// termination after which every call is a harmless no-op.

// Key codes as the frame loop names them. Letters and punctuation are named
// by their place on a US keyboard, as the window library reports them: kKeyM
// is the key where a US keyboard has M, whatever a local layout prints on it.
constexpr int kKeyEscape = 257;
constexpr int kKeyF1 = 258;
constexpr int kKeySpace = 259;
constexpr int kKeyLeft = 260;
constexpr int kKeyRight = 261;
constexpr int kKeyPageUp = 262;
constexpr int kKeyPageDown = 263;
constexpr int kKeyHome = 264;
constexpr int kKeyComma = 265;
constexpr int kKeyPeriod = 266;
constexpr int kKeyM = 267;

// Added to a key's code in the key queue when Shift was held as it was
// pressed (kKeyRight | kKeyShift).
constexpr int kKeyShift = 0x1000;

struct WindowRequest {
    int width = 1920;
    int height = 1080;
    int alphaBits = 32; // soft requests: the driver's nearest is taken
    int depthBits = 32;
    int stencilBits = 0;
    bool fullscreen = true;
    bool visible = true;
};

// Initialises GLFW. Safe to call again after WindowTerminate.
bool WindowInit();

// Opens the window with a current GL context; false when none could be made.
bool WindowOpen(const WindowRequest& request);

// Opens a current GL context with no window and no window system (no X
// server, no compositor), in place of the window: its default framebuffer
// is request's size with request's buffer bits, and there are no keys, no
// title and nothing to present. Needs no WindowInit. False, with the reason
// in why, when this machine's GL cannot make one.
bool WindowOpenOffscreen(const WindowRequest& request, std::string* why);

// True while the context open is the offscreen one.
bool WindowIsOffscreen();

// glewInit on the current context, its result as GLEW gives it, except
// that under the offscreen context GLEW_ERROR_NO_GLX_DISPLAY reads as
// GLEW_OK: GLEW has loaded the GL entry points and extension flags by then,
// and only GLX's own part, which that context never uses, is missing.
unsigned WindowStartGlew();

// Why the last WindowInit or WindowOpen failed, in the window library's
// words ("" when it gave none).
const char* WindowFailureReason();

void WindowIconify();
void WindowRestore();
void WindowSetTitle(const char* title);
void WindowDisableStickyKeys();
void WindowSwapInterval(int interval);

// Presents the back buffer and processes pending window events.
void WindowSwapBuffers();

// True while the key is held (sticky keys off). False once terminated.
bool WindowKeyDown(int key);

// True when Escape is held or was pressed since the last call, even if it
// was released again before the events were processed. Clears the press.
bool WindowEscapePressed();

// The next key pressed since the last call, in the order pressed, or 0
// when there is none, with kKeyShift added when Shift was held. Presses are
// queued as events arrive, so none is lost between two frames however slow
// they are or however many arrive; only the keys named above are queued,
// and of the modifiers only Shift is kept.
int WindowTakeKeyPress();

// Puts text on the system's clipboard, where a paste finds it while the
// window is open. Nothing without a window.
void WindowSetClipboard(const char* text);

// Handles pending window events without swapping (a loop that does not
// draw, such as a paused one).
void WindowPollEvents();

// True while the window (or the offscreen context) exists and has not been
// asked to close.
bool WindowIsOpen();

// Closes the window or the offscreen context. Safe to call more than once.
void WindowTerminate();

// Seconds since the last WindowSetTime.
double WindowGetTime();
void WindowSetTime(double seconds);

// Pixel size of the window's (or the offscreen context's) framebuffer (0, 0
// when none is open).
void WindowFramebufferSize(int* width, int* height);
