// The display stack's share of a window: a bare SDL window of the size the
// program opens, drawn the way the program draws (SDL's software renderer, one
// streaming texture of the window's pixels, updated, copied and presented),
// then idle in its event loop until it is closed or ended.
//
//   sdl_window_peer WIDTH HEIGHT [sdl|image] [FRAMES]
//
// "sdl" (the default) leaves the window surface to SDL, which on X11 backs it
// with an OpenGL texture; "image" asks for the display's own shared image,
// as the program does. Prints "ready" once the first picture is presented.
// bench/window-memory runs it beside the program. With FRAMES it presents
// that many whole new frames instead (each updated, copied and presented, as
// the program hands over a full frame), prints the time a present took,
// min / median / max in ms, and ends.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: sdl_window_peer WIDTH HEIGHT [sdl|image] [FRAMES]\n");
        return 2;
    }
    const int w = std::atoi(argv[1]);
    const int h = std::atoi(argv[2]);
    const bool image = argc >= 4 && std::strcmp(argv[3], "image") == 0;
    const int frames = argc == 5 ? std::atoi(argv[4]) : 0;
    if (w <= 0 || h <= 0) return 2;
    if (image) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "sdl_window_peer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                          SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h) : nullptr;
    if (!texture) {
        std::fprintf(stderr, "sdl_window_peer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_StopTextInput();
    // A frame as the program hands one over: its own pixels, then the copy.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0xFFEFEFF4u);
    if (frames > 0) {
        using Clock = std::chrono::steady_clock;
        std::vector<double> ms;
        for (int i = 0; i < frames; ++i) {
            std::fill(pixels.begin(), pixels.end(), 0xFF000000u | uint32_t(i * 977));
            const auto t0 = Clock::now();
            SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
            }
        }
        std::sort(ms.begin(), ms.end());
        std::printf("present %.2f / %.2f / %.2f ms\n", ms.front(), ms[ms.size() / 2], ms.back());
        SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
    }
    SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    std::printf("ready\n");
    std::fflush(stdout);
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT) break;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        }
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
