/* Says whether the pointer can be seen where it stands: "hidden" when every
 * pixel of the cursor image the X server shows is transparent, "visible"
 * otherwise. Usage: pointer-state */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void)
{
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    int event, error;
    if (!XFixesQueryExtension(d, &event, &error)) {
        fprintf(stderr, "no XFixes\n");
        return 2;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(d);
    if (!image) {
        fprintf(stderr, "no cursor image\n");
        return 2;
    }
    int seen = 0;
    for (int i = 0; i < image->width * image->height; ++i)
        if ((image->pixels[i] >> 24) & 0xff)
            seen = 1;
    printf("%s %dx%d\n", seen ? "visible" : "hidden", image->width, image->height);
    XFree(image);
    XCloseDisplay(d);
    return 0;
}
