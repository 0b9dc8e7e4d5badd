// The reference renderer: the device's draw calls translated into
// fixed-function OpenGL calls of a compatibility context.
#include "testkit/reference/reference_renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
// glext.h declares the functions called directly below, such as glGenSamplers and glClipControl,
// only when this macro is defined before the GL headers are included.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace zg::reference {
namespace {

using raster::Address;
using raster::Blend;
using raster::Cmp;
using raster::PixelFormat;
using raster::TexOp;
using raster::TextureFormat;

// The viewport's shift along the rows that puts a device screen point on
// the same pixel (see the header).
constexpr float kRowShift = 0.5f;
// With row ties given to the triangle below: the drawing moves up by 1/128
// of a pixel. Less than llvmpipe's 1/256 sub-pixel step would be lost to its
// snapping; 1/128 puts every pixel centre that lies on a horizontal edge just
// below it, and moves nothing else by more than 1/128 of a pixel.
constexpr float kRowTieNudge = 1.0f / 128.0f;

// ---- Device enumerations to OpenGL names -------------------------------

GLenum Compare(Cmp c) {
  switch (c) {
    case Cmp::Never: return GL_NEVER;
    case Cmp::Less: return GL_LESS;
    case Cmp::Equal: return GL_EQUAL;
    case Cmp::LessEqual: return GL_LEQUAL;
    case Cmp::Greater: return GL_GREATER;
    case Cmp::NotEqual: return GL_NOTEQUAL;
    case Cmp::GreaterEqual: return GL_GEQUAL;
    case Cmp::Always: return GL_ALWAYS;
  }
  // A value with no case above ends here, and GL_ALWAYS lets every fragment pass the test.
  return GL_ALWAYS;
}

// Serves the source and the destination factor alike; ApplyFixedState calls it once for each.
GLenum BlendFactor(Blend b) {
  switch (b) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
  }
  // A value with no case above leaves its side of the blend unscaled.
  return GL_ONE;
}

GLenum Wrap(Address a) {
  switch (a) {
    case Address::Wrap: return GL_REPEAT;
    case Address::Mirror: return GL_MIRRORED_REPEAT;
    // GL_CLAMP_TO_EDGE stops at the centre of the edge texel, so linear filtering never mixes in
    // the border colour; plain GL_CLAMP would do so at the edges.
    case Address::Clamp: return GL_CLAMP_TO_EDGE;
    // The colour read outside the texture is the GL_TEXTURE_BORDER_COLOR that ApplyStages sets on
    // the stage's sampler.
    case Address::Border: return GL_CLAMP_TO_BORDER;
  }
  return GL_REPEAT;
}

GLenum PrimitiveMode(raster::Primitive p) {
  switch (p) {
    case raster::Primitive::PointList: return GL_POINTS;
    case raster::Primitive::LineList: return GL_LINES;
    case raster::Primitive::LineStrip: return GL_LINE_STRIP;
    case raster::Primitive::TriangleList: return GL_TRIANGLES;
    case raster::Primitive::TriangleStrip: return GL_TRIANGLE_STRIP;
    case raster::Primitive::TriangleFan: return GL_TRIANGLE_FAN;
  }
  return GL_TRIANGLES;
}

// 0xAARRGGBB as four floats r, g, b, a.
void Unpack(uint32_t c, float out[4]) {
  // For 0x80FF4000 the results are r = 255/255 = 1, g = 64/255 ≈ 0.251, b = 0 and a = 128/255 ≈
  // 0.502.
  out[0] = static_cast<float>((c >> 16) & 255) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 255) / 255.0f;
  out[2] = static_cast<float>(c & 255) / 255.0f;
  // An unsigned shift by 24 leaves just the top 8 bits, so no mask is needed.
  out[3] = static_cast<float>(c >> 24) / 255.0f;
}

// ---- Target formats ----------------------------------------------------

struct TargetFormat {
  // SetTarget uploads with this format and type, and Flush reads back with the same pair, so the
  // pixels return to the caller's memory in the layout they came in.
  GLenum internal, format, type;
  // Bytes per pixel, which turn a pitch in bytes into the row length in pixels that OpenGL wants.
  uint32_t bytes;
};

// The internal format has the target's own channel depths, so blending reads and rounds to the
// same number of bits as the memory picture holds.
TargetFormat TargetFormatOf(PixelFormat f) {
  switch (f) {
    case PixelFormat::R5G6B5: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    // The _REV type packs the first component lowest: blue in bits 0 to 4, green in 5 to 9, red in
    // 10 to 14. GL_RGB5 stores no alpha, so a read-back returns alpha 1 and sets bit 15.
    case PixelFormat::X1R5G5B5: return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
    case PixelFormat::X8R8G8B8: return {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4};
    case PixelFormat::A8R8G8B8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4};
  }
  return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4};
}

// ---- Texture formats ---------------------------------------------------

struct TextureUpload {
  // Exactly one of bytes and blockBytes is set for a supported format, and UploadTexture chooses
  // the plain or the compressed path by blockBytes.
  GLenum internal = 0, format = 0, type = 0;
  uint32_t bytes = 0;        // per texel; 0 for block-compressed
  uint32_t blockBytes = 0;   // per 4 × 4 block
};

// Fills *u and returns true, or returns false and leaves *u as it was.
bool TextureUploadOf(TextureFormat f, TextureUpload* u) {
  switch (f) {
    case TextureFormat::A8R8G8B8: *u = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0}; return true;
    case TextureFormat::X8R8G8B8: *u = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0}; return true;
    case TextureFormat::R8G8B8: *u = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, 0}; return true;
    case TextureFormat::R5G6B5: *u = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 0}; return true;
    case TextureFormat::A1R5G5B5: *u = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0}; return true;
    case TextureFormat::X1R5G5B5: *u = {GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0}; return true;
    case TextureFormat::A4R4G4B4: *u = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 0}; return true;
    case TextureFormat::X4R4G4B4: *u = {GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 0}; return true;
    // A luminance texel is read as r = g = b = L with alpha 1, so the combiners need no special
    // case for it.
    case TextureFormat::L8: *u = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 0}; return true;
    // The two bytes of a texel are taken in memory order, luminance first and alpha second, which
    // is the little-endian layout of 0xAALL.
    case TextureFormat::A8L8: *u = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2, 0}; return true;
    // The RGBA variant of DXT1 gives alpha 0 to the transparent texels of a three-colour block;
    // the RGB variant would make them opaque.
    case TextureFormat::DXT1: *u = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 8}; return true;
    case TextureFormat::DXT3: *u = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16}; return true;
    case TextureFormat::DXT5: *u = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16}; return true;
    default: return false;  // palettes, A4L4 and premultiplied DXT have no fixed-function twin here
  }
}

