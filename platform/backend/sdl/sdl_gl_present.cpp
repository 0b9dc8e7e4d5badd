// The SDL window's picture shown through OpenGL (see the header).
#include "platform/backend/sdl/sdl_gl_present.h"

#include <algorithm>

#include "platform/faults.h"
#include "platform/gl/context.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/program_build.h"

namespace zg::win {
namespace {

// One quad over the viewport from the vertex number alone; the texture's
// first row is the picture's top row.
const char* const kVertexShader = R"(#version 330 core
out vec2 uv;
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    uv = vec2(corner.x, 1.0 - corner.y);
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The picture's alpha byte is dropped and 1.0 written instead, so 0x00RRGGBB draws the same as
// 0xFFRRGGBB.
const char* const kFragmentShader = R"(#version 330 core
uniform sampler2D picture;
in vec2 uv;
out vec4 colour;
void main() {
    colour = vec4(texture(picture, uv).rgb, 1.0);
}
)";

GLuint BuildPresentingProgram(std::string& why) {
    std::string log;
    GLuint vertex = gl::CompileShader(GL_VERTEX_SHADER, kVertexShader, log);
    // A failed vertex shader leaves fragment at 0 too, so the one test below covers both stages
    // and log holds the text of the stage that failed.
    GLuint fragment = vertex ? gl::CompileShader(GL_FRAGMENT_SHADER, kFragmentShader, log) : 0;
    if (!fragment) {
        if (vertex) glDeleteShader(vertex);
        why = "the presenting shader does not compile: " + log;
        return 0;
    }
    GLuint program = gl::LinkProgram(vertex, fragment, log);
    if (!program) why = "the presenting shaders do not link: " + log;
    return program;
}

}  // namespace

void GlWindowPresenter::RequestWindowAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // A single quad is drawn without a depth test, so no depth buffer is asked for.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
}

std::unique_ptr<GlWindowPresenter> GlWindowPresenter::Create(SDL_Window* window, std::string& why) {
    std::unique_ptr<GlWindowPresenter> presenter(new GlWindowPresenter);
    // Set before anything can fail: ReleaseCurrent and the destructor both pass window_ to SDL.
    presenter->window_ = window;
    // The renderer's context may be current on this thread.
    gl::ReleaseCurrent();
    // A failure forced here skips the SDL call, so SDL_GetError would have no reason to give and a
    // fixed text is used.
    const bool failed = ShouldFail("SDL_GL_CreateContext");
    presenter->context_ = failed ? nullptr : SDL_GL_CreateContext(window);
    if (!presenter->context_) {
        why = failed ? "SDL_GL_CreateContext failed" : SDL_GetError();
        return nullptr;
    }
    // SDL_GL_CreateContext leaves the new context current, which Build relies on. The release
    // comes before the result is tested, so no context stays current either way; after a failed
    // Build the destructor makes it current again to clean up.
    bool built = presenter->Build(why);
    presenter->ReleaseCurrent();
    if (!built) return nullptr;
    return presenter;
}

bool GlWindowPresenter::Build(std::string& why) {
    const GLubyte* renderer = glGetString(GL_RENDERER);
    const GLubyte* version = glGetString(GL_VERSION);
    if (!renderer || !version) {
        why = "the window's context answers no OpenGL calls";
        return false;
    }
    description_ = std::string(reinterpret_cast<const char*>(renderer)) + ", OpenGL " +
                   reinterpret_cast<const char*>(version);
    program_ = BuildPresentingProgram(why);
    if (!program_) return false;
    glUseProgram(program_);
    // Sampler 0 means texture unit 0, the default active unit, which the glBindTexture calls here
    // and in Present use.
    glUniform1i(glGetUniformLocation(program_, "picture"), 0);
    // The shader reads no vertex attributes, but a core profile still refuses to draw without a
    // bound vertex array.
    glGenVertexArrays(1, &vertexArray_);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Pixel for pixel, and a stretched full screen as SDL's own scaled blit
    // shows it: the nearest pixel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The program paces its frames itself.
    SDL_GL_SetSwapInterval(0);
    // OpenGL keeps an error until it is read, so this one check answers for the calls above it.
    if (glGetError() != GL_NO_ERROR) {
        why = "the window's context refused the presenting objects";
        return false;
    }
    return true;
}

GlWindowPresenter::~GlWindowPresenter() {
    if (!context_) return;
    // After a Build that stopped early some names are still 0, which the glDelete calls ignore.
    if (MakeCurrent()) {
        glDeleteTextures(1, &texture_);
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteProgram(program_);
        ReleaseCurrent();
    }
    SDL_GL_DeleteContext(context_);
}

bool GlWindowPresenter::MakeCurrent() {
    gl::ReleaseCurrent();
    return SDL_GL_MakeCurrent(window_, context_) == 0;
}

void GlWindowPresenter::ReleaseCurrent() { SDL_GL_MakeCurrent(window_, nullptr); }

bool GlWindowPresenter::Present(const uint32_t* pixels, int width, int height, bool stretch,
                                std::vector<uint32_t>* shot, int* shotWidth, int* shotHeight) {
    // MakeCurrent is tested last, so a bad picture returns before any context is switched.
    if (!pixels || width <= 0 || height <= 0 || !MakeCurrent()) return false;
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(window_, &drawableWidth, &drawableHeight);

    glBindTexture(GL_TEXTURE_2D, texture_);
    // Each pixel is four bytes, so rows are read tightly packed at any width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // 0xFFRRGGBB in memory is B, G, R, A.
    if (width != textureWidth_ || height != textureHeight_) {
        // The stored size starts at 0 by 0, so the first picture always allocates the texture;
        // later ones do so only when the size changes.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        textureWidth_ = width;
        textureHeight_ = height;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    }

    // Viewport rows count from the bottom. Without stretch, a 400-row picture in a 600-row window
    // starts at y 200 and ends at the top edge; a 700-row one starts at -100 and loses its bottom
    // rows.
    glViewport(0, 0, drawableWidth, drawableHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The picture's top-left at the window's, unless it covers the window.
    if (!stretch) glViewport(0, drawableHeight - height, width, height);
    glUseProgram(program_);
    glBindVertexArray(vertexArray_);
    // Vertices 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1), a strip of two triangles.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // Read before the swap, after which the back buffer's contents are undefined. If nothing is
    // read, shotWidth and shotHeight keep their old values.
    if (shot && drawableWidth > 0 && drawableHeight > 0) {
        shot->resize(static_cast<size_t>(drawableWidth) * drawableHeight);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, drawableWidth, drawableHeight, GL_BGRA, GL_UNSIGNED_BYTE, shot->data());
        // OpenGL's rows run bottom to top.
        for (int top = 0, bottom = drawableHeight - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(shot->begin() + static_cast<ptrdiff_t>(top) * drawableWidth,
                             shot->begin() + static_cast<ptrdiff_t>(top + 1) * drawableWidth,
                             shot->begin() + static_cast<ptrdiff_t>(bottom) * drawableWidth);
        if (shotWidth) *shotWidth = drawableWidth;
        if (shotHeight) *shotHeight = drawableHeight;
    }
    // Needs the context still current, so it precedes the release; an error still lets the frame
    // be swapped.
    bool ok = glGetError() == GL_NO_ERROR;
    SDL_GL_SwapWindow(window_);
    ReleaseCurrent();
    return ok;
}

}  // namespace zg::win
