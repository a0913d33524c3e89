// Asks the window manager to iconify an X window without leaving full screen.
#pragma once

struct SDL_Window;

namespace platform {

// Sends the window manager the request to iconify `sdl` and nothing else.
// SDL's own minimise first takes the window out of full screen, so a window
// manager that does not iconify leaves a full-screen window on the screen at
// its own size. False when the window is not an X window (nothing sent).
bool IconifyXWindow(SDL_Window* sdl);

}  // namespace platform