// Uploads every level of a texture into a new texture object; 0 when the
// format has no upload here.
GLuint UploadTexture(const raster::Texture& t) {
  TextureUpload u;
  // A texture without levels is refused here, because levelCount - 1 is unsigned and would wrap
  // when the maximum level is set below.
  if (!TextureUploadOf(t.format, &u) || t.levelCount == 0) return 0;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // The default alignment of 4 would round the start of each row up, which is wrong for tight rows
  // of 1, 2 or 3-byte texels.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (uint32_t l = 0; l < t.levelCount; ++l) {
    const raster::TextureLevel& level = t.levels[l];
    GLint lw = static_cast<GLint>(level.width), lh = static_cast<GLint>(level.height);
    // Compressed uploads take one contiguous run of blocks, so these levels are copied first; the
    // others are read straight from the level's memory through the row length.
    if (u.blockBytes) {
      // Rows of blocks copied tight, whatever their pitch.
      uint32_t bw = (level.width + 3) / 4, bh = (level.height + 3) / 4;
      // Partial blocks count as whole ones: a level 10 texels wide has (10 + 3) / 4 = 3 blocks per
      // row, and a 1 × 1 level still has one block.
      std::vector<uint8_t> tight(static_cast<size_t>(bw) * bh * u.blockBytes);
      for (uint32_t row = 0; row < bh; ++row)
        std::memcpy(tight.data() + static_cast<size_t>(row) * bw * u.blockBytes,
                    static_cast<const uint8_t*>(level.data) + static_cast<size_t>(row) * level.pitch,
                    static_cast<size_t>(bw) * u.blockBytes);
      glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), u.internal, lw, lh, 0,
                             static_cast<GLsizei>(tight.size()), tight.data());
    } else {
      // The row length is counted in texels, so the pitch is divided by the texel size: 64 bytes
      // of 2-byte texels make 32. It is set for each level because the pitch differs between
      // levels.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, level.pitch / static_cast<GLint>(u.bytes));
      glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), static_cast<GLint>(u.internal), lw, lh, 0, u.format, u.type,
                   level.data);
    }
  }
  // Unpack state belongs to the context and outlives this call, so the row length goes back to 0,
  // meaning rows as wide as the image.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // The default maximum level is 1000. A chain that stops before 1 × 1 would then be incomplete,
  // and a mipmapping filter would sample nothing useful from it.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t.levelCount - 1));
  return name;
}

// ---- Texture stages ----------------------------------------------------

// The source and operand of a stage argument, for a colour (rgb) or an
// alpha combiner. False for the specular colour, which no combiner reads.
bool Argument(uint8_t a, bool rgb, GLenum* source, GLenum* operand) {
  // The low bits choose the source, and the flag bits handled below choose which part of it is
  // read and whether it is inverted.
  switch (a & raster::arg::kSourceMask) {
    case raster::arg::kDiffuse: *source = GL_PRIMARY_COLOR; break;
    // On unit 0 GL_PREVIOUS is the primary colour, so "current" in the first stage means the
    // diffuse colour.
    case raster::arg::kCurrent: *source = GL_PREVIOUS; break;
    case raster::arg::kTexture: *source = GL_TEXTURE; break;
    case raster::arg::kFactor: *source = GL_CONSTANT; break;
    // The outputs stay unset here, so a caller must test the result before it uses them. The
    // refusal goes up through Combiner and ApplyStages and ends as InvalidArgument from Draw.
    default: return false;
  }
  // An alpha combiner accepts only alpha operands, so the replicate flag matters for colour alone.
  bool alpha = !rgb || (a & raster::arg::kAlphaReplicate);
  // Complement and replicate combine: a colour argument of diffuse with both flags reads 1 − α of
  // the primary colour in all three channels.
  bool complement = a & raster::arg::kComplement;
  if (alpha)
    *operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
  else
    *operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
  return true;
}

