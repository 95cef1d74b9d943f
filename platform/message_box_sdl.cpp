#include "platform/platform.h"

#include <SDL.h>

void PlatformMessageBox(const char* text, const char* caption)
{
    // SDL's simple box needs only the video subsystem, not a window of ours.
    bool started = SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
    if (started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
