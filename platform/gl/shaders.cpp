// GLSL for the fixed-function pipeline. The arithmetic follows the platform's
// rules as the rasterizer applies them: lit colours rounded to 8 bits per
// vertex, interpolated colours rounded to 8 bits per pixel, texture stages
// on 8-bit values with rounded products (a·b + 127) / 255, saturating sums.
#include "platform/gl/shaders.h"

#include <cstring>

namespace zg::gl {
namespace {

using raster::Cmp;
using raster::TexOp;
namespace arg = raster::arg;

// A stage argument as a vec4 expression of 8-bit values.
std::string Argument(uint8_t code) {
    // The low bits pick the source, and the modifiers then wrap it: with both set on a texture the
    // result is (vec4(255.0) - tex).aaaa, 255 minus the alpha in every channel. An unknown source
    // reads as white.
    std::string e;
    switch (code & arg::kSourceMask) {
    case arg::kDiffuse: e = "diffuse"; break;
    case arg::kCurrent: e = "current"; break;
    case arg::kTexture: e = "tex"; break;
    case arg::kFactor: e = "uFactor"; break;
    case arg::kSpecular: e = "specular"; break;
    default: e = "vec4(255.0)"; break;
    }
    if (code & arg::kComplement) e = "(vec4(255.0) - " + e + ")";
    if (code & arg::kAlphaReplicate) e = "(" + e + ").aaaa";
    return e;
}

// One operation on arguments a and b (expressions of the same type T).
std::string Operation(TexOp op, const std::string& a, const std::string& b, const char* t) {
    std::string T = t;
    // M8 is the rounded product defined in the fragment shader: 128 and 128 give floor((16384 +
    // 127) / 255) = 64, and 255 leaves the other factor unchanged.
    std::string m = "M8(" + a + ", " + b + ")";
    // The alphas are scalars, so T(...) widens them to the operands' type; M8 exists only for two
    // operands of one type. No clamp is needed, as the two products add up to at most alpha + (255
    // - alpha) = 255.
    auto blend = [&](const char* alpha) {
        return "M8(" + a + ", " + T + "(" + alpha + ")) + M8(" + b + ", " + T + "(255.0 - " + alpha + "))";
    };
    switch (op) {
    case TexOp::SelectArg1: return a;
    case TexOp::SelectArg2: return b;
    case TexOp::Modulate: return m;
    case TexOp::Modulate2x: return "min(" + m + " * 2.0, " + T + "(255.0))";
    case TexOp::Modulate4x: return "min(" + m + " * 4.0, " + T + "(255.0))";
    case TexOp::Add: return "min(" + a + " + " + b + ", " + T + "(255.0))";
    // 128 counts as zero here: 200 and 100 give 172. The doubled form below clamps after doubling,
    // so the same pair gives 344, cut to 255.
    case TexOp::AddSigned: return "clamp(" + a + " + " + b + " - 128.0, 0.0, 255.0)";
    case TexOp::AddSigned2x: return "clamp((" + a + " + " + b + " - 128.0) * 2.0, 0.0, 255.0)";
    case TexOp::Subtract: return "max(" + a + " - " + b + ", " + T + "(0.0))";
    case TexOp::AddSmooth: return "min(" + a + " + " + b + " - " + m + ", " + T + "(255.0))";
    case TexOp::BlendDiffuseAlpha: return blend("diffuse.a");
    case TexOp::BlendTextureAlpha: return blend("tex.a");
    case TexOp::BlendFactorAlpha: return blend("uFactor.a");
    case TexOp::BlendCurrentAlpha: return blend("current.a");
    // Only b is scaled, a being added whole, so the sum can pass 255 and needs the min: a = 200, b
    // = 255 and tex.a = 100 give 200 + 155, cut to 255.
    case TexOp::BlendTextureAlphaPM: return "min(" + a + " + M8(" + b + ", " + T + "(255.0 - tex.a)), " + T + "(255.0))";
    default: return a;
    }
}

// The test compares on the 0 to 255 scale, so uAlphaRef has to be given on that scale too. A
// function not listed lets every pixel pass.
const char* Comparison(uint8_t func) {
    switch (static_cast<Cmp>(func)) {
    case Cmp::Never: return "false";
    case Cmp::Less: return "current.a < uAlphaRef";
    case Cmp::Equal: return "current.a == uAlphaRef";
    case Cmp::LessEqual: return "current.a <= uAlphaRef";
    case Cmp::Greater: return "current.a > uAlphaRef";
    case Cmp::NotEqual: return "current.a != uAlphaRef";
    case Cmp::GreaterEqual: return "current.a >= uAlphaRef";
    default: return "true";
    }
}

// Both shader sources take their qualifiers from here, because a version 330 program links only if
// an output and its input are qualified alike. Flat shading affects the colours alone; texture
// coordinates are still interpolated.
std::string Qualifier(const ProgramKey& key, bool colour) {
    if (colour && key.flat) return "flat ";
    return key.perspective ? "" : "noperspective ";
}

}  // namespace

std::string ProgramKey::Bytes() const {
    // This copies the whole object, including stages beyond stageCount, so equal draws share a
    // cache entry only if those unused bytes are equal as well.
    std::string s(sizeof(ProgramKey), '\0');
    std::memcpy(s.data(), this, sizeof(ProgramKey));
    return s;
}

ProgramKey MakeProgramKey(const raster::State& state, const raster::VertexLayout& layout,
                          const raster::PreparedDraw& prep) {
    ProgramKey k;  // value-initialised, padding included, so Bytes() is stable
    // This also wipes the member defaults that are not zero (perspective, texSet, texSize), so
    // each of them must be assigned below wherever the shader sources read it.
    std::memset(static_cast<void*>(&k), 0, sizeof k);
    k.pretransformed = layout.pretransformed;
    k.lit = prep.lit;
    k.specularLighting = k.lit && state.specularEnable;
    // The eye direction enters only the specular half vector, so without specular lighting this
    // stays 0 and the two viewer settings share one program. The flags below are likewise dropped
    // where they could not change the code.
    k.localViewer = k.specularLighting && state.localViewer;
    k.normalize = k.lit && state.normalizeNormals && layout.normal >= 0;
    k.vertexDiffuse = k.lit && state.colorVertex && layout.diffuse >= 0;
    k.vertexSpecular = k.lit && state.colorVertex && layout.specular >= 0;
    k.hasNormal = k.lit && layout.normal >= 0;
    k.flat = state.shade == raster::Shade::Flat;
    k.perspective = state.texturePerspective;
    for (int i = 0; i < prep.stageCount; ++i) {
        const raster::StageState& st = state.stages[i];
        // stageCount rises in step with i, so stage i of the key is stage i of the state, and the
        // GLSL can use that number for its sampler, matrix and coordinate names.
        StageKey& s = k.stages[k.stageCount++];
        s.colorOp = static_cast<uint8_t>(st.colorOp);
        s.colorArg1 = st.colorArg1;
        s.colorArg2 = st.colorArg2;
        s.alphaOp = static_cast<uint8_t>(st.alphaOp);
        s.alphaArg1 = st.alphaArg1;
        s.alphaArg2 = st.alphaArg2;
        s.textured = prep.stages[i].samples;
        s.texSet = kNoTexCoordSet;
        s.texSize = 2;
        if (s.textured) {
            // Only the low 16 bits number the set: 0x00010002 means set 2. If the layout has just
            // two sets, 2 is out of range and the stage keeps kNoTexCoordSet, which gives it zero
            // coordinates.
            uint32_t set = st.texCoordIndex & 0xFFFF;
            if (set < layout.texCoordSets) {
                s.texSet = static_cast<uint8_t>(set);
                s.texSize = layout.texCoordSize[set];
            }
            s.transform = (st.transformFlags & 0xFF) != 0 && !layout.pretransformed;
        }
    }
    // Not tied to lighting: unlit vertices bring their own specular colour, which is added in the
    // same way.
    k.specularAdd = state.specularEnable;
    k.alphaFunc = state.alphaTest ? static_cast<uint8_t>(state.alphaFunc) : 0;
    return k;
}

std::string VertexShaderSource(const ProgramKey& key) {
    std::string s = "#version 330 core\n";
    // These literal locations must stay equal to the kAttr constants in the header; only the
    // texture sets below are numbered from their constant.
    s += "layout(location = 0) in vec4 aPos;\n"
         "layout(location = 1) in vec3 aNormal;\n"
         "layout(location = 2) in vec4 aDiffuse;\n"
         "layout(location = 3) in vec4 aSpecular;\n";
    for (int i = 0; i < raster::kMaxTexCoordSets; ++i)
        s += "layout(location = " + std::to_string(kAttrTex0 + i) + ") in vec4 aTex" + std::to_string(i) + ";\n";
    // The array sizes are limits on the draw: uLightCount may not exceed 8 and textured stage
    // numbers must stay below 4, since indexing past a uniform array is undefined.
    s += "uniform mat4 uWVP;\n"
         "uniform mat4 uWV;\n"
         "uniform mat3 uNormalMatrix;\n"
         "uniform vec3 uScale;\n"
         "uniform vec3 uOffset;\n"
         "uniform vec2 uTargetSize;\n"
         "uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;\n"
         "uniform float uPower;\n"
         "uniform vec3 uAmbient;\n"
         "uniform int uLightCount;\n"
         "uniform vec3 uLightDir[8], uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8];\n"
         "uniform mat4 uTexMatrix[4];\n";
    s += Qualifier(key, true) + "out vec4 vDiffuse;\n";
    s += Qualifier(key, true) + "out vec3 vSpecular;\n";
    for (int i = 0; i < key.stageCount; ++i)
        if (key.stages[i].textured) s += Qualifier(key, false) + "out vec2 vTex" + std::to_string(i) + ";\n";
    // SafeNormalize returns a zero vector as it is instead of dividing by zero. Q3 and Q1 clamp
    // and round to 8-bit steps: 0.5 becomes floor(128.0) / 255 = 128/255.
    s += "vec3 SafeNormalize(vec3 v) { float l = length(v); return l > 0.0 ? v / l : v; }\n"
         "vec3 Q3(vec3 c) { return floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5) / 255.0; }\n"
         "float Q1(float c) { return floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5) / 255.0; }\n"
         "void main() {\n"
         "  vec4 c;\n";
    // A pretransformed vertex carries 1/w in aPos.w. Multiplying by w cancels the GPU's later
    // divide while keeping w for perspective: x = 100 with rhw = 0.5 gives c.x = 200 and w = 2,
    // again 100 after the divide. A zero, negative or infinite rhw, or one whose reciprocal
    // overflows, uses w = 1.
    if (key.pretransformed) {
        s += "  float rhw = aPos.w;\n"
             "  float w = (rhw > 0.0 && !isinf(rhw) && !isinf(1.0 / rhw)) ? 1.0 / rhw : 1.0;\n"
             "  c = vec4(aPos.xyz * w, w);\n";
    } else {
        // Clips to 0 <= z <= w, with a small slack at the far plane so that rounding does not cut
        // geometry lying on it. The distances count only while GL_CLIP_DISTANCE0 and
        // GL_CLIP_DISTANCE1 are enabled; the pretransformed branch writes neither, so clipping by
        // them there would be undefined.
        s += "  c = uWVP * vec4(aPos.xyz, 1.0);\n"
             "  gl_ClipDistance[0] = c.z;\n"
             "  gl_ClipDistance[1] = c.w * (1.0 + 1e-6) - c.z;\n";
    }
    // The offset is multiplied by w so that it survives the divide: the result is xyz / w * uScale
    // + uOffset. The snapping that follows works in pixels, where 10.04 becomes floor(161.14) / 16
    // = 10.0625, and then multiplies by w again. It is skipped for w <= 0, which has no screen
    // position, and for positions 16384 pixels or more out.
    s += "  gl_Position = vec4(c.xyz * uScale + c.w * uOffset, c.w);\n";
    // Positions snap to 1/16 pixel as the rasterizer snaps them, so that
    // edges close to pixel centres fall on the same side in both.
    s += "  if (c.w > 0.0) {\n"
         "    vec2 p = (gl_Position.xy / c.w + 1.0) * 0.5 * uTargetSize - 0.5;\n"
         "    if (all(lessThan(abs(p), vec2(16384.0)))) {\n"
         "      p = floor(p * 16.0 + 0.5) / 16.0;\n"
         "      gl_Position.xy = ((p + 0.5) / uTargetSize * 2.0 - 1.0) * c.w;\n"
         "    }\n"
         "  }\n";
    if (key.lit) {
        s += std::string("  vec4 md = ") + (key.vertexDiffuse ? "aDiffuse" : "uMatDiffuse") + ";\n";
        s += std::string("  vec4 ms = ") + (key.vertexSpecular ? "aSpecular" : "uMatSpecular") + ";\n";
        // Without a normal the zero vector makes each diffuse term 0, leaving only emissive and
        // ambient light.
        s += std::string("  vec3 n = ") + (key.hasNormal ? "uNormalMatrix * aNormal" : "vec3(0.0)") + ";\n";
        if (key.normalize) s += "  n = SafeNormalize(n);\n";
        s += "  vec3 diff = uMatEmissive.rgb + uMatAmbient.rgb * uAmbient;\n"
             "  vec3 specularSum = vec3(0.0);\n"
             "  vec3 toEye = vec3(0.0, 0.0, 1.0);\n";
        if (key.localViewer) s += "  toEye = SafeNormalize(-(uWV * vec4(aPos.xyz, 1.0)).xyz);\n";
        // uLightDir must point towards the light, in the space uNormalMatrix maps normals to. Sums
        // stay unclamped inside the loop and are cut only when quantized after it.
        s += "  for (int i = 0; i < uLightCount; ++i) {\n"
             "    vec3 L = uLightDir[i];\n"
             "    float nl = max(0.0, dot(n, L));\n"
             "    diff += uMatAmbient.rgb * uLightAmbient[i] + md.rgb * uLightDiffuse[i] * nl;\n";
        // GLSL leaves pow(0, 0) undefined, hence the separate cases: power 0 gives a factor of 1
        // whatever the angle, and otherwise nh = 0 gives 0.
        if (key.specularLighting)
            s += "    vec3 h = SafeNormalize(toEye + L);\n"
                 "    float nh = max(0.0, dot(n, h));\n"
                 "    float f = uPower == 0.0 ? 1.0 : (nh > 0.0 ? pow(nh, uPower) : 0.0);\n"
                 "    specularSum += ms.rgb * uLightSpecular[i] * f;\n";
        s += "  }\n"
             "  vDiffuse = vec4(Q3(diff), Q1(md.a));\n"
             "  vSpecular = Q3(specularSum);\n";
    } else {
        s += "  vDiffuse = aDiffuse;\n"
             "  vSpecular = aSpecular.rgb;\n";
    }
    for (int i = 0; i < key.stageCount; ++i) {
        const StageKey& st = key.stages[i];
        if (!st.textured) continue;
        std::string n = std::to_string(i);
        std::string a = st.texSet == kNoTexCoordSet ? std::string() : "aTex" + std::to_string(st.texSet);
        if (st.transform) {
            // A set of n < 4 coordinates is extended with a 1 after its last one.
            std::string ext;
            // The appended 1 meets the matrix column that matches its place, so for a two-float
            // set (0.25, 0.5, 1, 0) the third column is the translation. A missing set acts like
            // two zero floats and can still be moved by the matrix.
            if (a.empty()) ext = "vec4(0.0, 0.0, 1.0, 0.0)";
            else if (st.texSize == 1) ext = "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
            else if (st.texSize == 2) ext = "vec4(" + a + ".xy, 1.0, 0.0)";
            else if (st.texSize == 3) ext = "vec4(" + a + ".xyz, 1.0)";
            else ext = a;
            s += "  vTex" + n + " = (uTexMatrix[" + n + "] * " + ext + ").xy;\n";
        } else if (a.empty()) {
            s += "  vTex" + n + " = vec2(0.0);\n";
        } else if (st.texSize == 1) {
            s += "  vTex" + n + " = vec2(" + a + ".x, 0.0);\n";
        } else {
            s += "  vTex" + n + " = " + a + ".xy;\n";
        }
    }
    s += "}\n";
    return s;
}

std::string FragmentShaderSource(const ProgramKey& key) {
    std::string s = "#version 330 core\n";
    s += Qualifier(key, true) + "in vec4 vDiffuse;\n";
    s += Qualifier(key, true) + "in vec3 vSpecular;\n";
    for (int i = 0; i < key.stageCount; ++i) {
        // This must be the same test as in the vertex shader, or an input would have no matching
        // output.
        if (!key.stages[i].textured) continue;
        s += Qualifier(key, false) + "in vec2 vTex" + std::to_string(i) + ";\n";
        s += "uniform sampler2D uTexture" + std::to_string(i) + ";\n";
    }
    s += "uniform vec2 uTexSize[4];\n"
         "uniform float uLodScale[4];\n"
         "uniform int uMipMode[4];\n";
    // The derivative lines in Sample are the quotient rule for uv = uq / q. With ρ² = 8 λ is 1.5,
    // so a point mip filter takes level 2; a uLodScale of 4 adds one level. OpenGL switches to the
    // magnification filter at level 0, which is why the point case stays at 1e-3 or more and mode
    // 0 asks for level 1. The negated test also sends NaN to level 0.
    s += "uniform vec4 uFactor;\n"
         "uniform float uAlphaRef;\n"
         "out vec4 oColor;\n"
         "vec4 M8(vec4 a, vec4 b) { return floor((a * b + 127.0) / 255.0); }\n"
         "vec3 M8(vec3 a, vec3 b) { return floor((a * b + 127.0) / 255.0); }\n"
         "float M8(float a, float b) { return floor((a * b + 127.0) / 255.0); }\n"
         // The level of detail as the rasterizer takes it: ρ² the larger
         // squared length of the coordinates' screen derivatives in level-0
         // texels (times 4^bias); magnified where ρ² ≤ 1; a point mip filter
         // takes level floor(λ + ½), a linear one blends by λ; no mip filter
         // samples the first level with the minification filter.
         // The derivatives are exact: u·q and q (q = 1/w, or 1 without
         // perspective) are linear on screen, so their differences between
         // neighbouring pixels are their derivatives.
         "vec4 Sample(sampler2D t, vec2 uv, int i) {\n"
         "  if (uMipMode[i] < 0) return texture(t, uv);\n"
         "  float q = " + std::string(key.perspective ? "gl_FragCoord.w" : "1.0") + ";\n"
         "  vec2 uq = uv * q;\n"
         "  vec2 dx = (dFdx(uq) - uv * dFdx(q)) / q * uTexSize[i];\n"
         "  vec2 dy = (dFdy(uq) - uv * dFdy(q)) / q * uTexSize[i];\n"
         "  float rho2 = max(dot(dx, dx), dot(dy, dy)) * uLodScale[i];\n"
         "  if (!(rho2 > 1.0)) return textureLod(t, uv, 0.0);\n"
         "  float lambda = min(0.5 * log2(rho2), 64.0);\n"
         "  if (uMipMode[i] == 0) return textureLod(t, uv, 1.0);\n"
         "  if (uMipMode[i] == 1) return textureLod(t, uv, max(floor(lambda + 0.5), 1e-3));\n"
         "  return textureLod(t, uv, lambda);\n"
         "}\n"
         "void main() {\n"
         "  vec4 diffuse = floor(clamp(vDiffuse, 0.0, 1.0) * 255.0 + 0.5);\n"
         "  vec4 specular = vec4(floor(clamp(vSpecular, 0.0, 1.0) * 255.0 + 0.5), 255.0);\n"
         "  vec4 current = diffuse;\n"
         "  vec4 tex;\n";
    for (int i = 0; i < key.stageCount; ++i) {
        const StageKey& st = key.stages[i];
        std::string n = std::to_string(i);
        // An untextured stage reads white, so modulating by the texture leaves the other argument
        // unchanged.
        if (st.textured)
            s += "  tex = floor(Sample(uTexture" + n + ", vTex" + n + ", " + n + ") * 255.0 + 0.5);\n";
        else
            s += "  tex = vec4(255.0);\n";
        // The block gives each stage its own rgb and a. Both are computed before current is
        // overwritten, so the alpha operation still sees the previous stage's result.
        s += "  {\n";
        auto colorOp = static_cast<TexOp>(st.colorOp);
        auto alphaOp = static_cast<TexOp>(st.alphaOp);
        std::string c1 = Argument(st.colorArg1), c2 = Argument(st.colorArg2);
        s += "    vec3 rgb = " + Operation(colorOp, "(" + c1 + ").rgb", "(" + c2 + ").rgb", "vec3") + ";\n";
        // Disable needs its own case, because Operation would return the first argument for it
        // instead of keeping the alpha.
        if (alphaOp == TexOp::Disable) {
            s += "    float a = current.a;\n";
        } else {
            std::string a1 = Argument(st.alphaArg1), a2 = Argument(st.alphaArg2);
            s += "    float a = " + Operation(alphaOp, "(" + a1 + ").a", "(" + a2 + ").a", "float") + ";\n";
        }
        s += "    current = vec4(rgb, a);\n"
             "  }\n";
    }
    if (key.specularAdd) s += "  current.rgb = min(current.rgb + specular.rgb, vec3(255.0));\n";
    // The test sees the alpha of the last stage, which the specular sum leaves alone. A discarded
    // pixel writes neither colour nor depth.
    if (key.alphaFunc) s += std::string("  if (!(") + Comparison(key.alphaFunc) + ")) discard;\n";
    // Whole values survive the division: 128 / 255 is stored as 128 again in an 8-bit target.
    s += "  oColor = current / 255.0;\n"
         "}\n";
    return s;
}

}  // namespace zg::gl