// Sets one combiner (GL_COMBINE_RGB or GL_COMBINE_ALPHA) of the active unit
// to a stage operation on arguments a1 and a2. Operations with a third
// term take it as argument 2 of GL_INTERPOLATE or of
// GL_MODULATE_ADD_ATI (a0·a2 + a1).
bool Combiner(bool rgb, TexOp op, uint8_t a1, uint8_t a2) {
  // The colour and alpha combiners have parallel sets of names, so one switch serves both once the
  // names are chosen here.
  const GLenum combine = rgb ? GL_COMBINE_RGB : GL_COMBINE_ALPHA;
  const GLenum src[3] = {GLenum{rgb ? GLenum{GL_SRC0_RGB} : GLenum{GL_SRC0_ALPHA}},
                         GLenum{rgb ? GLenum{GL_SRC1_RGB} : GLenum{GL_SRC1_ALPHA}},
                         GLenum{rgb ? GLenum{GL_SRC2_RGB} : GLenum{GL_SRC2_ALPHA}}};
  const GLenum operandName[3] = {GLenum{rgb ? GLenum{GL_OPERAND0_RGB} : GLenum{GL_OPERAND0_ALPHA}},
                                 GLenum{rgb ? GLenum{GL_OPERAND1_RGB} : GLenum{GL_OPERAND1_ALPHA}},
                                 GLenum{rgb ? GLenum{GL_OPERAND2_RGB} : GLenum{GL_OPERAND2_ALPHA}}};
  const GLenum scaleName = rgb ? GL_RGB_SCALE : GL_ALPHA_SCALE;
  // Puts a stage argument into slot i. It returns false when the argument has no source in OpenGL,
  // so the cases below can chain their calls with &&.
  auto set = [&](int i, uint8_t a) {
    GLenum s, o;
    if (!Argument(a, rgb, &s, &o)) return false;
    glTexEnvi(GL_TEXTURE_ENV, src[i], static_cast<GLint>(s));
    glTexEnvi(GL_TEXTURE_ENV, operandName[i], static_cast<GLint>(o));
    return true;
  };
  // Puts the alpha of a given source into slot i, complemented if asked. This form works in both
  // the colour and the alpha combiner.
  auto setAlphaOf = [&](int i, GLenum source, bool complement) {
    glTexEnvi(GL_TEXTURE_ENV, src[i], static_cast<GLint>(source));
    glTexEnvi(GL_TEXTURE_ENV, operandName[i], complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA);
  };
  // The scale is written together with the mode every time, since a factor of 2 or 4 from an
  // earlier draw would otherwise stay on the unit. OpenGL accepts only 1, 2 and 4.
  auto mode = [&](GLenum m, float scale) {
    glTexEnvi(GL_TEXTURE_ENV, combine, static_cast<GLint>(m));
    glTexEnvf(GL_TEXTURE_ENV, scaleName, scale);
  };
  // The cases set only the slots their mode reads; whatever an earlier draw left in the other
  // slots is ignored.
  switch (op) {
    case TexOp::Disable:  // alpha only: the current alpha goes on
      // This case serves the alpha combiner only, because ApplyStages switches a unit off before
      // it gets here with a disabled colour operation.
      mode(GL_REPLACE, 1);
      setAlphaOf(0, GL_PREVIOUS, false);
      return true;
    case TexOp::SelectArg1: mode(GL_REPLACE, 1); return set(0, a1);
    case TexOp::SelectArg2: mode(GL_REPLACE, 1); return set(0, a2);
    case TexOp::Modulate: mode(GL_MODULATE, 1); return set(0, a1) && set(1, a2);
    case TexOp::Modulate2x: mode(GL_MODULATE, 2); return set(0, a1) && set(1, a2);
    // The product is scaled before it is clamped to 1: 0.5 · 0.25 · 4 = 0.5, while 0.5 · 0.75 · 4
    // = 1.5 becomes 1.
    case TexOp::Modulate4x: mode(GL_MODULATE, 4); return set(0, a1) && set(1, a2);
    case TexOp::Add: mode(GL_ADD, 1); return set(0, a1) && set(1, a2);
    // Computes a1 + a2 − 0.5, so 0.5 is the neutral value: 0.75 with 0.5 stays 0.75.
    case TexOp::AddSigned: mode(GL_ADD_SIGNED, 1); return set(0, a1) && set(1, a2);
    case TexOp::AddSigned2x: mode(GL_ADD_SIGNED, 2); return set(0, a1) && set(1, a2);
    // Slot 0 minus slot 1, that is a1 − a2, clamped at 0; swapping the two slots would change the
    // result.
    case TexOp::Subtract: mode(GL_SUBTRACT, 1); return set(0, a1) && set(1, a2);
    case TexOp::AddSmooth: {
      // a1 + a2 − a1·a2 = a2·(1 − a1) + a1.
      mode(GL_MODULATE_ADD_ATI, 1);
      GLenum s, o;
      // Slot 0 takes a2 and slot 1 takes a1, since the mode multiplies slots 0 and 2 and adds slot
      // 1. Argument is asked again for a1, because slot 2 needs the same source with the opposite
      // operand. With both arguments 0.5 the result is 0.5 · 0.5 + 0.5 = 0.75.
      if (!set(0, a2) || !set(1, a1) || !Argument(a1, rgb, &s, &o)) return false;
      // Turns the operand of a1 into its complement. An a1 that is already complemented gets the
      // plain operand, as 1 − (1 − x) = x.
      GLenum inverse = o == GL_SRC_COLOR       ? GL_ONE_MINUS_SRC_COLOR
                       : o == GL_SRC_ALPHA     ? GL_ONE_MINUS_SRC_ALPHA
                       : o == GL_ONE_MINUS_SRC_COLOR ? GL_SRC_COLOR
                                                     : GL_SRC_ALPHA;
      glTexEnvi(GL_TEXTURE_ENV, src[2], static_cast<GLint>(s));
      glTexEnvi(GL_TEXTURE_ENV, operandName[2], static_cast<GLint>(inverse));
      return true;
    }
    case TexOp::BlendDiffuseAlpha:
    case TexOp::BlendTextureAlpha:
    case TexOp::BlendFactorAlpha:
    case TexOp::BlendCurrentAlpha: {
      // a1·α + a2·(1 − α).
      mode(GL_INTERPOLATE, 1);
      // The operation names whose alpha is the weight, whatever a1 and a2 are; the last branch is
      // BlendCurrentAlpha, the result of the stage before.
      GLenum alphaSource = op == TexOp::BlendDiffuseAlpha   ? GL_PRIMARY_COLOR
                           : op == TexOp::BlendTextureAlpha ? GL_TEXTURE
                           : op == TexOp::BlendFactorAlpha  ? GL_CONSTANT
                                                            : GL_PREVIOUS;
      // GL_INTERPOLATE computes slot0 · slot2 + slot1 · (1 − slot2). With a1 = 1, a2 = 0.2 and α =
      // 0.25 that is 0.25 + 0.15 = 0.4.
      if (!set(0, a1) || !set(1, a2)) return false;
      setAlphaOf(2, alphaSource, false);
      return true;
    }
    case TexOp::BlendTextureAlphaPM:
      // a1 + a2·(1 − α of the texture).
      mode(GL_MODULATE_ADD_ATI, 1);
      // Here a1 is added unscaled, as its colour already contains the alpha. With a1 = 0.25, a2 =
      // 0.5 and α = 0.5 the result is 0.25 + 0.5 · 0.5 = 0.5.
      if (!set(0, a2) || !set(1, a1)) return false;
      setAlphaOf(2, GL_TEXTURE, true);
      return true;
  }
  // An operation with no case above is refused rather than approximated, and Draw then returns
  // InvalidArgument.
  return false;
}

// The device's own rule for the coordinates a stage reads: a set of n < 4
// coordinates is extended with a 1 after its last one, and the transform's
// first two results are used as they are (no division). OpenGL divides by
// the fourth result, so the fourth coordinate is made 1 and the matrix's
// fourth row and column are those of the identity; the device's fourth
// coordinate is 0 for sets of up to three, so that row added nothing there.
void StageCoordinates(const raster::StageState& st, const raster::VertexLayout& l, const uint8_t* vertices,
                      uint32_t count, bool transformed, std::vector<float>& out, float matrix[16]) {
  // Only the low 16 bits hold the number of the coordinate set; the upper bits are dropped.
  uint32_t set = st.texCoordIndex & 0xFFFF;
  // Four floats per vertex, zeroed first, so a vertex whose set does not exist ends up with (0, 0,
  // 0, 1).
  out.assign(static_cast<size_t>(count) * 4, 0.0f);
  for (uint32_t i = 0; i < count; ++i) {
    float* c = &out[static_cast<size_t>(i) * 4];
    if (set < l.texCoordSets) {
      uint32_t size = l.texCoordSize[set];
      // The copy goes through memcpy because the vertex data is a byte stream with an arbitrary
      // stride. The size must not exceed 4, or the copy would run into the next vertex.
      std::memcpy(c, vertices + static_cast<size_t>(i) * l.stride + l.texCoord[set], 4 * size);
      // For a transformed set (u, v) becomes (u, v, 1), so the third row of the matrix acts as a
      // translation. Without a transform the third coordinate stays 0.
      if (transformed && size < 3) c[size] = 1.0f;
    }
    // Comes after the copy on purpose: it also replaces a fourth coordinate from the vertex, so
    // that OpenGL's division by it changes nothing.
    c[3] = 1.0f;
  }
  // Indices 0, 5, 10 and 15 are the diagonal of a 4 × 4 matrix.
  for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  if (!transformed) return;
  // Row r of the device matrix goes to matrix[r * 4 ...], which OpenGL takes as column r. Row
  // vectors times the device matrix thus equal OpenGL's matrix times column vectors, and no
  // transpose is needed.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) matrix[r * 4 + c] = st.transform.m[r][c];
}

