// bench_startup's peer: a program that links SDL2, starts it and ends, and does nothing else.
#define SDL_MAIN_HANDLED
#include <SDL.h>

int main() {
  if (SDL_Init(0) != 0) return 1;
  SDL_Quit();
  return 0;
}
