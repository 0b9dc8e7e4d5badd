// The process's OpenGL context: EGL without a window. Mesa's surfaceless
// platform needs neither a display server nor a GPU (llvmpipe draws on the
// processor); the default display with a surfaceless context comes second.
#include "platform/gl/context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/faults.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_renderer.h"

namespace zg::gl {
namespace {

// The outcome of the one attempt to open a context. Without one, context is EGL_NO_CONTEXT and
// error says why; renderer and description are filled only on success.
struct Context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::string error;
    std::string renderer;  // GL_RENDERER
    std::string description;
};

// Matches whole words of a space-separated list. A plain strstr would also accept a name that is
// merely the beginning of a longer one, so the characters on both sides of each hit are tested.
bool HasExtension(const char* list, const char* name) {
    if (!list) return false;
    size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

EGLContext MakeContext(EGLDisplay display) {
    // The API is bound first because EGL creates OpenGL ES contexts by default.
    if (ShouldFail("eglCreateContext") || !eglBindAPI(EGL_OPENGL_API)) return EGL_NO_CONTEXT;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    return eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
}

// A display that gives no context is left initialised: terminating it
// unloads Mesa's driver, which leaves an allocation of its own behind
// (LeakSanitizer then reports it from an unknown module); libEGL releases
// its displays when the process ends.
bool TryDisplay(EGLDisplay display, Context& c) {
    if (display == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return false;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // The first extension allows a context to be current with no surface, the second allows it to
    // be created without a config, as MakeContext does.
    if (!HasExtension(extensions, "EGL_KHR_surfaceless_context") ||
        !HasExtension(extensions, "EGL_KHR_no_config_context"))
        return false;
    EGLContext context = MakeContext(display);
    if (context == EGL_NO_CONTEXT) return false;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        return false;
    }
    // Written only after everything worked, so a failed first display leaves the record untouched
    // for the second attempt.
    c.display = display;
    c.context = context;
    return true;
}

// The displays are tried once per process and the outcome, failure included, is kept; other
// threads wait for it. Success leaves the context current on the thread that came first, so any
// other thread needs MakeCurrent.
Context& TheContext() {
    static Context context;
    static std::once_flag once;
    std::call_once(once, [] {
        Context& c = context;
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        // This query gives null where client extensions are not supported, which HasExtension
        // takes as a no.
        const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        bool ok = false;
        if (getPlatformDisplay && HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
            ok = TryDisplay(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr), c);
        if (!ok) ok = TryDisplay(eglGetDisplay(EGL_DEFAULT_DISPLAY), c);
        if (!ok) {
            c.error = "no EGL display gives an OpenGL 3.3 core context without a window";
            return;
        }
        if (!glGetString(GL_VERSION)) {
            c.error = "the context answers no OpenGL calls";
        } else if (!HasGlExtension("GL_EXT_texture_compression_s3tc")) {
            c.error = "the context has no S3TC texture compression";
        }
        if (!c.error.empty()) {
            // Released before it is destroyed, since EGL puts off destroying a context that is
            // still current.
            eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(c.display, c.context);
            c.context = EGL_NO_CONTEXT;
            return;
        }
        // Copied while the context is current, so that later questions need no OpenGL call.
        c.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        c.description = c.renderer + ", OpenGL " + reinterpret_cast<const char*>(glGetString(GL_VERSION));
    });
    return context;
}

}  // namespace

// The first call opens the context. The reason is written only on failure.
bool ContextAvailable(std::string* why) {
    Context& c = TheContext();
    if (c.context == EGL_NO_CONTEXT) {
        if (why) *why = c.error;
        return false;
    }
    return true;
}

std::string ContextDescription() { return ContextAvailable() ? TheContext().description : std::string(); }

// Looks for the name of a known software rasterizer anywhere in the string, ignoring case, so
// "llvmpipe (LLVM 15, 256 bits)" gives true.
bool DrawsOnProcessor(const std::string& glRenderer) {
    std::string name = glRenderer;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* rasterizer : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (name.find(rasterizer) != std::string::npos) return true;
    return false;
}

bool ContextDrawsOnProcessor() { return ContextAvailable() && DrawsOnProcessor(TheContext().renderer); }

bool MakeCurrent() {
    Context& c = TheContext();
    if (c.context == EGL_NO_CONTEXT || ShouldFail("eglMakeCurrent")) return false;
    // Callers ask before each piece of OpenGL work, so the usual case skips the switch.
    if (eglGetCurrentContext() == c.context) return true;
    return eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context) == EGL_TRUE;
}

void ReleaseCurrent() {
    // Asks EGL rather than TheContext, which would open a context just to release it.
    EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace zg::gl