// ---- The context ---------------------------------------------------------

bool HasExtension(const char* list, const char* name) {
  // eglQueryString returns null where client extensions are not supported, which counts as not
  // having the extension.
  if (!list) return false;
  size_t n = std::strlen(name);
  // Only whole words match, so a name that is the beginning of a longer extension name is passed
  // over. Testing p == list first avoids reading before the string, and p[n] is at worst its
  // terminator.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

// ftransform gives exactly the position of the fixed-function pipeline, so the id pass covers the
// same pixels as the draw it repeats.
const char* kIdVertexShader =
    "#version 150 compatibility\n"
    "void main() { gl_Position = ftransform(); }\n";
// Ids start at 1 so that 0 can mean an uncovered pixel. Each channel holds 8 bits exactly: id 300
// = 256 + 44 is written as red 44, green 1, blue 0. Ids stay distinct up to 2^24 − 1.
const char* kIdFragmentShader =
    "#version 150\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  int id = gl_PrimitiveID + 1;\n"
    "  colour = vec4(float(id & 255), float((id >> 8) & 255), float((id >> 16) & 255), 255.0) / 255.0;\n"
    "}\n";

// Returns 0 when the text does not compile; Create tests for that before it links the program.
GLuint Shader(GLenum type, const char* text) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  return ok ? s : 0;
}

}  // namespace

// Holds the context and what must last between calls. SetTarget loads the caller's pixels into the
// colour texture, Clear and Draw change that texture, and Flush copies it back to the caller. Draw
// calls the Apply methods before its draw call and MarkEdges after it, as the id pass reuses the
// matrices and vertex arrays set for the draw.
struct Renderer::Impl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  // The colour and depth textures attached to fbo; SetTarget replaces both.
  GLuint fbo = 0, colour = 0, depth = 0;
  // A second framebuffer of the same size, which receives triangle numbers in MarkEdges and never
  // the picture.
  GLuint idFbo = 0, idColour = 0, idProgram = 0;
  // A single white texel, bound for a running stage that has no texture.
  GLuint white = 0;
  // One sampler per stage overrides the texture's own filter and wrap settings, so a cached
  // texture can be used with different settings in each stage.
  GLuint samplers[raster::kMaxStages] = {};
  // A copy of the caller's description with its pixel pointer, not of the pixels. Flush writes
  // through that pointer, so the memory must stay valid for as long as Flush may be called.
  raster::RenderTarget target{};
  // The depth texture exists even without a depth buffer from the caller; hasDepth decides whether
  // draws and clears use it.
  bool hasTarget = false, hasDepth = false;
  float rowShift = kRowShift;
  bool keepEdgeMask = true;
  // Textures by contentId, uploaded at first use and kept until the renderer is destroyed. An id
  // found here is not uploaded again, so changed texels need a new id.
  std::map<uint64_t, GLuint> textures;
  // One byte per pixel, 1 at a triangle edge. Marks add up over draws, and SetTarget sets them
  // back to 0.
  std::vector<uint8_t> edges;

  // OpenGL calls go to whatever context is current on the thread, so the public methods that use
  // OpenGL call this first.
  bool Current() const { return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE; }
  void ApplyFixedState(const raster::State& s, bool pretransformed);
  bool ApplyLighting(const raster::State& s, const raster::VertexLayout& l);
  bool ApplyStages(const raster::State& s, const raster::VertexLayout& l, const uint8_t* v, uint32_t count,
                   std::vector<float> coords[raster::kMaxStages], std::vector<GLuint>& temporary);
  void MarkEdges(GLenum mode, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
};

// Returns null on failure and puts the reason in *why when why is given.
std::unique_ptr<Renderer> Renderer::Create(std::string* why) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return std::unique_ptr<Renderer>();
  };
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  // With EGL_NO_DISPLAY the query returns the client extensions, which can be read before any
  // display exists.
  if (!getPlatformDisplay || !HasExtension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_MESA_platform_surfaceless"))
    return fail("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    return fail("the surfaceless EGL display does not initialise");
  // EGL starts with OpenGL ES as its current API, so this must come before the context is created.
  if (!eglBindAPI(EGL_OPENGL_API)) return fail("EGL does not offer OpenGL");
  // Version 4.5 brings glClipControl into the core, and the compatibility profile keeps the
  // fixed-function calls.
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  // No config is needed because all drawing goes into framebuffer objects, never into an EGL
  // surface.
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) return fail("no OpenGL 4.5 compatibility-profile context without a window");
  // Once the display and context are stored below, a failing return destroys this object, and its
  // destructor releases the context.
  std::unique_ptr<Renderer> r(new Renderer());
  Impl& i = *r->impl_;
  i.display = display;
  i.context = context;
  if (!i.Current()) return fail("the compatibility context cannot be made current");
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // Each device stage needs a fixed-function texture unit of its own, which is what
  // GL_MAX_TEXTURE_UNITS counts.
  if (!version || units < raster::kMaxStages) return fail("the compatibility context has too few texture units");
  // The first extension provides GL_MODULATE_ADD_ATI, which Combiner uses for AddSmooth and
  // BlendTextureAlphaPM; the second provides the DXT uploads.
  for (const char* extension : {"GL_ATI_texture_env_combine3", "GL_EXT_texture_compression_s3tc"}) {
    GLint count = 0;
    bool found = false;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint e = 0; e < count && !found; ++e)
      found = std::strcmp(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(e))),
                          extension) == 0;
    if (!found) return fail("the compatibility context lacks GL_ATI_texture_env_combine3 or S3TC");
  }
  glGenFramebuffers(1, &i.fbo);
  glGenFramebuffers(1, &i.idFbo);
  glGenSamplers(raster::kMaxStages, i.samplers);
  const uint32_t whiteTexel = 0xFFFFFFFFu;
  glGenTextures(1, &i.white);
  glBindTexture(GL_TEXTURE_2D, i.white);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &whiteTexel);
  // With a single level the texture stays complete under the mipmapping filters that ApplyStages
  // may set.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  GLuint vs = Shader(GL_VERTEX_SHADER, kIdVertexShader), fs = Shader(GL_FRAGMENT_SHADER, kIdFragmentShader);
  if (!vs || !fs) return fail("the compatibility context does not compile the primitive-id shaders");
  i.idProgram = glCreateProgram();
  glAttachShader(i.idProgram, vs);
  glAttachShader(i.idProgram, fs);
  glLinkProgram(i.idProgram);
  // Deleting an attached shader only marks it; it lives on until the program that uses it is
  // deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  // Device conventions, set once: top row first, clip z from 0 to w, the
  // first vertex of a primitive gives a flat-shaded colour.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // Keeps the specular part of a lit colour apart from the primary colour, so it is added after
  // the texture stages instead of being modulated by them.
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  return r;
}

