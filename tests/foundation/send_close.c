/* Asks a top-level window to close the way a window manager would: a
 * WM_DELETE_WINDOW client message. Usage: send-close NAME */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

/* Searches depth first, testing a window's own title before its children's, so of several windows
   with the same name the first one reached is returned; 0 means none matched. */
static Window Find(Display* d, Window w, const char* name)
{
    char* title = NULL;
    if (XFetchName(d, w, &title) && title) {
        /* The result is kept so that the title Xlib allocated is freed whether or not it matches. */
        int same = strcmp(title, name) == 0;
        XFree(title);
        if (same)
            return w;
    }
    Window root, parent, *children = NULL;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i)
            found = Find(d, children[i], name);
        if (children)
            XFree(children);
    }
    return found;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: send-close NAME\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "send-close: no display\n");
        return 1;
    }
    Window w = Find(d, DefaultRootWindow(d), argv[1]);
    if (!w) {
        fprintf(stderr, "send-close: no window named %s\n", argv[1]);
        return 1;
    }
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    /* Format 32 data is passed as C longs, even where a long has 64 bits. */
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    /* An empty event mask sends the event to the client that created the window. */
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
    /* Success means the request was sent, not that the window has closed. */
    return 0;
}
