// The key event the SDL pump hands the window when a key goes down or up, for tests that push
// keys through the window's own event loop.
#pragma once

#include <SDL/SDL.h>

namespace KorvaneTest {

inline SDL_Event sdlKeyEvent(SDLKey sym, Uint16 unicode, bool down = true, int mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.type = event.type;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = sym;
  event.key.keysym.mod = static_cast<SDLMod>(mod);
  event.key.keysym.unicode = unicode;
  return event;
}

}  // namespace KorvaneTest