Renderer::Renderer() : impl_(new Impl) {}

Renderer::~Renderer() {
  Impl& i = *impl_;
  // A renderer that never received a context has no OpenGL objects to release.
  if (i.context == EGL_NO_CONTEXT) return;
  if (i.Current()) {
    for (auto& t : i.textures) glDeleteTextures(1, &t.second);
    glDeleteTextures(1, &i.white);
    GLuint names[] = {i.colour, i.depth, i.idColour};
    // OpenGL ignores the name 0, so this also holds when no target was ever set.
    glDeleteTextures(3, names);
    glDeleteFramebuffers(1, &i.fbo);
    glDeleteFramebuffers(1, &i.idFbo);
    glDeleteSamplers(raster::kMaxStages, i.samplers);
    glDeleteProgram(i.idProgram);
  }
  // A context that is still current is not destroyed until it is released, so it is released
  // first.
  eglMakeCurrent(i.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(i.display, i.context);
}

void Renderer::KeepEdgeMask(bool on) { impl_->keepEdgeMask = on; }

// With ties given to the triangle below the shift is 0.5 − 0.0078125 = 0.4921875. ApplyFixedState
// reads it, so a change takes effect at the next draw.
void Renderer::GiveRowTiesToTheTriangleBelow(bool on) { impl_->rowShift = on ? kRowShift - kRowTieNudge : kRowShift; }

std::string Renderer::Description() const {
  if (!impl_->Current()) return {};
  return std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + ", OpenGL " +
         reinterpret_cast<const char*>(glGetString(GL_VERSION));
}

const std::vector<uint8_t>& Renderer::EdgeMask() const { return impl_->edges; }

// Makes new textures for the picture and its depth and starts an empty edge mask. From the depth
// buffer it takes only the format and whether there is one; its contents are not read.
raster::Result Renderer::SetTarget(const raster::RenderTarget& target, const raster::DepthBuffer* depth) {
  Impl& i = *impl_;
  if (!target.pixels || !target.width || !target.height) return raster::Result::InvalidArgument;
  if (!i.Current()) return raster::Result::NoTarget;
  TargetFormat f = TargetFormatOf(target.format);
  // On the first call these names are all 0, which glDeleteTextures ignores.
  GLuint old[] = {i.colour, i.depth, i.idColour};
  glDeleteTextures(3, old);
  GLsizei w = static_cast<GLsizei>(target.width), h = static_cast<GLsizei>(target.height);
  glGenTextures(1, &i.colour);
  glBindTexture(GL_TEXTURE_2D, i.colour);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, target.pitch / static_cast<GLint>(f.bytes));
  // The current pixels are the starting picture, so later draws blend over what the caller's
  // memory held at this moment.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internal), w, h, 0, f.format, f.type, target.pixels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glGenTextures(1, &i.depth);
  glBindTexture(GL_TEXTURE_2D, i.depth);
  // Also the format used without a depth buffer, so that the framebuffer has the same build in
  // either case.
  GLenum depthFormat = GL_DEPTH24_STENCIL8;
  if (depth && depth->format == raster::DepthFormat::D16) depthFormat = GL_DEPTH_COMPONENT16;
  if (depth && depth->format == raster::DepthFormat::D32) depthFormat = GL_DEPTH_COMPONENT32;
  glTexStorage2D(GL_TEXTURE_2D, 1, depthFormat, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, i.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, i.colour, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER,
                         depthFormat == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                         GL_TEXTURE_2D, i.depth, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return raster::Result::InvalidArgument;
  // glClear obeys the scissor and the depth mask, and an earlier draw may have left depth writes
  // off. Both are set here so that the whole new depth texture becomes 1, the farthest value.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glGenTextures(1, &i.idColour);
  glBindTexture(GL_TEXTURE_2D, i.idColour);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, i.idFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, i.idColour, 0);
  i.target = target;
  i.hasTarget = true;
  i.hasDepth = depth != nullptr;
  // The mask is stored row by row without padding, so pixel (x, y) is at y · width + x whatever
  // the pitch.
  i.edges.assign(static_cast<size_t>(target.width) * target.height, 0);
  return raster::Result::Ok;
}

