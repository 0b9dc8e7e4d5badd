/*
 * Draws triangles with OpenGL into a picture that lives in the caller's memory. SetTarget
 * describes that memory; Clear and Draw upload it to a framebuffer copy when they first need it
 * and then work on the copy, and Flush, a change of target or the destructor writes the changed
 * pixels back. Flags in Impl record which side holds the valid picture, so the caller should touch
 * the memory only after a Flush. Draw has its arguments checked and prepared by the raster code,
 * then finds or makes the textures, samplers and shader program the state calls for. The first
 * lasting failure is kept, and from then on targets, clears and draws are refused.
 */
#include "platform/gl/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "platform/faults.h"
#include "platform/gl/context.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/program_build.h"
#include "platform/gl/shaders.h"
#include "platform/raster/draw_preparation.h"

namespace zg::gl {
namespace {

using raster::Blend;
using raster::DepthFormat;
using raster::PixelFormat;
using raster::TextureFormat;

uint32_t TargetBytes(PixelFormat f) { return f == PixelFormat::R5G6B5 || f == PixelFormat::X1R5G5B5 ? 2 : 4; }
bool TargetHasAlpha(PixelFormat f) { return f == PixelFormat::A8R8G8B8; }

// Any comparison without a case of its own lets every pixel pass.
GLenum CompareFunc(raster::Cmp c) {
    switch (c) {
    case raster::Cmp::Never: return GL_NEVER;
    case raster::Cmp::Less: return GL_LESS;
    case raster::Cmp::Equal: return GL_EQUAL;
    case raster::Cmp::LessEqual: return GL_LEQUAL;
    case raster::Cmp::Greater: return GL_GREATER;
    case raster::Cmp::NotEqual: return GL_NOTEQUAL;
    case raster::Cmp::GreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// A blend factor for the colour and for the alpha channel. A target without
// alpha reads a destination alpha of 1, whatever its memory holds.
void BlendFactor(Blend b, bool dstAlpha, GLenum* rgb, GLenum* alpha) {
    // The GPU copy is RGBA8 for every target format, so its alpha channel may hold leftovers of an
    // unused byte. Without target alpha the factors are therefore constants: DestAlpha becomes 1
    // and InvDestAlpha becomes 1 − 1 = 0.
    switch (b) {
    case Blend::Zero: *rgb = *alpha = GL_ZERO; return;
    case Blend::One: *rgb = *alpha = GL_ONE; return;
    case Blend::SrcColor: *rgb = *alpha = GL_SRC_COLOR; return;
    case Blend::InvSrcColor: *rgb = *alpha = GL_ONE_MINUS_SRC_COLOR; return;
    case Blend::SrcAlpha: *rgb = *alpha = GL_SRC_ALPHA; return;
    case Blend::InvSrcAlpha: *rgb = *alpha = GL_ONE_MINUS_SRC_ALPHA; return;
    case Blend::DestAlpha: *rgb = *alpha = dstAlpha ? GL_DST_ALPHA : GL_ONE; return;
    case Blend::InvDestAlpha: *rgb = *alpha = dstAlpha ? GL_ONE_MINUS_DST_ALPHA : GL_ZERO; return;
    case Blend::DestColor: *rgb = *alpha = GL_DST_COLOR; return;
    case Blend::InvDestColor: *rgb = *alpha = GL_ONE_MINUS_DST_COLOR; return;
    case Blend::SrcAlphaSat:
        // (f, f, f, 1) with f = min(As, 1 − Ad): 0 where Ad reads 1.
        *rgb = dstAlpha ? GL_SRC_ALPHA_SATURATE : GL_ZERO;
        *alpha = GL_ONE;
        return;
    }
    *rgb = *alpha = GL_ONE;
}

// Clamp repeats the edge texel, so the border colour shows only with Border. Modes without a case
// of their own repeat the texture.
GLint WrapMode(raster::Address a) {
    switch (a) {
    case raster::Address::Mirror: return GL_MIRRORED_REPEAT;
    case raster::Address::Clamp: return GL_CLAMP_TO_EDGE;
    case raster::Address::Border: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// A linked shader variant and its uniform locations. A name of 0 marks a variant whose build
// failed, and its locations are then not set; a location of -1 is a uniform the variant does not
// use.
struct Program {
    GLuint name = 0;
    GLint wvp, wv, normalMatrix, scale, offset, targetSize, matDiffuse, matAmbient, matSpecular, matEmissive, power, ambient,
        lightCount, lightDir, lightDiffuse, lightSpecular, lightAmbient, texMatrix, factor, alphaRef, texSize,
        lodScale, mipMode;
};

struct TextureEntry {
    GLuint name = 0;
    uint32_t levels = 0;
};

// How a texture format goes to OpenGL without decoding.
struct UploadFormat {
    GLenum internal = 0, format = 0, type = 0;
    uint32_t bytes = 0;        // per texel; 0 = compressed
    uint32_t blockBytes = 0;   // per 4×4 block when compressed
    // Which stored channel the shader reads as red, green, blue and alpha, for formats whose
    // channels differ from what OpenGL stores.
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// Fills in how a format is uploaded, or returns false when Upload has to decode it. The packed
// BGRA types with _REV match the bit order of ARGB words, so texels go over without any shuffling
// in memory.
bool DirectFormat(TextureFormat f, UploadFormat* u) {
    auto set = [&](GLenum internal, GLenum format, GLenum type, uint32_t bytes) {
        u->internal = internal;
        u->format = format;
        u->type = type;
        u->bytes = bytes;
    };
    switch (f) {
    // The RGBA variant keeps the transparent texels that DXT1 blocks can hold.
    case TextureFormat::DXT1: u->internal = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT; u->blockBytes = 8; return true;
    // The premultiplied variants are stored as their plain formats.
    case TextureFormat::DXT2:
    case TextureFormat::DXT3: u->internal = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT; u->blockBytes = 16; return true;
    case TextureFormat::DXT4:
    case TextureFormat::DXT5: u->internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; u->blockBytes = 16; return true;
    case TextureFormat::A8R8G8B8: set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4); return true;
    case TextureFormat::X8R8G8B8:
        set(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4);
        // The fourth byte carries no alpha, so the shader is made to read 1 whatever is stored
        // there.
        u->swizzle[3] = GL_ONE;
        return true;
    case TextureFormat::R8G8B8: set(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3); return true;
    case TextureFormat::R5G6B5: set(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2); return true;
    case TextureFormat::A1R5G5B5: set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2); return true;
    case TextureFormat::X1R5G5B5:
        set(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2);
        u->swizzle[3] = GL_ONE;
        return true;
    case TextureFormat::A4R4G4B4: set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2); return true;
    case TextureFormat::X4R4G4B4:
        set(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2);
        u->swizzle[3] = GL_ONE;
        return true;
    case TextureFormat::L8:
        set(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1);
        // Core OpenGL has no luminance formats: the value is stored as red and read back for all
        // three colours.
        u->swizzle[1] = u->swizzle[2] = GL_RED;
        u->swizzle[3] = GL_ONE;
        return true;
    case TextureFormat::A8L8:
        set(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2);
        u->swizzle[1] = u->swizzle[2] = GL_RED;
        // The first byte, luminance, lands in red and the second, alpha, in green.
        u->swizzle[3] = GL_GREEN;
        return true;
    default: return false;  // palettes and A4L4 are decoded
    }
}

// The settings a sampler object was last given. SetSampler compares against them to avoid sending
// the same parameters again.
struct SamplerKey {
    GLint wrapS = 0, wrapT = 0, mag = 0, min = 0;
    float bias = 0, minLod = 0;
    uint32_t border = 0;
    bool operator==(const SamplerKey&) const = default;
};

}  // namespace

// Owns the OpenGL objects, which can be used and deleted only while the context is current. The
// pixels behind target and depth are borrowed: they must stay alive until Finish has written them
// back, which for a replaced target happens inside the next SetTarget.
struct Renderer::Impl {
    GLuint vao = 0, vertexBuffer = 0, indexBuffer = 0;
    GLuint samplers[raster::kMaxStages] = {};
    SamplerKey samplerKeys[raster::kMaxStages];
    bool samplerSet[raster::kMaxStages] = {};
    std::unordered_map<std::string, Program> programs;
    // Keyed by content ID; entries stay until ForgetTexture or destruction. Upload returns
    // pointers into this map, which hold because an unordered_map does not move its elements when
    // it grows.
    std::unordered_map<uint64_t, TextureEntry> textures;
    Stats stats;

    // The target as described, and its GPU copy.
    raster::RenderTarget target{};
    raster::DepthBuffer depth{};
    bool hasTarget = false, hasDepth = false;
    GLuint fbo = 0, colorTexture = 0, depthTexture = 0;
    uint32_t fbWidth = 0, fbHeight = 0;
    bool fbHasDepth = false;
    DepthFormat fbDepthFormat = DepthFormat::D16;
    // The GPU copy holds the picture (else memory does, and is uploaded
    // before the next use); drawn since the last read-back.
    bool colorOnGpu = false, depthOnGpu = false, colorDirty = false, depthDirty = false;
    // Set by any dithered draw and applied to the whole picture at the next read-back, not to the
    // pixels of that draw alone.
    bool ditherUsed = false;
    std::vector<uint32_t> scratch;
    std::vector<uint32_t> indexScratch;
    raster::PreparedDraw prepared;  // the draw being drawn
    // Why OpenGL can draw no more for this renderer ("" while it can).
    std::string failure;

    // Keeps the first reason, since later failures tend to follow from it.
    void Fail(const std::string& why) {
        if (failure.empty()) failure = why;
    }
    // Turns a failed MakeCurrent into a lasting failure, so later calls return early instead of
    // trying again.
    raster::Result ContextLost() {
        Fail("the OpenGL context could not be made current");
        return raster::Result::NoTarget;
    }

    ~Impl() {
        // Without the context there is nothing the names could be deleted from. Names that are
        // still 0, such as those of failed programs, are ignored by the delete calls.
        if (!MakeCurrent()) return;
        for (auto& [key, p] : programs) glDeleteProgram(p.name);
        for (auto& [id, t] : textures) glDeleteTextures(1, &t.name);
        glDeleteSamplers(raster::kMaxStages, samplers);
        glDeleteBuffers(1, &vertexBuffer);
        glDeleteBuffers(1, &indexBuffer);
        glDeleteVertexArrays(1, &vao);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &colorTexture);
        glDeleteTextures(1, &depthTexture);
    }

    raster::TargetFacts Facts() const {
        return {hasTarget, target.width, target.height, target.format, hasDepth, depth.format};
    }

    // Makes the objects that live as long as the renderer and sets the state that the other
    // methods take for granted and leave alone.
    bool Init() {
        if (ShouldFail("glGenVertexArrays")) return false;
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vertexBuffer);
        glGenBuffers(1, &indexBuffer);
        glGenSamplers(raster::kMaxStages, samplers);
        glGenFramebuffers(1, &fbo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        // Rows are described by their length in pixels alone. The default alignment of 4 would add
        // padding, for example to an R8G8B8 row of 5 texels, which is 15 bytes.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // OpenGL takes flat-shaded values from a triangle's last vertex by default; here the first
        // one provides them.
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        glFrontFace(GL_CCW);
        // Dithering is done in ReadColor, so OpenGL must not add its own.
        glDisable(GL_DITHER);
        return glGetError() == GL_NO_ERROR;
    }

    // --- The target -------------------------------------------------------

    void EnsureFramebuffer() {
        bool resize = fbWidth != target.width || fbHeight != target.height;
        if (resize || !colorTexture) {
            if (colorTexture) glDeleteTextures(1, &colorTexture);
            glGenTextures(1, &colorTexture);
            glBindTexture(GL_TEXTURE_2D, colorTexture);
            // The copy has 8 bits per channel whatever the target's format. Draws into a 16-bit
            // target therefore blend at the higher precision until ReadColor reduces the result.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(target.width),
                         static_cast<GLsizei>(target.height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            // There is no mip chain; without this limit OpenGL would expect one and treat the
            // texture as incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
        }
        if (hasDepth && (resize || !depthTexture || fbDepthFormat != depth.format)) {
            if (depthTexture) glDeleteTextures(1, &depthTexture);
            glGenTextures(1, &depthTexture);
            glBindTexture(GL_TEXTURE_2D, depthTexture);
            GLenum internal = depth.format == DepthFormat::D16     ? GL_DEPTH_COMPONENT16
                              : depth.format == DepthFormat::D24S8 ? GL_DEPTH24_STENCIL8
                                                                   : GL_DEPTH_COMPONENT32F;
            GLenum format = depth.format == DepthFormat::D24S8 ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
            GLenum type = depth.format == DepthFormat::D24S8 ? GL_UNSIGNED_INT_24_8 : GL_FLOAT;
            glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), static_cast<GLsizei>(target.width),
                         static_cast<GLsizei>(target.height), 0, format, type, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            fbDepthFormat = depth.format;
            fbHasDepth = false;
        }
        fbWidth = target.width;
        fbHeight = target.height;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // Skipped only when there was no depth before and there is none now. The old texture is
        // taken off both points first, so that the stencil of a D24S8 texture does not stay
        // attached when a format with depth alone follows.
        if (hasDepth != fbHasDepth || hasDepth) {
            // Attached as depth and stencil, or as depth alone.
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            if (hasDepth) {
                GLenum point = fbDepthFormat == DepthFormat::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
                glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, depthTexture, 0);
            }
            fbHasDepth = hasDepth;
        }
    }

