// What OpenGL itself needs to take the demo's wall textures: 68 DXT1 mip
// chains of 1024x1024 and the sky's, handed over with the bare calls
// (glCompressedTexImage2D per level, one texture each), nothing else around
// them. The OpenGL renderer's load time in bench_scene is measured against
// this floor.
//   build/bench_gl_upload [--loads N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gl/context.h"
#include "platform/gl/gl_api.h"

namespace {

constexpr int kTextures = 69;  // 68 walls and the sky
constexpr int kSize = 1024;

// One mip chain of DXT1 blocks (random, as the content does not matter to
// the copy), level by level.
std::vector<std::vector<unsigned char>> MakeChain() {
    std::mt19937 random(7);
    std::vector<std::vector<unsigned char>> levels;
    for (int s = kSize; s >= 1; s /= 2) {
        int blocks = (s + 3) / 4;
        std::vector<unsigned char> level(static_cast<size_t>(blocks) * blocks * 8);
        for (unsigned char& b : level) b = static_cast<unsigned char>(random());
        levels.push_back(std::move(level));
    }
    return levels;
}

double LoadOnce(const std::vector<std::vector<unsigned char>>& chain) {
    GLuint names[kTextures];
    glGenTextures(kTextures, names);
    glFinish();
    auto start = std::chrono::steady_clock::now();
    for (GLuint name : names) {
        glBindTexture(GL_TEXTURE_2D, name);
        for (size_t l = 0; l < chain.size(); ++l) {
            GLsizei s = std::max(1, kSize >> l);
            glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, s, s, 0,
                                   static_cast<GLsizei>(chain[l].size()), chain[l].data());
        }
    }
    glFinish();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    glDeleteTextures(kTextures, names);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    int loads = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--loads") == 0 && i + 1 < argc) {
            loads = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_gl_upload [--loads N]\n");
            return 2;
        }
    }
    if (loads < 1) loads = 1;
    if (!zg::gl::MakeCurrent()) {
        std::fprintf(stderr, "bench_gl_upload: no OpenGL context can be made here\n");
        return 1;
    }
    if (!zg::gl::HasGlExtension("GL_EXT_texture_compression_s3tc")) {
        std::fprintf(stderr, "bench_gl_upload: OpenGL has no S3TC textures here\n");
        return 1;
    }
    auto chain = MakeChain();
    double best = 1e30;
    for (int n = 0; n < loads; ++n) best = std::min(best, LoadOnce(chain));
    std::printf("RESULT case=dxt1_1024_mips textures=%d renderer=%s best_ms=%.1f loads=%d\n", kTextures,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), best, loads);
    return 0;
}