raster::Result Renderer::Clear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, uint32_t color,
                               float z, uint32_t stencil) {
  Impl& i = *impl_;
  if (!i.hasTarget) return raster::Result::NoTarget;
  if (!i.Current()) return raster::Result::NoTarget;
  glBindFramebuffer(GL_FRAMEBUFFER, i.fbo);
  glEnable(GL_SCISSOR_TEST);
  // The corner (x1, y1) is exclusive: a clear from (10, 20) to (30, 50) covers 20 columns and 30
  // rows.
  glScissor(x0, y0, x1 - x0, y1 - y0);  // window row 0 is the top row (upper-left origin)
  GLbitfield mask = 0;
  if (flags & raster::kClearTarget) {
    float c[4];
    Unpack(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    // The colour mask applies to glClear too, so all channels are opened.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  // Without a depth buffer the flag is ignored, and the call still succeeds.
  if ((flags & raster::kClearZ) && i.hasDepth) {
    glClearDepth(z);
    // A draw with zWrite off leaves the depth mask closed, and the clear would then do nothing.
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if ((flags & raster::kClearStencil) && i.hasDepth) {
    glClearStencil(static_cast<GLint>(stencil));
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  // Dithering can also affect a clear; with it off a 16-bit target gets one uniform value.
  glDisable(GL_DITHER);
  glClear(mask);
  // Draw never sets the scissor itself, so leaving it on would cut later draws to this rectangle.
  glDisable(GL_SCISSOR_TEST);
  return raster::Result::Ok;
}

void Renderer::Impl::ApplyFixedState(const raster::State& s, bool pretransformed) {
  if (s.zEnable && hasDepth) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(Compare(s.zFunc));
    glDepthMask(s.zWrite ? GL_TRUE : GL_FALSE);
  } else {
    // OpenGL also writes no depth while the test is disabled, so the depth mask need not be
    // touched here.
    glDisable(GL_DEPTH_TEST);
  }
  // The device culls by the winding on the screen (y down). With the
  // upper-left origin OpenGL decides the winding as if y ran up, so a
  // triangle clockwise on the screen is counter-clockwise to it.
  glFrontFace(GL_CCW);
  if (s.cull == raster::Cull::None) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(s.cull == raster::Cull::CW ? GL_BACK : GL_FRONT);
  }
  // In flat shading the first vertex gives the colour, as set by glProvokingVertex in Create.
  glShadeModel(s.shade == raster::Shade::Flat ? GL_FLAT : GL_SMOOTH);
  if (s.alphaBlend) {
    glEnable(GL_BLEND);
    glBlendFunc(BlendFactor(s.srcBlend), BlendFactor(s.dstBlend));
  } else {
    glDisable(GL_BLEND);
  }
  if (s.alphaTest) {
    glEnable(GL_ALPHA_TEST);
    // The reference is given as 0 to 255 and OpenGL compares in 0 to 1, so 128 becomes about
    // 0.502.
    glAlphaFunc(Compare(s.alphaFunc), static_cast<float>(s.alphaRef) / 255.0f);
  } else {
    glDisable(GL_ALPHA_TEST);
  }
  if (s.dither)
    glEnable(GL_DITHER);
  else
    glDisable(GL_DITHER);
  glDisable(GL_FOG);  // the device draws no fog
  // This switch governs unlit vertices only. With lighting on, OpenGL adds the specular colour
  // regardless, so ApplyLighting deals with that case.
  if (s.specularEnable)
    glEnable(GL_COLOR_SUM);
  else
    glDisable(GL_COLOR_SUM);

  const float w = static_cast<float>(target.width), h = static_cast<float>(target.height);
  if (pretransformed) {
    // Pixels to clip space for points (x·w, y·w, z·w, w): x' = 2x/W − w,
    // y' = w − 2y/H, z and w as they are.
    const float pixelsToClip[16] = {2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    // The matrix works on points that Draw has already multiplied by w. For W = 640 and w = 1, x =
    // 320 gives 0, and y = 0 gives +1, the top of the picture.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(pixelsToClip);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The half pixel puts whole device coordinates on pixel centres: x = 320 lands at 320.5. The
    // float call is needed because glViewport takes integers and would lose it. The state's
    // viewport is not used for such vertices.
    glViewportIndexedf(0, 0.5f, rowShift, w, h);
    glDepthRangeIndexed(0, 0, 1);
    return;
  }
  const raster::Viewport& vp = s.viewport;
  // A viewport of width 0 stands for the whole target with the depth range 0 to 1.
  bool whole = vp.width == 0;
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(&s.projection.m[0][0]);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(&s.view.m[0][0]);
  // OpenGL multiplies on the right, so a vertex goes through the world matrix first and then
  // through the view.
  glMultMatrixf(&s.world.m[0][0]);
  glViewportIndexedf(0, (whole ? 0.0f : static_cast<float>(vp.x)) + 0.5f,
                     (whole ? 0.0f : static_cast<float>(vp.y)) + rowShift, whole ? w : static_cast<float>(vp.width),
                     whole ? h : static_cast<float>(vp.height));
  glDepthRangeIndexed(0, whole ? 0.0 : vp.minZ, whole ? 1.0 : vp.maxZ);
}

bool Renderer::Impl::ApplyLighting(const raster::State& s, const raster::VertexLayout& l) {
  // Pretransformed vertices are never lit, even when the state asks for lighting.
  if (!s.lighting || l.pretransformed) {
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    return true;
  }
  glEnable(GL_LIGHTING);
  if (s.normalizeNormals)
    glEnable(GL_NORMALIZE);
  else
    glDisable(GL_NORMALIZE);
  float ambient[4];
  Unpack(s.ambient | 0xFF000000u, ambient);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, s.localViewer ? GL_TRUE : GL_FALSE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  const raster::Material& m = s.material;
  auto material = [](GLenum name, const raster::ColorF& c) {
    const float v[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT_AND_BACK, name, v);
  };
  material(GL_AMBIENT, m.ambient);
  material(GL_DIFFUSE, m.diffuse);
  // For a lit vertex OpenGL adds the specular colour whatever GL_COLOR_SUM says, so with specular
  // off the material's colour is replaced by a default one.
  material(GL_SPECULAR, s.specularEnable ? m.specular : raster::ColorF{});
  material(GL_EMISSION, m.emissive);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.power);
  // The vertex colours stand in for the material where they are given; one
  // material colour can follow the vertex colour in OpenGL.
  bool diffuseFromVertex = s.colorVertex && l.diffuse >= 0;
  bool specularFromVertex = s.colorVertex && l.specular >= 0 && s.specularEnable;
  // Following both vertex colours would need two tracked material colours, so the draw is refused
  // instead of being drawn with one of them missing.
  if (diffuseFromVertex && specularFromVertex) return false;
  if (diffuseFromVertex || specularFromVertex) {
    // The tracked colour is chosen before tracking is enabled, because enabling copies the current
    // colour at once into whichever property is selected.
    glColorMaterial(GL_FRONT_AND_BACK, diffuseFromVertex ? GL_DIFFUSE : GL_SPECULAR);
    glEnable(GL_COLOR_MATERIAL);
  } else {
    glDisable(GL_COLOR_MATERIAL);
  }
  // Lights are given in world space: their directions go through the view
  // matrix as OpenGL takes them (positions are transformed by the
  // model-view matrix current when they are set).
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Only the view is loaded, without the world matrix, because a world rotation must not turn
  // lights that are already given in world space.
  glLoadMatrixf(&s.view.m[0][0]);
  for (int n = 0; n < raster::kMaxLights; ++n) {
    const raster::DirectionalLight& light = s.lights[n];
    GLenum name = GL_LIGHT0 + static_cast<GLenum>(n);
    // All lights are visited, so one that was on in an earlier draw is switched off here.
    if (!light.enabled) {
      glDisable(name);
      continue;
    }
    glEnable(name);
    // A direction towards the light, w = 0.
    const float position[4] = {-light.direction[0], -light.direction[1], -light.direction[2], 0};
    // OpenGL transforms this vector by the current matrix at the time of the call. A light shining
    // along (0, −1, 0) is passed as (0, 1, 0, 0).
    glLightfv(name, GL_POSITION, position);
    const float diffuse[4] = {light.diffuse.r, light.diffuse.g, light.diffuse.b, 1};
    const float specular[4] = {light.specular.r, light.specular.g, light.specular.b, 1};
    const float lightAmbient[4] = {light.ambient.r, light.ambient.g, light.ambient.b, 1};
    glLightfv(name, GL_DIFFUSE, diffuse);
    glLightfv(name, GL_SPECULAR, specular);
    glLightfv(name, GL_AMBIENT, lightAmbient);
  }
  // Brings back the view and world product from ApplyFixedState, which the vertices need.
  glPopMatrix();
  return true;
}

// Sets up one texture unit per stage. The coordinate pointers given to OpenGL point into coords,
// so the caller must keep it alive until its last draw call; textures without a contentId go into
// temporary for the caller to delete.
bool Renderer::Impl::ApplyStages(const raster::State& s, const raster::VertexLayout& l, const uint8_t* v,
                                 uint32_t count, std::vector<float> coords[raster::kMaxStages],
                                 std::vector<GLuint>& temporary) {
  bool on = true;
  for (int n = 0; n < raster::kMaxStages; ++n) {
    const raster::StageState& st = s.stages[n];
    // The first stage with a disabled colour operation ends the chain: later stages are off even
    // if they name an operation.
    on = on && st.colorOp != TexOp::Disable;
    // The server and the client each have an active unit of their own: one for textures and
    // combiners, the other for the coordinate arrays.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(n));
    glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(n));
    if (!on) {
      glDisable(GL_TEXTURE_2D);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glBindSampler(static_cast<GLuint>(n), 0);
      continue;
    }
    // A fixed-function unit runs its combiner only while a texture target is enabled, so a stage
    // without a texture still needs this and the white texel.
    glEnable(GL_TEXTURE_2D);
    GLuint name = white;
    if (st.texture) {
      // A contentId of 0 marks a texture that must not be cached; it is uploaded for each draw.
      auto found = st.texture->contentId ? textures.find(st.texture->contentId) : textures.end();
      if (found != textures.end()) {
        name = found->second;
      } else {
        name = UploadTexture(*st.texture);
        if (!name) return false;
        if (st.texture->contentId)
          textures[st.texture->contentId] = name;
        else
          temporary.push_back(name);
      }
    }
    glBindTexture(GL_TEXTURE_2D, name);
    // The base level is a property of the texture, not of the sampler, so it is set at every use.
    // It is held to the last level: with 4 levels, a maxMipLevel of 7 becomes 3.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL,
                    st.texture ? static_cast<GLint>(std::min(st.maxMipLevel, st.texture->levelCount - 1)) : 0);
    GLuint sampler = samplers[n];
    glBindSampler(static_cast<GLuint>(n), sampler);
    // Without a mip filter the minification filter stays a plain one and reads the base level
    // only.
    GLenum minFilter = st.minFilter == raster::Filter::Linear ? GL_LINEAR : GL_NEAREST;
    if (st.mipFilter == raster::MipFilter::Point)
      minFilter = st.minFilter == raster::Filter::Linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (st.mipFilter == raster::MipFilter::Linear)
      minFilter = st.minFilter == raster::Filter::Linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, st.magFilter == raster::Filter::Linear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(Wrap(st.addressU)));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(Wrap(st.addressV)));
    float border[4];
    Unpack(st.borderColor, border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, st.mipLodBias);

    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    float factor[4];
    Unpack(s.textureFactor, factor);
    // The constant colour belongs to the unit, so the one texture factor is copied to each running
    // stage.
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
    if (!Combiner(true, st.colorOp, st.colorArg1, st.colorArg2)) return false;
    if (!Combiner(false, st.alphaOp, st.alphaArg1, st.alphaArg2)) return false;

    float matrix[16];
    // The low byte of the flags asks for a transform when it is not 0; pretransformed vertices
    // keep their coordinates as given.
    bool transformed = (st.transformFlags & 0xFF) != 0 && !l.pretransformed;
    StageCoordinates(st, l, v, count, transformed, coords[n], matrix);
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(matrix);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(4, GL_FLOAT, 0, coords[n].data());
  }
  // Later code sets matrices and binds textures without choosing a mode or unit first, so both
  // return to their usual values.
  glMatrixMode(GL_MODELVIEW);
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  return true;
}

