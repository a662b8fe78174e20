// The least an SDL2 program does to show what the game shows, as a yardstick for the game's own
// start-up, memory and frame rate: the same figures measured on this program in the same run
// tell what SDL, the display and the machine cost by themselves.
//
//   sdl-anchor headless                 starts SDL's event and timer systems and stops
//   sdl-anchor window W H FRAMES        opens a W x H window, clears and presents FRAMES frames
//   sdl-anchor loop W H FRAMES          the same, each frame also copying a picture of the
//                                       window's size over the whole window
//
// Each prints "startup to first frame: ..." once its first frame is presented (headless: once
// started), the line the game prints with --report-startup. The renderer is chosen as the game
// chooses it: SDL's software renderer when the machine has no GPU.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

bool GpuPresent() {
  std::error_code ec;
  if (std::filesystem::exists("/dev/nvidiactl", ec)) return true;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return false;
}

void FirstFrame() {
  std::printf("startup to first frame: %u ms since SDL was started\n", SDL_GetTicks());
  std::fflush(stdout);
}

int Usage() {
  std::fprintf(stderr, "usage: sdl-anchor headless | window W H FRAMES | loop W H FRAMES\n");
  return 2;
}

// A picture of the window's size with something in every pixel, as a background would have.
SDL_Texture* Picture(SDL_Renderer* renderer, int width, int height) {
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, width, height);
  if (!texture) return nullptr;
  auto* pixels = static_cast<Uint32*>(
      SDL_malloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 4));
  if (!pixels) return texture;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          0xff000000u | static_cast<Uint32>((x * 255 / width) << 16) |
          static_cast<Uint32>((y * 255 / height) << 8) | 0x80u;
  SDL_UpdateTexture(texture, nullptr, pixels, width * 4);
  SDL_free(pixels);
  return texture;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  if (mode == "headless") {
    if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return 1;
    FirstFrame();
    SDL_Quit();
    return 0;
  }
  if ((mode != "window" && mode != "loop") || argc != 5) return Usage();
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), frames = std::atoi(argv[4]);
  if (width <= 0 || height <= 0 || frames <= 0) return Usage();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "sdl-anchor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("anchor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_SHOWN);
  if (!window) {
    std::fprintf(stderr, "sdl-anchor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Renderer* renderer = nullptr;
  if (GpuPresent()) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!renderer) {
    std::fprintf(stderr, "sdl-anchor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Texture* picture = mode == "loop" ? Picture(renderer, width, height) : nullptr;
  for (int frame = 0; frame < frames; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_SetRenderDrawColor(renderer, 30, 30, 40, 255);
    SDL_RenderClear(renderer);
    if (picture) SDL_RenderCopy(renderer, picture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    if (frame == 0) FirstFrame();
  }
  if (picture) SDL_DestroyTexture(picture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
