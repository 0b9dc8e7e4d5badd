// The process's OpenGL context (context.cpp).
#pragma once

#include <string>

namespace zg::gl {

// Makes the process's context current on the calling thread; false without
// one.
bool MakeCurrent();
// Leaves no EGL context current on the calling thread (before another
// window-system binding, such as the SDL window's, makes its own current).
void ReleaseCurrent();

}  // namespace zg::gl
