#include "platform/platform.h"

#include <SDL.h>

#include <cstdio>

void PlatformMessageBox(const char* text, const char* caption)
{
    // SDL's simple box needs only the video subsystem, not a window of ours.
    bool started = SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) != 0) {
        // No box could be shown (no display, no fonts): say it where it can be seen.
        fprintf(stderr, "%s: %s(no message box: %s)\n", caption, text, SDL_GetError());
    }
    if (started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
