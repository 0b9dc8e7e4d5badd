// The process's OpenGL context (context.cpp).
#pragma once

#include <string>

namespace zg::gl {

// Makes the process's context current on the calling thread; false without
// one.
bool MakeCurrent();

}  // namespace zg::gl