    // Memory to GPU.
    void UploadColor() {
        uint32_t w = target.width, h = target.height;
        const auto* base = static_cast<const uint8_t*>(target.pixels);
        glBindTexture(GL_TEXTURE_2D, colorTexture);
        // OpenGL can read the rows in place when the pitch is a whole number of pixels: a pitch of
        // 2688 bytes is a row length of 672 pixels, of which a 640 wide target uses the first 640.
        // Other targets are converted into scratch first.
        if (TargetBytes(target.format) == 4 && target.pitch % 4 == 0) {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, target.pitch / 4);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA,
                            GL_UNSIGNED_INT_8_8_8_8_REV, base);
            // The row length is state of the context; left set, it would skew the uploads that
            // follow.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        } else {
            scratch.resize(static_cast<size_t>(w) * h);
            for (uint32_t y = 0; y < h; ++y) {
                const uint8_t* row = base + static_cast<size_t>(y) * target.pitch;
                uint32_t* out = scratch.data() + static_cast<size_t>(y) * w;
                for (uint32_t x = 0; x < w; ++x) {
                    uint32_t v;
                    if (TargetBytes(target.format) == 4) {
                        std::memcpy(&v, row + 4 * x, 4);
                    } else {
                        uint16_t p;
                        std::memcpy(&p, row + 2 * x, 2);
                        uint32_t r, g, b;
                        if (target.format == PixelFormat::R5G6B5) {
                            r = p >> 11;
                            g = (p >> 5) & 63;
                            b = p & 31;
                            // Repeating the top bits stretches 6 bits over the full range: 63
                            // gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
                            g = (g << 2) | (g >> 4);
                        } else {
                            // The unused top bit of a 555 pixel is dropped here and written back
                            // as 0.
                            r = (p >> 10) & 31;
                            g = (p >> 5) & 31;
                            b = p & 31;
                            g = (g << 3) | (g >> 2);
                        }
                        // 31 becomes 248 | 7 = 255. Shifting right by 3 in ReadColor gives the
                        // same 5 bits again, so without dithering a pixel nobody drew on survives
                        // the round trip.
                        r = (r << 3) | (r >> 2);
                        b = (b << 3) | (b >> 2);
                        v = 0xFF000000u | (r << 16) | (g << 8) | b;
                    }
                    out[x] = v;
                }
            }
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA,
                            GL_UNSIGNED_INT_8_8_8_8_REV, scratch.data());
        }
        ++stats.targetUploads;
    }

    void UploadDepth() {
        // A depth buffer may be larger than the target. With 1024×768 depth under a 640×480
        // target, 640×480 values are copied, and the row length keeps the step of 1024 from row to
        // row.
        uint32_t w = depth.width < target.width ? depth.width : target.width;
        uint32_t h = depth.height < target.height ? depth.height : target.height;
        const auto* base = static_cast<const uint8_t*>(depth.pixels);
        glBindTexture(GL_TEXTURE_2D, depthTexture);
        switch (depth.format) {
        case DepthFormat::D16:
            // The division is exact, because SetTarget refuses a depth pitch that is not a
            // multiple of the pixel size.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, depth.pitch / 2);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                            GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, base);
            break;
        case DepthFormat::D24S8:
            glPixelStorei(GL_UNPACK_ROW_LENGTH, depth.pitch / 4);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                            GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, base);
            break;
        case DepthFormat::D32: {
            // The integers are scaled to the floats the GPU copy holds: 0 stays 0 and 0xFFFFFFFF
            // becomes 1.0. A float has 24 significant bits, so the lowest bits of a value can
            // change on the way.
            std::vector<float> z(static_cast<size_t>(w) * h);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    uint32_t v;
                    std::memcpy(&v, base + static_cast<size_t>(y) * depth.pitch + 4 * x, 4);
                    z[static_cast<size_t>(y) * w + x] = static_cast<float>(v / 4294967295.0);
                }
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                            GL_DEPTH_COMPONENT, GL_FLOAT, z.data());
            break;
        }
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    // GPU to memory.
    void ReadColor() {
        // Rows arrive in memory order without a flip, since SetUniforms places the target's first
        // row at OpenGL's row 0.
        uint32_t w = target.width, h = target.height;
        auto* base = static_cast<uint8_t*>(target.pixels);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        if (TargetBytes(target.format) == 4 && target.pitch % 4 == 0) {
            glPixelStorei(GL_PACK_ROW_LENGTH, target.pitch / 4);
            glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, base);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        } else {
            scratch.resize(static_cast<size_t>(w) * h);
            glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA,
                         GL_UNSIGNED_INT_8_8_8_8_REV, scratch.data());
            // Thresholds 0 to 15 of a 4×4 ordered dither, picked by the pixel's position, so the
            // pattern stays fixed on the picture from one read-back to the next.
            static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
            bool is565 = target.format == PixelFormat::R5G6B5;
            for (uint32_t y = 0; y < h; ++y) {
                uint8_t* row = base + static_cast<size_t>(y) * target.pitch;
                const uint32_t* in = scratch.data() + static_cast<size_t>(y) * w;
                for (uint32_t x = 0; x < w; ++x) {
                    uint32_t v = in[x];
                    if (TargetBytes(target.format) == 4) {
                        std::memcpy(row + 4 * x, &v, 4);
                        continue;
                    }
                    uint32_t r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
                    uint32_t gBits = is565 ? 6 : 5;
                    // Truncated, or with the ordered dither of the software
                    // renderer: (M − 7.5)/16 of an output step added first.
                    auto quantise = [&](uint32_t c, uint32_t bits) -> uint32_t {
                        if (!ditherUsed) return c >> (8 - bits);
                        // In units of 1/32 step, the value is k·c and the offset 2M − 15. For 102
                        // and 5 bits, k is 4 and k·c is 408, or 12.75 steps: threshold 0 gives 393
                        // >> 5 = 12, threshold 15 gives 423 >> 5 = 13.
                        int k = 1 << (bits - 3);
                        int q = (k * static_cast<int>(c) + 2 * kBayer[y & 3][x & 3] - 15) >> 5;
                        int top = (1 << bits) - 1;
                        // The offset can leave the range at both ends: 0 with threshold 0 gives
                        // −15 >> 5 = −1, and 255 with threshold 15 gives 1035 >> 5 = 32, one above
                        // the top of 5 bits.
                        return static_cast<uint32_t>(std::clamp(q, 0, top));
                    };
                    uint16_t p = is565 ? static_cast<uint16_t>((quantise(r, 5) << 11) | (quantise(g, gBits) << 5) |
                                                               quantise(b, 5))
                                       : static_cast<uint16_t>((quantise(r, 5) << 10) | (quantise(g, gBits) << 5) |
                                                               quantise(b, 5));
                    std::memcpy(row + 2 * x, &p, 2);
                }
            }
        }
        ++stats.readbacks;
    }

    void ReadDepth() {
        // The same area that UploadDepth copies; depth values in memory outside it stay as they
        // were.
        uint32_t w = std::min(depth.width, target.width), h = std::min(depth.height, target.height);
        auto* base = static_cast<uint8_t*>(depth.pixels);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        switch (depth.format) {
        case DepthFormat::D16:
            glPixelStorei(GL_PACK_ROW_LENGTH, depth.pitch / 2);
            glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_DEPTH_COMPONENT,
                         GL_UNSIGNED_SHORT, base);
            break;
        case DepthFormat::D24S8:
            glPixelStorei(GL_PACK_ROW_LENGTH, depth.pitch / 4);
            glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_DEPTH_STENCIL,
                         GL_UNSIGNED_INT_24_8, base);
            break;
        case DepthFormat::D32: {
            std::vector<float> z(static_cast<size_t>(w) * h);
            glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_DEPTH_COMPONENT, GL_FLOAT,
                         z.data());
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    double d = std::clamp(static_cast<double>(z[static_cast<size_t>(y) * w + x]), 0.0, 1.0);
                    // Adding 0.5 rounds to the nearest integer. Even 1.0 stays in range, as
                    // 4294967295.5 is cut to 4294967295; the clamp above guarantees that nothing
                    // larger gets here.
                    auto v = static_cast<uint32_t>(d * 4294967295.0 + 0.5);
                    std::memcpy(base + static_cast<size_t>(y) * depth.pitch + 4 * x, &v, 4);
                }
            break;
        }
        }
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }

    // Makes the GPU copy the valid one; call it before anything is drawn. The upload is skipped
    // when the caller is about to overwrite every pixel, as a clear of the whole target does.
    void PrepareColor(bool replacedWhole) {
        if (colorOnGpu) return;
        if (!replacedWhole) UploadColor();
        colorOnGpu = true;
    }

    // The same for depth, with one difference: replacedWhole must cover the stencil too where the
    // format has one, or its old values are lost.
    void PrepareDepth(bool replacedWhole) {
        if (!hasDepth || depthOnGpu) return;
        if (!replacedWhole) UploadDepth();
        depthOnGpu = true;
    }

    // Hands the picture back to memory and needs the context current. What was not drawn on is not
    // read back, but both copies are given up either way, so the next use uploads again and sees
    // whatever the caller wrote meanwhile.
    void Finish() {
        if (!hasTarget) return;
        if (colorDirty) ReadColor();
        if (depthDirty && hasDepth) ReadDepth();
        colorDirty = depthDirty = ditherUsed = false;
        colorOnGpu = depthOnGpu = false;
    }

    // --- Textures ---------------------------------------------------------

    const TextureEntry* Upload(const raster::Texture& t) {
        if (t.levelCount == 0) return nullptr;
        // A known ID is trusted to mean the same texels, which are not compared. Changed contents
        // therefore need a new ID or a ForgetTexture first. A texture with ID 0 is uploaded for
        // every draw.
        if (t.contentId) {
            auto found = textures.find(t.contentId);
            if (found != textures.end()) return &found->second;
        }
        TextureEntry entry;
        uint32_t levels = std::min<uint32_t>(t.levelCount, raster::kMaxLevels);
        // Errors left by earlier calls are not this texture's.
        for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
        }
        glGenTextures(1, &entry.name);
        glBindTexture(GL_TEXTURE_2D, entry.name);
        UploadFormat u;
        bool direct = DirectFormat(t.format, &u);
        std::vector<uint8_t> packed;
        for (uint32_t i = 0; i < levels; ++i) {
            const raster::TextureLevel& l = t.levels[i];
            auto w = static_cast<GLsizei>(l.width), h = static_cast<GLsizei>(l.height);
            if (direct && u.blockBytes) {
                // Sizes round up to whole 4×4 blocks: a DXT1 level 10 texels wide has 3 blocks, or
                // 24 bytes, per row, and a 1×1 level still takes one full block.
                uint32_t bw = (l.width + 3) / 4, bh = (l.height + 3) / 4, rowBytes = bw * u.blockBytes;
                const auto* data = static_cast<const uint8_t*>(l.data);
                // The compressed upload expects block rows without gaps, so rows with padding are
                // packed together first.
                if (static_cast<uint32_t>(l.pitch) != rowBytes) {
                    packed.resize(static_cast<size_t>(rowBytes) * bh);
                    for (uint32_t y = 0; y < bh; ++y)
                        std::memcpy(packed.data() + static_cast<size_t>(y) * rowBytes,
                                    data + static_cast<size_t>(y) * l.pitch, rowBytes);
                    data = packed.data();
                }
                glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), u.internal, w, h, 0,
                                       static_cast<GLsizei>(rowBytes * bh), data);
            } else if (direct && l.pitch > 0 && static_cast<uint32_t>(l.pitch) % u.bytes == 0) {
                // The row length counts texels, so the pitch must divide evenly. R8G8B8 rows of 5
                // texels padded to 16 bytes do not, as 16 is no multiple of 3, and are decoded
                // below instead.
                glPixelStorei(GL_UNPACK_ROW_LENGTH, l.pitch / static_cast<GLint>(u.bytes));
                glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(u.internal), w, h, 0, u.format,
                             u.type, l.data);
                glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            } else {
                std::vector<uint32_t> texels(static_cast<size_t>(l.width) * l.height);
                // A level that cannot be decoded becomes opaque black, so the texture still has
                // all its levels.
                if (!raster::DecodeLevel(t, i, texels.data())) std::fill(texels.begin(), texels.end(), 0xFF000000u);
                glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RGBA8, w, h, 0, GL_BGRA,
                             GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
                // Decoded texels carry all four channels in their places, so the swizzle meant for
                // the packed format must not be applied to them.
                u.swizzle[0] = GL_RED;
                u.swizzle[1] = GL_GREEN;
                u.swizzle[2] = GL_BLUE;
                u.swizzle[3] = GL_ALPHA;
            }
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        // Naming the last level keeps a texture with a short mip chain complete; otherwise OpenGL
        // would expect levels down to 1×1.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, u.swizzle);
        // One query covers the uploads of every level, because OpenGL holds an error until it is
        // read. A failure here ends drawing for this renderer, not just for this texture.
        const GLenum error = ShouldFail("glTexImage2D") ? GL_OUT_OF_MEMORY : glGetError();
        if (error != GL_NO_ERROR) {
            glDeleteTextures(1, &entry.name);
            char why[80];
            std::snprintf(why, sizeof why, "a %ux%u texture could not be made (OpenGL error 0x%04X)", t.levels[0].width,
                          t.levels[0].height, error);
            Fail(why);
            return nullptr;
        }
        entry.levels = levels;
        ++stats.textureUploads;
        if (direct && u.blockBytes) ++stats.compressedUploads;
        // Nothing would find this texture again without an ID, so it is deleted after the draw.
        // The entry goes into the deque so that the pointers Draw already holds for other stages
        // stay good.
        if (!t.contentId) {
            transient.push_back(entry.name);
            transientEntries.push_back(entry);
            return &transientEntries.back();
        }
        return &(textures[t.contentId] = entry);
    }

    std::vector<GLuint> transient;
    std::deque<TextureEntry> transientEntries;  // stable addresses

    // Call this only once the draw has been issued or given up: pointers that Upload returned for
    // textures without an ID are dangling afterwards.
    void DropTransient() {
        if (!transient.empty()) glDeleteTextures(static_cast<GLsizei>(transient.size()), transient.data());
        transient.clear();
        transientEntries.clear();
    }

    void SetSampler(int unit, const raster::StageState& st, const raster::StageFacts& facts) {
        SamplerKey k;
        k.wrapS = WrapMode(st.addressU);
        k.wrapT = WrapMode(st.addressV);
        // Any magnification filter other than Point becomes linear, whereas minification is linear
        // only for Filter::Linear.
        k.mag = st.magFilter == raster::Filter::Point ? GL_NEAREST : GL_LINEAR;
        bool linear = st.minFilter == raster::Filter::Linear;
        switch (st.mipFilter) {
        case raster::MipFilter::Point: k.min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
        case raster::MipFilter::Linear: k.min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
        default: k.min = linear ? GL_LINEAR : GL_NEAREST; break;
        }
        k.bias = st.mipLodBias;
        // Keeps sampling from going to levels finer than the first one the preparation chose.
        k.minLod = static_cast<float>(facts.firstLevel);
        k.border = st.borderColor;
        GLuint s = samplers[unit];
        glBindSampler(static_cast<GLuint>(unit), s);
        // The parameters live in the sampler object, so when nothing changed the binding above is
        // enough.
        if (samplerSet[unit] && samplerKeys[unit] == k) return;
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, k.wrapS);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, k.wrapT);
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, k.mag);
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, k.min);
        // The shader folds the bias into its level of detail.
        glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, 0.0f);
        glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, k.minLod);
        // The border colour is an ARGB word: 0xFF0080FF gives red 0, green 128/255, blue 1 and
        // alpha 1.
        float border[4] = {((k.border >> 16) & 255) / 255.0f, ((k.border >> 8) & 255) / 255.0f,
                           (k.border & 255) / 255.0f, (k.border >> 24) / 255.0f};
        glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
        samplerKeys[unit] = k;
        samplerSet[unit] = true;
    }

    // --- Programs ---------------------------------------------------------

    // The first line of a compiler's or linker's log.
    static std::string FirstLine(const std::string& log) {
        std::string line = log.substr(0, log.find('\n'));
        return line.empty() ? "no log" : line;
    }

    // A shader that does not compile is a lasting failure; the caller only has to test for 0.
    GLuint Compile(GLenum type, const std::string& source) {
        std::string log;
        GLuint shader = CompileShader(type, source.c_str(), log);
        if (!shader) Fail("a shader does not compile: " + FirstLine(log));
        return shader;
    }

    // Finds the program for a key or builds it on first use. The pointer stays valid as the map
    // grows, since its elements do not move.
    const Program* ProgramFor(const ProgramKey& key) {
        std::string bytes = key.Bytes();
        auto found = programs.find(bytes);
        if (found != programs.end()) return found->second.name ? &found->second : nullptr;
        // The entry is made before the build. If that fails, its name stays 0, and the next call
        // with this key returns null without compiling again.
        Program& p = programs[bytes];
        GLuint vs = Compile(GL_VERTEX_SHADER, VertexShaderSource(key));
        GLuint fs = Compile(GL_FRAGMENT_SHADER, FragmentShaderSource(key));
        if (!vs || !fs) {
            // Either shader may have compiled on its own and would otherwise be left behind.
            if (vs) glDeleteShader(vs);
            if (fs) glDeleteShader(fs);
            return nullptr;
        }
        std::string log;
        GLuint prog = LinkProgram(vs, fs, log);
        if (!prog) {
            Fail("a program does not link: " + FirstLine(log));
            return nullptr;
        }
        p.name = prog;
        // Gives -1 for a uniform that this variant does not have or the linker removed;
        // SetUniforms tests for that where it can save work.
        auto loc = [&](const char* n) { return glGetUniformLocation(prog, n); };
        p.wvp = loc("uWVP");
        p.wv = loc("uWV");
        p.normalMatrix = loc("uNormalMatrix");
        p.scale = loc("uScale");
        p.offset = loc("uOffset");
        p.targetSize = loc("uTargetSize");
        p.matDiffuse = loc("uMatDiffuse");
        p.matAmbient = loc("uMatAmbient");
        p.matSpecular = loc("uMatSpecular");
        p.matEmissive = loc("uMatEmissive");
        p.power = loc("uPower");
        p.ambient = loc("uAmbient");
        p.lightCount = loc("uLightCount");
        p.lightDir = loc("uLightDir");
        p.lightDiffuse = loc("uLightDiffuse");
        p.lightSpecular = loc("uLightSpecular");
        p.lightAmbient = loc("uLightAmbient");
        p.texMatrix = loc("uTexMatrix");
        p.factor = loc("uFactor");
        p.alphaRef = loc("uAlphaRef");
        p.texSize = loc("uTexSize");
        p.lodScale = loc("uLodScale");
        p.mipMode = loc("uMipMode");
        // Setting a uniform acts on the program in use. Sampler units are kept by the program, so
        // they are set once here: uTexture0 reads unit 0 and so on, matching the units Draw binds.
        glUseProgram(prog);
        for (int i = 0; i < raster::kMaxStages; ++i) {
            std::string name = "uTexture" + std::to_string(i);
            GLint l = loc(name.c_str());
            if (l >= 0) glUniform1i(l, i);
        }
        ++stats.shaderVariants;
        return &p;
    }

    // Expects the program to be in use already, as the uniform calls act on the current one.
    // Uniforms keep their values between draws, so whatever the variant reads has to be sent again
    // each time.
    void SetUniforms(const Program& p, const raster::State& s, const raster::PreparedDraw& prep) {
        // Where clip coordinates land: the preparation's pixel mapping in
        // normalised device coordinates, moved by half a pixel to OpenGL's
        // pixel centres, rows in memory order (OpenGL's row 0 is the
        // target's first row).
        float tw = static_cast<float>(target.width), th = static_cast<float>(target.height);
        const raster::ScreenMapping& screen = prep.screen;
        // For a target 640 wide with halfWidth 320 and x0 320, the scale is 2·320/640 = 1 and the
        // offset 320.5·2/640 − 1 = 0.0015625, which is half a pixel. For depth, scaleZ 1 and minZ
        // 0 give 2z − 1, turning 0 to 1 into OpenGL's −1 to 1.
        const float scale[3] = {2 * screen.halfWidth / tw, 2 * screen.halfHeight / th, 2 * screen.scaleZ};
        const float offset[3] = {(screen.x0 + 0.5f) * 2 / tw - 1, (screen.y0 + 0.5f) * 2 / th - 1,
                                 2 * screen.minZ - 1};
        glUniform3fv(p.scale, 1, scale);
        glUniform3fv(p.offset, 1, offset);
        glUniform2f(p.targetSize, tw, th);
        // Pretransformed vertices are already in target coordinates and need no matrices, lights
        // or texture transforms.
        if (!prep.pretransformed) {
            glUniformMatrix4fv(p.wvp, 1, GL_FALSE, &prep.worldViewProj.m[0][0]);
            if (p.wv >= 0) glUniformMatrix4fv(p.wv, 1, GL_FALSE, &prep.worldView.m[0][0]);
            if (p.normalMatrix >= 0) glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, &prep.normalMatrix[0][0]);
            if (p.lightCount >= 0) {
                const raster::Material& m = s.material;
                auto colour = [](GLint l, const raster::ColorF& c) {
                    if (l >= 0) glUniform4f(l, c.r, c.g, c.b, c.a);
                };
                colour(p.matDiffuse, m.diffuse);
                colour(p.matAmbient, m.ambient);
                colour(p.matSpecular, m.specular);
                colour(p.matEmissive, m.emissive);
                if (p.power >= 0) glUniform1f(p.power, m.power);
                if (p.ambient >= 0)
                    glUniform3f(p.ambient, ((s.ambient >> 16) & 255) / 255.0f, ((s.ambient >> 8) & 255) / 255.0f,
                                (s.ambient & 255) / 255.0f);
                // Room for eight lights, so the prepared lightCount must not exceed that. The
                // colours are regrouped from one record per light into one array per uniform.
                float dir[8][3], diffuse[8][3], specular[8][3], ambient[8][3];
                const int n = prep.lightCount;
                for (int i = 0; i < n; ++i) {
                    const raster::CameraLight& light = prep.lights[i];
                    const raster::ColorF* cs[3] = {&light.diffuse, &light.specular, &light.ambient};
                    float(*outs[3])[3] = {diffuse, specular, ambient};
                    for (int c = 0; c < 3; ++c) dir[i][c] = light.toLight[c];
                    for (int k = 0; k < 3; ++k) {
                        outs[k][i][0] = cs[k]->r;
                        outs[k][i][1] = cs[k]->g;
                        outs[k][i][2] = cs[k]->b;
                    }
                }
                // Sent even when it is 0, or the program would go on using the lights of an
                // earlier draw.
                glUniform1i(p.lightCount, n);
                if (n) {
                    if (p.lightDir >= 0) glUniform3fv(p.lightDir, n, &dir[0][0]);
                    if (p.lightDiffuse >= 0) glUniform3fv(p.lightDiffuse, n, &diffuse[0][0]);
                    if (p.lightSpecular >= 0) glUniform3fv(p.lightSpecular, n, &specular[0][0]);
                    if (p.lightAmbient >= 0) glUniform3fv(p.lightAmbient, n, &ambient[0][0]);
                }
            }
            if (p.texMatrix >= 0) {
                float m[raster::kMaxStages][16];
                for (int i = 0; i < raster::kMaxStages; ++i) std::memcpy(m[i], &s.stages[i].transform.m[0][0], 64);
                glUniformMatrix4fv(p.texMatrix, raster::kMaxStages, GL_FALSE, &m[0][0]);
            }
        }
        // The factor and the alpha reference go out on a scale of 0 to 255, unlike the light
        // colours, which are divided by 255. 0x80FF0000 is sent as (255, 0, 0, 128).
        uint32_t f = s.textureFactor;
        if (p.factor >= 0)
            glUniform4f(p.factor, static_cast<float>((f >> 16) & 255), static_cast<float>((f >> 8) & 255),
                        static_cast<float>(f & 255), static_cast<float>(f >> 24));
        if (p.alphaRef >= 0) glUniform1f(p.alphaRef, static_cast<float>(s.alphaRef));
        if (p.texSize >= 0) {
            float size[raster::kMaxStages][2] = {}, scale[raster::kMaxStages] = {};
            // Besides -1, the values are 0 for a level of detail without mip levels, 1 for the
            // nearest level and 2 for blending two levels.
            GLint mode[raster::kMaxStages] = {};
            for (int i = 0; i < raster::kMaxStages; ++i) {
                const raster::StageState& st = s.stages[i];
                if (st.texture && st.texture->levelCount) {
                    size[i][0] = static_cast<float>(st.texture->levels[0].width);
                    size[i][1] = static_cast<float>(st.texture->levels[0].height);
                }
                scale[i] = prep.stages[i].lodScale;
                // -1: one filter and no mip levels, no level of detail needed.
                mode[i] = !prep.stages[i].needsLod ? -1 : st.mipFilter == raster::MipFilter::Point ? 1
                                                     : st.mipFilter == raster::MipFilter::Linear ? 2 : 0;
            }
            glUniform2fv(p.texSize, raster::kMaxStages, &size[0][0]);
            if (p.lodScale >= 0) glUniform1fv(p.lodScale, raster::kMaxStages, scale);
            if (p.mipMode >= 0) glUniform1iv(p.mipMode, raster::kMaxStages, mode);
        }
    }

};

