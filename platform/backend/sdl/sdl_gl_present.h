// The SDL window's picture shown through OpenGL: the composed picture (menu
// row, frame, popups) becomes a texture drawn over the window, and the
// window's buffers are swapped. The window must have been made with
// SDL_WINDOW_OPENGL. The hardware devices' renderer has its own context
// (EGL without a window); each present makes the window's context current
// and leaves none current afterwards, so the renderer takes its own back on
// its next call.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zg::win {

class GlWindowPresenter {
public:
    // The OpenGL context attributes a window must be made with (set before
    // SDL_CreateWindow).
    static void RequestWindowAttributes();
    // Null, with the reason, when the window gets no OpenGL 3.3 core context.
    static std::unique_ptr<GlWindowPresenter> Create(SDL_Window* window, std::string& why);
    ~GlWindowPresenter();
    GlWindowPresenter(const GlWindowPresenter&) = delete;
    GlWindowPresenter& operator=(const GlWindowPresenter&) = delete;

    // Draws the picture (0xFFRRGGBB, rows top to bottom) at the window's
    // top-left pixel for pixel, or stretched over the whole window, with
    // black around it, and swaps buffers. With shot, the drawn frame is read
    // back first (0xFFRRGGBB, rows top to bottom, the window's drawable size
    // in shotWidth/shotHeight). false when OpenGL reported an error.
    bool Present(const uint32_t* pixels, int width, int height, bool stretch, std::vector<uint32_t>* shot = nullptr,
                 int* shotWidth = nullptr, int* shotHeight = nullptr);

    // The context's renderer and version, e.g. "llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 3.3".
    const std::string& Description() const { return description_; }

private:
    GlWindowPresenter() = default;
    bool MakeCurrent();
    void ReleaseCurrent();
    bool Build(std::string& why);

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    unsigned program_ = 0, vertexArray_ = 0, texture_ = 0;
    int textureWidth_ = 0, textureHeight_ = 0;
    std::string description_;
};

}  // namespace zg::win
