/*
 * Asks the X window manager to iconify the window behind an SDL window, and answers false without
 * sending anything when the window is null, its window-manager info is unavailable, or it is not
 * an X11 window.
 */
#include "platform/win32/XIconify.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform {

bool IconifyXWindow(SDL_Window* sdl)
{
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (sdl == nullptr || SDL_GetWindowWMInfo(sdl, &wm) != SDL_TRUE || wm.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    Display* display = wm.info.x11.display;
    XIconifyWindow(display, wm.info.x11.window, DefaultScreen(display));
    XFlush(display);
    return true;
}

}  // namespace platform