namespace {

// Describes the vertices to OpenGL. Attributes the layout lacks are switched off and given a
// constant instead: a zero normal, white diffuse, black specular. Both halves are set on every
// draw, because the vertex array keeps what the previous layout enabled.
void BindVertexLayout(const raster::VertexLayout& l) {
    auto pointer = [&](GLuint index, GLint size, GLenum type, bool normalised, int32_t offset) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, type, normalised ? GL_TRUE : GL_FALSE, static_cast<GLsizei>(l.stride),
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    };
    pointer(kAttrPosition, l.pretransformed ? 4 : 3, GL_FLOAT, false, 0);
    if (l.normal >= 0) {
        pointer(kAttrNormal, 3, GL_FLOAT, false, l.normal);
    } else {
        glDisableVertexAttribArray(kAttrNormal);
        glVertexAttrib4f(kAttrNormal, 0, 0, 0, 1);
    }
    if (l.diffuse >= 0) {
        // The special size GL_BGRA reads a colour stored as the bytes blue, green, red, alpha, and
        // normalising turns 0 to 255 into 0 to 1.
        pointer(kAttrDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, true, l.diffuse);
    } else {
        glDisableVertexAttribArray(kAttrDiffuse);
        glVertexAttrib4f(kAttrDiffuse, 1, 1, 1, 1);
    }
    if (l.specular >= 0) {
        pointer(kAttrSpecular, GL_BGRA, GL_UNSIGNED_BYTE, true, l.specular);
    } else {
        glDisableVertexAttribArray(kAttrSpecular);
        glVertexAttrib4f(kAttrSpecular, 0, 0, 0, 0);
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(raster::kMaxTexCoordSets); ++i) {
        GLuint index = kAttrTex0 + i;
        if (i < l.texCoordSets) {
            // Components a set does not supply are filled in by OpenGL: a set of two floats
            // arrives as (u, v, 0, 1).
            pointer(index, l.texCoordSize[i], GL_FLOAT, false, l.texCoord[i]);
        } else {
            glDisableVertexAttribArray(index);
            glVertexAttrib4f(index, 0, 0, 0, 1);
        }
    }
}

}  // namespace

