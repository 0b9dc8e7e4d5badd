// Compiling and linking GLSL programs in the current context: shared by the
// renderer's shader variants and the SDL window's presenting program.
#pragma once

#include <string>

#include "platform/gl/gl_api.h"

namespace zg::gl {

// A compiled shader, or 0 with the compiler's log in `log`.
GLuint CompileShader(GLenum kind, const char* source, std::string& log);
// The program linked from the two shaders, which are deleted either way; 0
// with the linker's log in `log`.
GLuint LinkProgram(GLuint vertexShader, GLuint fragmentShader, std::string& log);

}  // namespace zg::gl
