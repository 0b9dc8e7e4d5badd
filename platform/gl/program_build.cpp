/*
 * Turns GLSL source into a linked program in two steps, each returning 0 and a log text on
 * failure. The link step takes ownership of both shaders, so a caller must not use their names
 * afterwards.
 */
#include "platform/gl/program_build.h"

#include "platform/faults.h"

namespace zg::gl {

GLuint CompileShader(GLenum kind, const char* source, std::string& log) {
    if (ShouldFail("glCompileShader")) {
        log = "glCompileShader failed";
        return 0;
    }
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    // Room for 2047 characters and a terminator; OpenGL cuts a longer log to fit.
    char text[2048] = {};
    glGetShaderInfoLog(shader, sizeof text, nullptr, text);
    log = text;
    glDeleteShader(shader);
    return 0;
}

GLuint LinkProgram(GLuint vertexShader, GLuint fragmentShader, std::string& log) {
    if (ShouldFail("glLinkProgram")) {
        glDeleteShader(vertexShader);
        glDeleteShader(fragmentShader);
        log = "glLinkProgram failed";
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    // Shaders still attached are only marked for deletion here; they go away with the program, so
    // success and failure below need no further cleanup.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) return program;
    char text[2048] = {};
    glGetProgramInfoLog(program, sizeof text, nullptr, text);
    log = text;
    glDeleteProgram(program);
    return 0;
}

}  // namespace zg::gl