// Makes no OpenGL objects; Create calls Init for that once the context is current.
Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

// Writes outstanding drawing back, so the target's memory must still be alive here. The OpenGL
// objects are deleted afterwards, when impl_ is destroyed.
Renderer::~Renderer() {
    if (impl_ && MakeCurrent()) impl_->Finish();
}

// Returns null with the reason in why when any step fails. A renderer whose Init failed is
// destroyed on return, which deletes whatever objects it had made.
std::unique_ptr<Renderer> Renderer::Create(std::string* why) {
    if (!ContextAvailable(why)) {
        if (why && why->empty()) *why = "no OpenGL context";
        return nullptr;
    }
    if (!MakeCurrent()) {
        if (why) *why = "the OpenGL context could not be made current";
        return nullptr;
    }
    std::unique_ptr<Renderer> r(new Renderer());
    if (!r->impl_->Init()) {
        if (why) *why = "the OpenGL objects could not be made";
        return nullptr;
    }
    return r;
}

raster::Result Renderer::SetTarget(const raster::RenderTarget& t, const raster::DepthBuffer* depth) {
    uint32_t bpp = TargetBytes(t.format);
    // The pitch must hold a full row: 640 pixels of R5G6B5 need at least 1280 bytes. The product
    // is formed in 64 bits. Bottom-up pictures, with a negative pitch, are refused.
    if (!t.pixels || t.width == 0 || t.height == 0 || t.width > 16384 || t.height > 16384 || t.pitch <= 0 ||
        static_cast<uint64_t>(t.pitch) < uint64_t{t.width} * bpp)
        return raster::Result::InvalidArgument;
    if (depth) {
        uint32_t zb = depth->format == DepthFormat::D16 ? 2 : 4;
        // The depth buffer must cover the whole target, and its pitch must be a whole number of
        // pixels because the transfers state row lengths in pixels.
        if (!depth->pixels || depth->width < t.width || depth->height < t.height || depth->pitch <= 0 ||
            static_cast<uint64_t>(depth->pitch) < uint64_t{depth->width} * zb || depth->pitch % zb != 0)
            return raster::Result::InvalidArgument;
    }
    Impl& m = *impl_;
    if (!m.failure.empty()) return raster::Result::NoTarget;
    if (!MakeCurrent()) return m.ContextLost();
    // Setting the same target again costs nothing and keeps the GPU copy. It does not notice
    // memory the caller changed in the meantime; a Flush before such a change makes the next draw
    // upload it.
    bool same = m.hasTarget && m.target.pixels == t.pixels && m.target.width == t.width &&
                m.target.height == t.height && m.target.pitch == t.pitch && m.target.format == t.format &&
                m.hasDepth == (depth != nullptr) &&
                (!depth || (m.depth.pixels == depth->pixels && m.depth.pitch == depth->pitch &&
                            m.depth.format == depth->format && m.depth.width == depth->width &&
                            m.depth.height == depth->height));
    if (same) return raster::Result::Ok;
    // Must run before the new description is stored, since it writes the old picture back using
    // the old pointers, size and pitch.
    m.Finish();
    m.target = t;
    m.hasTarget = true;
    m.hasDepth = depth != nullptr;
    if (depth) m.depth = *depth;
    m.EnsureFramebuffer();
    m.colorOnGpu = m.depthOnGpu = false;
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE ? raster::Result::Ok
                                                                                 : raster::Result::InvalidArgument;
}