// Draws the primitive's triangles again, each in a colour of its own
// number, into the id target, and marks every pixel next to a pixel of
// another number.
void Renderer::Impl::MarkEdges(GLenum mode, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glBindFramebuffer(GL_FRAMEBUFFER, idFbo);
  // Saves the enables, the clear colour and the depth state that the id pass changes. Culling is
  // left as the draw set it, so culled triangles leave no id.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Without a depth test a later triangle overwrites an earlier one, so edges are marked even
  // where the picture hides them.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_DITHER);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  // Only the program changes: the matrices, viewport and vertex arrays are still those of the draw
  // just made.
  glUseProgram(idProgram);
  if (indices)
    glDrawElements(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
  else
    glDrawArrays(mode, 0, static_cast<GLsizei>(vertexCount));
  glUseProgram(static_cast<GLuint>(program));
  glPopAttrib();
  uint32_t w = target.width, h = target.height;
  std::vector<uint32_t> ids(static_cast<size_t>(w) * h);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               ids.data());
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The alpha byte is dropped. Red sits in the third byte, so the word is not the id itself,
      // but different ids still give different words, and only that matters here.
      uint32_t id = ids[static_cast<size_t>(y) * w + x] & 0xFFFFFFu;
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx) {
          int nx = static_cast<int>(x) + dx, ny = static_cast<int>(y) + dy;
          // Neighbours outside the target are skipped, so the border of the picture does not count
          // as an edge in itself.
          if (nx < 0 || ny < 0 || nx >= static_cast<int>(w) || ny >= static_cast<int>(h)) continue;
          // The nine positions include the pixel itself, which never differs. At a boundary both
          // sides are marked, giving a band two pixels wide, and this includes the outline against
          // uncovered pixels of value 0.
          edge = (ids[static_cast<size_t>(ny) * w + static_cast<size_t>(nx)] & 0xFFFFFFu) != id;
        }
      // Marks are only ever set, so the mask keeps the edges of earlier draws to the same target.
      if (edge) edges[static_cast<size_t>(y) * w + x] = 1;
    }
}