raster::Result Renderer::Clear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, uint32_t color,
                               float z, uint32_t stencil) {
    Impl& m = *impl_;
    if (!m.failure.empty()) return raster::Result::NoTarget;
    raster::Scissor area;
    bool clears;
    // The check comes before any OpenGL call, so a refused or empty clear leaves everything as it
    // was. From here on the rectangle is the one in area.
    raster::Result checked = raster::PrepareClear(x0, y0, x1, y1, flags, m.Facts(), &area, &clears);
    if (checked != raster::Result::Ok || !clears) return checked;
    if (!MakeCurrent()) return m.ContextLost();
    auto w = static_cast<int32_t>(m.target.width), h = static_cast<int32_t>(m.target.height);
    x0 = area.x0, y0 = area.y0, x1 = area.x1, y1 = area.y1;
    // A clear of the full target replaces every pixel, so the old contents need not be uploaded
    // first.
    bool whole = x0 == 0 && y0 == 0 && x1 == w && y1 == h;
    GLbitfield mask = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, m.fbo);
    if (flags & raster::kClearTarget) {
        m.PrepareColor(whole);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(((color >> 16) & 255) / 255.0f, ((color >> 8) & 255) / 255.0f, (color & 255) / 255.0f,
                     (color >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
        m.colorDirty = true;
    }
    bool clearsZ = (flags & raster::kClearZ) != 0, clearsStencil = (flags & raster::kClearStencil) != 0;
    if (m.hasDepth && (clearsZ || clearsStencil)) {
        // Says whether the clear replaces everything stored in a depth pixel. D24S8 keeps the
        // stencil beside the depth, so clearing depth alone still needs the upload, or the old
        // stencil values would be lost.
        bool stencilToo = m.depth.format != DepthFormat::D24S8 || clearsStencil;
        m.PrepareDepth(whole && clearsZ && stencilToo);
        if (clearsZ) {
            // glClear obeys the depth mask, which a draw without depth writes leaves off.
            glDepthMask(GL_TRUE);
            // Clamping does not catch a NaN, so it is replaced by 1, the far end of the range.
            glClearDepth(std::isnan(z) ? 1.0 : std::clamp(static_cast<double>(z), 0.0, 1.0));
            mask |= GL_DEPTH_BUFFER_BIT;
        }
        if (clearsStencil && m.depth.format == DepthFormat::D24S8) {
            glStencilMask(0xFF);
            glClearStencil(static_cast<GLint>(stencil & 0xFF));
            mask |= GL_STENCIL_BUFFER_BIT;
        }
        m.depthDirty = true;
    }
    // Reached with nothing to do when, for instance, only the stencil is to be cleared and the
    // depth format has none.
    if (!mask) return raster::Result::Ok;
    // glClear ignores the viewport but obeys the scissor, which is what confines it to the
    // rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, x1 - x0, y1 - y0);
    glClear(mask);
    return raster::Result::Ok;
}

// Works in a fixed order: check, triangle list, textures, program, then the target uploads and
// finally the OpenGL state and the draw call. Everything that can refuse the draw comes before the
// picture is touched.
raster::Result Renderer::Draw(const raster::State& state, raster::Primitive primitive,
                              const raster::VertexLayout& layout, const void* vertices, uint32_t vertexCount,
                              const uint16_t* indices, uint32_t indexCount) {
    Impl& m = *impl_;
    if (!m.failure.empty()) return raster::Result::NoTarget;
    raster::PreparedDraw& prep = m.prepared;
    raster::Result checked =
        raster::PrepareDraw(state, primitive, layout, vertices, vertexCount, indices, indexCount, m.Facts(), &prep);
    if (checked != raster::Result::Ok || prep.drawsNothing) return checked;
    if (!MakeCurrent()) return m.ContextLost();

    // Triangles in the rasterizer's order and winding.
    std::vector<uint32_t>& tri = m.indexScratch;
    tri.clear();
    // Without an index list the vertices are taken in their stored order. The indices are widened
    // to 32 bits, since such a draw can have more vertices than 16 bits can count.
    auto at = [&](uint32_t i) -> uint32_t { return indices ? indices[i] : i; };
    // Strips and fans are expanded into separate triangles, so one draw call fits every primitive.
    // A strip of 4 vertices becomes 2 triangles, or 6 indices.
    raster::ForEachTriangle(primitive, prep.count,
                            [&](uint32_t i, uint32_t j, uint32_t k) { tri.insert(tri.end(), {at(i), at(j), at(k)}); });

    // Textures of the stages that read one.
    const TextureEntry* entries[raster::kMaxStages] = {};
    for (int i = 0; i < prep.stageCount; ++i)
        if (prep.stages[i].samples) entries[i] = m.Upload(*state.stages[i].texture);
    ProgramKey key = MakeProgramKey(state, layout, prep);
    // A texture that failed to upload has recorded a failure and left a null entry, so the draw
    // must stop here before that entry is used.
    const Program* program = m.failure.empty() ? m.ProgramFor(key) : nullptr;
    if (!program) {
        m.DropTransient();
        return m.failure.empty() ? raster::Result::InvalidArgument : raster::Result::NoTarget;
    }

    const bool depthTest = prep.depthTest;
    // Has to come before the stage textures are bound, because an upload binds the target's own
    // texture to unit 0. The old picture is always needed, as a draw may cover only part of it.
    m.PrepareColor(false);
    // Without a depth test the depth buffer is neither read nor written and can stay in memory.
    if (depthTest) m.PrepareDepth(false);

    glBindFramebuffer(GL_FRAMEBUFFER, m.fbo);
    // The viewport spans the whole target because SetUniforms already maps positions to it; the
    // scissor does the trimming.
    glViewport(0, 0, static_cast<GLsizei>(m.target.width), static_cast<GLsizei>(m.target.height));
    glEnable(GL_SCISSOR_TEST);
    const raster::Scissor& sc = prep.scissor;
    glScissor(sc.x0, sc.y0, sc.x1 - sc.x0, sc.y1 - sc.y0);
    glUseProgram(program->name);
    m.SetUniforms(*program, state, prep);
    for (int i = 0; i < key.stageCount; ++i) {
        if (!key.stages[i].textured) continue;
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, entries[i]->name);
        m.SetSampler(i, state.stages[i], prep.stages[i]);
    }
    // Back to unit 0, where later uploads bind their textures.
    glActiveTexture(GL_TEXTURE0);

    if (depthTest) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunc(state.zFunc));
        glDepthMask(prep.depthWrite ? GL_TRUE : GL_FALSE);
    } else {
        // Turning the test off stops depth writes as well, so the mask needs no change.
        glDisable(GL_DEPTH_TEST);
    }
    if (layout.pretransformed) {
        // Depth outside [0, 1] is clipped away (the rasterizer discards it).
        glDisable(GL_DEPTH_CLAMP);
        glDisable(GL_CLIP_DISTANCE0);
        glDisable(GL_CLIP_DISTANCE1);
    } else {
        // Near and far planes as clip distances, depth clamped to [0, 1].
        glEnable(GL_DEPTH_CLAMP);
        glEnable(GL_CLIP_DISTANCE0);
        glEnable(GL_CLIP_DISTANCE1);
    }
    switch (state.cull) {
    case raster::Cull::None: glDisable(GL_CULL_FACE); break;
    case raster::Cull::CW:
        // Clockwise triangles are OpenGL's front faces here, because rows run downwards on the
        // screen and upwards in OpenGL. (0,0), (10,0), (0,10) turns clockwise on the screen but
        // counter-clockwise with y pointing up, which Init declared to be the front.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    default:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    }
    if (state.alphaBlend) {
        bool dstAlpha = TargetHasAlpha(m.target.format);
        GLenum srcRgb, srcA, dstRgb, dstA;
        BlendFactor(state.srcBlend, dstAlpha, &srcRgb, &srcA);
        BlendFactor(state.dstBlend, dstAlpha, &dstRgb, &dstA);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFuncSeparate(srcRgb, dstRgb, srcA, dstA);
    } else {
        glDisable(GL_BLEND);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (prep.dither) m.ditherUsed = true;

    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vertexBuffer);
    // All vertices are copied into fresh storage on each draw, so the caller may reuse its array
    // as soon as Draw returns.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uint64_t{vertexCount} * layout.stride), vertices,
                 GL_STREAM_DRAW);
    // Must follow the binding and filling of the vertex buffer, since each attribute pointer
    // refers to the buffer bound at that moment.
    BindVertexLayout(layout);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(tri.size() * sizeof(uint32_t)), tri.data(),
                 GL_STREAM_DRAW);
    // The null pointer is an offset of 0 into the bound index buffer.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(tri.size()), GL_UNSIGNED_INT, nullptr);

    m.colorDirty = true;
    // A draw that only tests depth leaves the copy equal to memory, so reading it back would be
    // wasted.
    if (prep.depthWrite) m.depthDirty = true;
    m.DropTransient();
    return raster::Result::Ok;
}

// Uploads a texture ahead of its first draw. One without an ID is ignored, as it could not be
// found again and would only be uploaded a second time.
void Renderer::LoadTexture(const raster::Texture& texture) {
    if (!texture.contentId || !impl_->failure.empty()) return;
    if (!MakeCurrent()) {
        impl_->ContextLost();
        return;
    }
    impl_->Upload(texture);
}

// After a successful flush the memory holds the picture and the caller may read or change it; the
// next clear or draw takes it up from there.
void Renderer::Flush() {
    if (!impl_->failure.empty()) return;
    if (!MakeCurrent()) {
        impl_->ContextLost();
        return;
    }
    impl_->Finish();
}

// For contents that are gone or about to change under the same ID; an unknown ID does nothing. If
// the context cannot be made current the entry is kept, so the texture's name is not lost and can
// still be deleted later.
void Renderer::ForgetTexture(uint64_t contentId) {
    auto found = impl_->textures.find(contentId);
    if (found == impl_->textures.end() || !MakeCurrent()) return;
    glDeleteTextures(1, &found->second.name);
    impl_->textures.erase(found);
}

Renderer::Stats Renderer::GetStats() const { return impl_->stats; }

const std::string& Renderer::Failure() const { return impl_->failure; }

}  // namespace zg::gl