raster::Result Renderer::Draw(const raster::State& state, raster::Primitive primitive,
                              const raster::VertexLayout& layout, const void* vertices, uint32_t vertexCount,
                              const uint16_t* indices, uint32_t indexCount) {
  Impl& i = *impl_;
  if (!i.hasTarget) return raster::Result::NoTarget;
  if (!vertices || vertexCount == 0) return raster::Result::InvalidArgument;
  if (!i.Current()) return raster::Result::NoTarget;
  // The indices are checked before any state changes, since OpenGL would read past the vertex
  // array for one that is too large.
  for (uint32_t n = 0; n < indexCount; ++n)
    if (indices[n] >= vertexCount) return raster::Result::InvalidArgument;
  const uint8_t* v = static_cast<const uint8_t*>(vertices);
  glBindFramebuffer(GL_FRAMEBUFFER, i.fbo);
  // Program 0 selects the fixed-function pipeline.
  glUseProgram(0);
  i.ApplyFixedState(state, layout.pretransformed);
  if (!i.ApplyLighting(state, layout)) return raster::Result::InvalidArgument;
  // Declared here because OpenGL reads these arrays from client memory during the draw calls
  // below, the one in MarkEdges included.
  std::vector<float> coords[raster::kMaxStages];
  std::vector<GLuint> temporary;
  if (!i.ApplyStages(state, layout, v, vertexCount, coords, temporary)) {
    // A later stage can fail after an earlier one has uploaded an uncached texture, so those are
    // deleted here too.
    glDeleteTextures(static_cast<GLsizei>(temporary.size()), temporary.data());
    return raster::Result::InvalidArgument;
  }

  std::vector<float> homogeneous;
  glEnableClientState(GL_VERTEX_ARRAY);
  if (layout.pretransformed) {
    homogeneous.resize(static_cast<size_t>(vertexCount) * 4);
    for (uint32_t n = 0; n < vertexCount; ++n) {
      float p[4];
      // The first 16 bytes of a pretransformed vertex are x, y, z and the reciprocal of w.
      std::memcpy(p, v + static_cast<size_t>(n) * layout.stride, 16);
      // Restoring w makes OpenGL interpolate with perspective. With a reciprocal of 0.5, w is 2
      // and x = 100 is passed as 200, which the division returns to 100. Zero, negative and NaN
      // values, and those too small to invert, fall back to w = 1.
      float w = p[3] > 0 && std::isfinite(1.0f / p[3]) ? 1.0f / p[3] : 1.0f;
      for (int c = 0; c < 3; ++c) homogeneous[n * 4 + static_cast<uint32_t>(c)] = p[c] * w;
      homogeneous[n * 4 + 3] = w;
    }
    glVertexPointer(4, GL_FLOAT, 0, homogeneous.data());
  } else {
    glVertexPointer(3, GL_FLOAT, static_cast<GLsizei>(layout.stride), v);
  }
  // A negative offset means that the vertex has no such field.
  if (layout.normal >= 0) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, static_cast<GLsizei>(layout.stride), v + layout.normal);
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
    // The current normal would otherwise remain from earlier use; a zero one has a dot product of
    // 0 with any light direction.
    glNormal3f(0, 0, 0);
  }
  // The primary colour array is the vertex diffuse colour, or the vertex
  // specular colour where that is the lit material colour that follows it.
  bool lit = state.lighting && !layout.pretransformed;
  int32_t primary = layout.diffuse;
  // Matches the choice in ApplyLighting, where GL_SPECULAR follows the vertex colour only if there
  // is no diffuse one.
  if (lit && layout.diffuse < 0 && state.colorVertex && state.specularEnable) primary = layout.specular;
  if (primary >= 0) {
    glEnableClientState(GL_COLOR_ARRAY);
    // GL_BGRA reads the bytes as blue, green, red, alpha, which is a little-endian 0xAARRGGBB
    // colour.
    glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(layout.stride), v + primary);
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
    // White is neutral when a stage modulates by the diffuse colour.
    glColor4f(1, 1, 1, 1);
  }
  // For lit vertices the secondary colour comes from the lighting, so the vertex array is left
  // out.
  if (!lit && layout.specular >= 0) {
    glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
    glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(layout.stride), v + layout.specular);
  } else {
    glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
    glSecondaryColor3f(0, 0, 0);
  }
  GLenum mode = PrimitiveMode(primitive);
  if (indices)
    glDrawElements(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
  else
    glDrawArrays(mode, 0, static_cast<GLsizei>(vertexCount));
  // Without the edge mask the draw stays queued; OpenGL keeps a deleted
  // temporary texture until the draw is done with it.
  if (i.keepEdgeMask) {
    // Points and lines have no triangle edges to mark, so the mask stays as it is for them.
    if (mode != GL_POINTS && mode != GL_LINES && mode != GL_LINE_STRIP) i.MarkEdges(mode, vertexCount, indices, indexCount);
    glFinish();
  }
  glDeleteTextures(static_cast<GLsizei>(temporary.size()), temporary.data());
  return raster::Result::Ok;
}

// Nothing reaches the caller's memory before this call. It may be repeated, and drawing can go on
// afterwards, since the textures keep the picture.
void Renderer::Flush() {
  Impl& i = *impl_;
  if (!i.hasTarget || !i.Current()) return;
  TargetFormat f = TargetFormatOf(i.target.format);
  glBindFramebuffer(GL_FRAMEBUFFER, i.fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Rows are written at the caller's pitch, and any padding after the last pixel of a row is left
  // alone.
  glPixelStorei(GL_PACK_ROW_LENGTH, i.target.pitch / static_cast<GLint>(f.bytes));
  // Waits for queued draws to finish. Row 0 is the top row because of the upper-left origin set in
  // Create, so no flip is needed.
  glReadPixels(0, 0, static_cast<GLsizei>(i.target.width), static_cast<GLsizei>(i.target.height), f.format, f.type,
               i.target.pixels);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

}  // namespace zg::reference
