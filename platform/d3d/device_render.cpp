/*
 * Turns the device's stored states, surfaces and textures into the rasterizer's own structures and
 * passes each draw or clear to a backend, OpenGL or software. DeviceRenderer makes its backend at
 * first need: ChooseRenderer picks the kind and MakeRenderBackend builds it, with an optional
 * wrapper around it. Each draw and clear binds the target afresh, and a draw then translates the
 * whole device state, so nothing has to be tracked between calls. If OpenGL fails later, GlBackend
 * swaps in the rasterizer on the same target, and openGlFailed steers later devices away from
 * OpenGL.
 */
#include "platform/d3d/device_render.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "platform/d3d/device.h"
#include "platform/gl/gl_renderer.h"
#include "platform/win32.h"

namespace zg::d3d {
namespace {

using ddraw::FormatInfo;
using ddraw::FormatKind;

// A device enumeration value as the rasterizer's enum, or the fallback when
// it lies outside [first, last] (both number their values alike).
template <class E>
E Enum(DWORD value, E first, E last, E fallback) {
    // SetRenderState and SetTextureStageState store values unchecked, so bad ones are caught here.
    // A cull mode of 0, below the first valid value, comes out as the fallback.
    auto v = static_cast<DWORD>(value);
    if (v < static_cast<DWORD>(first) || v > static_cast<DWORD>(last)) return fallback;
    return static_cast<E>(v);
}

// Reads back a float that was stored in a DWORD state by its bit pattern; a numeric cast would
// give a wrong value.
float FloatOf(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Both types hold the same sixteen floats in the same order, so the bytes are copied; the
// assertion guards the size.
raster::Matrix MatrixOf(const D3DMATRIX& m) {
    raster::Matrix r;
    static_assert(sizeof r.m == sizeof m);
    std::memcpy(r.m, &m, sizeof r.m);
    return r;
}

raster::ColorF ColourOf(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }

// Mind the order: the arguments come as a, r, g, b, while masks[] holds r, g, b and then alpha.
bool Masks(const FormatInfo& info, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return info.masks[0] == r && info.masks[1] == g && info.masks[2] == b && info.masks[3] == a;
}

// Finds the drawing format of a target, or nothing if the renderers cannot draw into it, in which
// case BindTarget fails.
std::optional<raster::PixelFormat> TargetFormat(const FormatInfo& info) {
    if (info.kind != FormatKind::Rgb) return std::nullopt;
    if (info.bitsPerPixel == 16 && Masks(info, 0, 0xF800, 0x07E0, 0x001F)) return raster::PixelFormat::R5G6B5;
    // The alpha mask is not looked at here, so a 1-5-5-5 target with an alpha bit is also drawn as
    // X1R5G5B5.
    if (info.bitsPerPixel == 16 && info.masks[0] == 0x7C00 && info.masks[1] == 0x03E0 && info.masks[2] == 0x001F)
        return raster::PixelFormat::X1R5G5B5;
    // With 32 bits the alpha mask decides between A8R8G8B8 and X8R8G8B8; a mask other than
    // 0xFF000000 counts as no alpha.
    if (info.bitsPerPixel == 32 && info.masks[0] == 0xFF0000 && info.masks[1] == 0xFF00 && info.masks[2] == 0xFF)
        return info.masks[3] == 0xFF000000u ? raster::PixelFormat::A8R8G8B8 : raster::PixelFormat::X8R8G8B8;
    return std::nullopt;
}

// masks[0] holds the depth bits: 0xFFFFFF00 means depth in the upper 24 bits and the low byte for
// stencil. An unlisted layout gives nothing, and BindTarget then goes on without depth.
std::optional<raster::DepthFormat> DepthFormatOf(const FormatInfo& info) {
    if (info.kind != FormatKind::Depth) return std::nullopt;
    if (info.bitsPerPixel == 16 && info.masks[0] == 0xFFFF) return raster::DepthFormat::D16;
    if (info.bitsPerPixel == 32 && info.masks[0] == 0xFFFFFF00u) return raster::DepthFormat::D24S8;
    if (info.bitsPerPixel == 32 && info.masks[0] == 0xFFFFFFFFu) return raster::DepthFormat::D32;
    return std::nullopt;
}

std::optional<raster::TextureFormat> TextureFormatOf(const FormatInfo& info) {
    using TF = raster::TextureFormat;
    // The kind is settled first because masks mean different things in each: luminance formats
    // keep their luminance in masks[0], and palette formats are told apart by depth alone.
    switch (info.kind) {
    case FormatKind::Dxt:
        switch (info.dxt) {
        case dxt::Format::DXT1: return TF::DXT1;
        case dxt::Format::DXT2: return TF::DXT2;
        case dxt::Format::DXT3: return TF::DXT3;
        case dxt::Format::DXT4: return TF::DXT4;
        case dxt::Format::DXT5: return TF::DXT5;
        }
        return std::nullopt;
    case FormatKind::Palette:
        if (info.bitsPerPixel == 4) return TF::P4;
        if (info.bitsPerPixel == 8) return TF::P8;
        return std::nullopt;
    case FormatKind::Luminance:
        if (info.bitsPerPixel == 8 && Masks(info, 0, 0xFF, 0, 0)) return TF::L8;
        // The luminance mask is passed as r and the alpha mask as a; g and b must be zero.
        if (info.bitsPerPixel == 16 && Masks(info, 0xFF00, 0xFF, 0, 0)) return TF::A8L8;
        if (info.bitsPerPixel == 8 && Masks(info, 0xF0, 0x0F, 0, 0)) return TF::A4L4;
        return std::nullopt;
    case FormatKind::Rgb: break;
    default: return std::nullopt;
    }
    // Alpha is part of the match, so layouts that differ in nothing else stay apart: 0x8000 makes
    // A1R5G5B5, 0 makes X1R5G5B5.
    struct Known {
        int bits;
        uint32_t a, r, g, b;
        TF format;
    };
    static constexpr Known kKnown[] = {
        {16, 0, 0xF800, 0x07E0, 0x001F, TF::R5G6B5},         {16, 0, 0x7C00, 0x03E0, 0x001F, TF::X1R5G5B5},
        {16, 0x8000, 0x7C00, 0x03E0, 0x001F, TF::A1R5G5B5},  {16, 0xF000, 0x0F00, 0x00F0, 0x000F, TF::A4R4G4B4},
        {16, 0, 0x0F00, 0x00F0, 0x000F, TF::X4R4G4B4},       {24, 0, 0xFF0000, 0xFF00, 0xFF, TF::R8G8B8},
        {32, 0, 0xFF0000, 0xFF00, 0xFF, TF::X8R8G8B8},       {32, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF, TF::A8R8G8B8},
    };
    for (const Known& k : kKnown)
        if (info.bitsPerPixel == k.bits && Masks(info, k.a, k.r, k.g, k.b)) return k.format;
    return std::nullopt;
}

// A texture surface (with its mipmap chain) as the rasterizer reads it.
struct TextureView {
    // For a palette format texture.palette points at the array below, in the same object. A filled
    // view must therefore not be copied or moved, and has to outlive the call that uses it.
    raster::Texture texture;
    uint32_t palette[256];
};

// Fills the view with pointers into the surface's own memory, so it is good for the call at hand
// and not for keeping. Returns false for a format the rasterizer does not know, and the view is
// then left untouched.
bool DescribeTexture(ddraw::Surface& surface, TextureView* view) {
    std::optional<raster::TextureFormat> format = TextureFormatOf(surface.Info());
    if (!format) return false;
    raster::Texture& t = view->texture;
    t = raster::Texture{};
    t.format = *format;
    // Walks the mipmap chain from the top level and stops at kMaxLevels, the size the levels array
    // can take.
    for (ddraw::Surface* level = &surface; level && t.levelCount < raster::kMaxLevels; level = level->NextLevel())
        t.levels[t.levelCount++] = {level->ReadBits(), static_cast<int32_t>(level->Pitch()),
                                    static_cast<uint32_t>(level->Width()), static_cast<uint32_t>(level->Height())};
    t.contentId = surface.ContentId();
    if (surface.Info().kind == FormatKind::Palette) {
        // 16 entries for 4-bit textures, 256 for 8-bit ones.
        uint32_t count = 1u << surface.Info().bitsPerPixel;
        const PALETTEENTRY* entries = surface.PaletteEntries();
        // The palette is part of the content: fold its entries into the id
        // (FNV-1a), so a new palette is decoded anew.
        uint64_t hash = 1469598103934665603ull;
        for (uint32_t i = 0; i < count; ++i) {
            // Colours are made opaque. Without a palette, a grey ramp from black to white stands
            // in: with 16 entries the step is 255 / 15 = 17, so index 5 becomes 85, or 0xFF555555.
            uint32_t c = 0xFF000000u;
            if (entries)
                c |= (uint32_t{entries[i].peRed} << 16) | (uint32_t{entries[i].peGreen} << 8) | entries[i].peBlue;
            else
                c |= i * 0x010101u * (255u / (count - 1));
            view->palette[i] = c;
            hash = (hash ^ c) * 1099511628211ull;
        }
        t.palette = view->palette;
        t.paletteSize = count;
        // Combines surface content and palette, so a change in either gives a different id to look
        // up; setting the lowest bit keeps the result from being zero.
        t.contentId = (t.contentId ^ hash) | 1;
    }
    return true;
}

// Translates one texture stage. The texture pointer itself is not set here; DeviceRenderer::Draw
// adds it afterwards.
void TranslateStage(const DeviceState& ds, int i, raster::StageState* st) {
    const DWORD* ts = ds.stageStates[i];
    // An operation outside the rasterizer's range turns into Disable.
    st->colorOp = Enum(ts[D3DTSS_COLOROP], raster::TexOp::Disable, raster::TexOp::BlendCurrentAlpha,
                       raster::TexOp::Disable);
    // The low six bits hold the argument's source together with its complement and alpha-replicate
    // modifiers; the rest is dropped so that the value fits a byte.
    st->colorArg1 = static_cast<uint8_t>(ts[D3DTSS_COLORARG1] & 0x3F);
    st->colorArg2 = static_cast<uint8_t>(ts[D3DTSS_COLORARG2] & 0x3F);
    st->alphaOp = Enum(ts[D3DTSS_ALPHAOP], raster::TexOp::Disable, raster::TexOp::BlendCurrentAlpha,
                       raster::TexOp::Disable);
    st->alphaArg1 = static_cast<uint8_t>(ts[D3DTSS_ALPHAARG1] & 0x3F);
    st->alphaArg2 = static_cast<uint8_t>(ts[D3DTSS_ALPHAARG2] & 0x3F);
    // The high word holds generation flags the rasterizer does not do.
    st->texCoordIndex = std::min<DWORD>(ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF, raster::kMaxTexCoordSets - 1);
    // Only the per-axis modes are read; the device copies the combined ADDRESS state into both
    // when it is set.
    st->addressU = Enum(ts[D3DTSS_ADDRESSU], raster::Address::Wrap, raster::Address::Border, raster::Address::Wrap);
    st->addressV = Enum(ts[D3DTSS_ADDRESSV], raster::Address::Wrap, raster::Address::Border, raster::Address::Wrap);
    st->borderColor = ts[D3DTSS_BORDERCOLOR];
    // Cubic and anisotropic filters draw as linear ones.
    st->magFilter = ts[D3DTSS_MAGFILTER] == D3DTFG_POINT ? raster::Filter::Point : raster::Filter::Linear;
    st->minFilter = ts[D3DTSS_MINFILTER] == D3DTFN_POINT ? raster::Filter::Point : raster::Filter::Linear;
    st->mipFilter = Enum(ts[D3DTSS_MIPFILTER], raster::MipFilter::None, raster::MipFilter::Linear,
                         raster::MipFilter::None);
    // The bias is a float kept as bits in its DWORD.
    st->mipLodBias = FloatOf(ts[D3DTSS_MIPMAPLODBIAS]);
    st->maxMipLevel = ts[D3DTSS_MAXMIPLEVEL];
    st->transformFlags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
    st->transform = MatrixOf(ds.textureTransforms[i]);
}

// Builds the rasterizer's state from scratch for one draw. hasDepth tells whether BindTarget
// managed to bind a Z buffer.
void TranslateStates(const DeviceState& ds, bool hasDepth, raster::State* s) {
    const DWORD* rs = ds.renderStates;
    // Without a bound depth buffer the test is switched off, whatever the render state says.
    s->zEnable = hasDepth && rs[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE;
    s->zFunc = Enum(rs[D3DRENDERSTATE_ZFUNC], raster::Cmp::Never, raster::Cmp::Always, raster::Cmp::Always);
    s->zWrite = rs[D3DRENDERSTATE_ZWRITEENABLE] != 0;
    s->cull = Enum(rs[D3DRENDERSTATE_CULLMODE], raster::Cull::None, raster::Cull::CCW, raster::Cull::CCW);
    s->shade = rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT ? raster::Shade::Flat : raster::Shade::Gouraud;
    s->alphaBlend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
    DWORD src = rs[D3DRENDERSTATE_SRCBLEND], dst = rs[D3DRENDERSTATE_DESTBLEND];
    // These two source modes set both factors at once and the destination state is ignored:
    // BOTHSRCALPHA gives source alpha and its inverse, BOTHINVSRCALPHA the same pair swapped.
    if (src == D3DBLEND_BOTHSRCALPHA || src == D3DBLEND_BOTHINVSRCALPHA) {
        bool inverse = src == D3DBLEND_BOTHINVSRCALPHA;
        s->srcBlend = inverse ? raster::Blend::InvSrcAlpha : raster::Blend::SrcAlpha;
        s->dstBlend = inverse ? raster::Blend::SrcAlpha : raster::Blend::InvSrcAlpha;
    } else {
        s->srcBlend = Enum(src, raster::Blend::Zero, raster::Blend::SrcAlphaSat, raster::Blend::One);
        s->dstBlend = Enum(dst, raster::Blend::Zero, raster::Blend::SrcAlphaSat, raster::Blend::Zero);
    }
    s->alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0;
    s->alphaFunc = Enum(rs[D3DRENDERSTATE_ALPHAFUNC], raster::Cmp::Never, raster::Cmp::Always, raster::Cmp::Always);
    // The reference is compared as an 8-bit alpha, so the low byte is what counts.
    s->alphaRef = static_cast<uint8_t>(rs[D3DRENDERSTATE_ALPHAREF] & 0xFF);
    s->specularEnable = rs[D3DRENDERSTATE_SPECULARENABLE] != 0;
    s->dither = rs[D3DRENDERSTATE_DITHERENABLE] != 0;
    s->lighting = rs[D3DRENDERSTATE_LIGHTING] != 0;
    s->ambient = rs[D3DRENDERSTATE_AMBIENT];
    s->colorVertex = rs[D3DRENDERSTATE_COLORVERTEX] != 0;
    s->localViewer = rs[D3DRENDERSTATE_LOCALVIEWER] != 0;
    s->normalizeNormals = rs[D3DRENDERSTATE_NORMALIZENORMALS] != 0;
    s->texturePerspective = rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != 0;
    s->textureFactor = rs[D3DRENDERSTATE_TEXTUREFACTOR];
    s->world = MatrixOf(ds.world);
    s->view = MatrixOf(ds.view);
    s->projection = MatrixOf(ds.projection);
    s->material = {ColourOf(ds.material.diffuse), ColourOf(ds.material.ambient), ColourOf(ds.material.specular),
                   ColourOf(ds.material.emissive), ds.material.power};
    // Enabled directional lights are packed from slot 0 in order of index; other types are passed
    // over and surplus lights dropped. With a point light at 0 and directional ones at 3 and 7,
    // the latter take slots 0 and 1.
    int n = 0;
    for (const auto& [index, slot] : ds.lights) {
        if (!slot.enabled || slot.light.dltType != D3DLIGHT_DIRECTIONAL || n >= raster::kMaxLights) continue;
        raster::DirectionalLight& l = s->lights[n++];
        l.enabled = true;
        l.diffuse = ColourOf(slot.light.dcvDiffuse);
        l.specular = ColourOf(slot.light.dcvSpecular);
        l.ambient = ColourOf(slot.light.dcvAmbient);
        l.direction[0] = slot.light.dvDirection.x;
        l.direction[1] = slot.light.dvDirection.y;
        l.direction[2] = slot.light.dvDirection.z;
    }
    const D3DVIEWPORT7& vp = ds.viewport;
    s->viewport = {vp.dwX, vp.dwY, vp.dwWidth, vp.dwHeight, vp.dvMinZ, vp.dvMaxZ};
    // The rasterizer's own stage count sets the limit, not the device's kMaxStages.
    for (int i = 0; i < raster::kMaxStages; ++i) TranslateStage(ds, i, &s->stages[i]);
}

// The software rasterizer behind the interface.
class SoftwareBackend final : public RenderBackend {
public:
    // DeviceRenderer::RendererName passes this on; GlBackend gives the same name once it has
    // switched over.
    const char* Name() const override { return "software"; }
    raster::Result SetTarget(const raster::RenderTarget& target, const raster::DepthBuffer* depth) override {
        return renderer_.SetTarget(target, depth);
    }
    raster::Result Clear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, uint32_t colour, float z,
                         uint32_t stencil) override {
        return renderer_.Clear(x0, y0, x1, y1, flags, colour, z, stencil);
    }
    raster::Result Draw(const raster::State& state, raster::Primitive primitive, const raster::VertexLayout& layout,
                        const void* vertices, uint32_t vertexCount, const uint16_t* indices,
                        uint32_t indexCount) override {
        return renderer_.Draw(state, primitive, layout, vertices, vertexCount, indices, indexCount);
    }
    // The rasterizer decodes a texture at its first draw.
    void LoadTexture(const raster::Texture&) override {}
    void Flush() override { renderer_.Flush(); }
    void ForgetTexture(uint64_t contentId) override { renderer_.ForgetTexture(contentId); }

private:
    raster::Renderer renderer_;
};

// Set once OpenGL has failed in this process: the hardware devices made
// from then on draw with the rasterizer too.
std::atomic<bool> openGlFailed{false};

// Says once per process that OpenGL failed and the rasterizer draws instead.
void ReportGlFailure(const std::string& why) {
    // Set on each call, outside the once-guard, which limits just the message. ChooseRenderer
    // reads the flag.
    openGlFailed = true;
    static std::once_flag once;
    std::call_once(once, [&] {
        std::string line = "Renderer: OpenGL failed (" + why +
                           "); the hardware devices draw with the software rasterizer from now on\n";
        OutputDebugStringA(line.c_str());
    });
}

// The OpenGL renderer behind the interface. When OpenGL fails (the context
// cannot be made current, a program or a texture cannot be made) the call
// that met the failure and every later one go to the rasterizer instead,
// on the same target: the program draws on.
class GlBackend final : public RenderBackend {
public:
    // Takes over a working renderer, which must not be null. From then on exactly one of gl_ and
    // software_ is set between calls: FellBack empties the first and makes the second.
    explicit GlBackend(std::unique_ptr<gl::Renderer> renderer) : gl_(std::move(renderer)) {}
    const char* Name() const override { return gl_ ? "gl" : "software"; }
    raster::Result SetTarget(const raster::RenderTarget& target, const raster::DepthBuffer* depth) override {
        // Remembered before OpenGL is tried, because FellBack has to give the same target to the
        // rasterizer if this very call fails.
        target_ = target;
        hasTarget_ = true;
        hasDepth_ = depth != nullptr;
        if (depth) depth_ = *depth;
        if (gl_) {
            raster::Result r = gl_->SetTarget(target, depth);
            // FellBack is asked after the call and before its result is used: on failure that
            // result is thrown away and the call is repeated below.
            if (!FellBack()) return r;
        }
        return software_->SetTarget(target, depth);
    }
    raster::Result Clear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t flags, uint32_t colour, float z,
                         uint32_t stencil) override {
        if (gl_) {
            // When OpenGL fails here, the whole clear is done again by the rasterizer, which
            // FellBack has already put on the current target.
            raster::Result r = gl_->Clear(x0, y0, x1, y1, flags, colour, z, stencil);
            if (!FellBack()) return r;
        }
        return software_->Clear(x0, y0, x1, y1, flags, colour, z, stencil);
    }
    raster::Result Draw(const raster::State& state, raster::Primitive primitive, const raster::VertexLayout& layout,
                        const void* vertices, uint32_t vertexCount, const uint16_t* indices,
                        uint32_t indexCount) override {
        if (gl_) {
            // The arguments are untouched by the attempt, so the same draw can be handed to the
            // rasterizer in full.
            raster::Result r = gl_->Draw(state, primitive, layout, vertices, vertexCount, indices, indexCount);
            if (!FellBack()) return r;
        }
        return software_->Draw(state, primitive, layout, vertices, vertexCount, indices, indexCount);
    }
    // The rasterizer decodes a texture at its first draw.
    void LoadTexture(const raster::Texture& texture) override {
        // Once the rasterizer has taken over there is nothing to load ahead. With OpenGL, the
        // failure check still matters, since making a texture may be what fails.
        if (!gl_) return;
        gl_->LoadTexture(texture);
        FellBack();
    }
    void Flush() override {
        if (gl_) {
            gl_->Flush();
            // If the flush itself fails, the new rasterizer is flushed instead.
            if (!FellBack()) return;
        }
        software_->Flush();
    }
    void ForgetTexture(uint64_t contentId) override {
        // The id goes to the renderer now in use; one that has been let go no longer needs to hear
        // of it.
        if (gl_)
            gl_->ForgetTexture(contentId);
        else
            software_->ForgetTexture(contentId);
    }

private:
    // Whether OpenGL has just failed: then it is let go (with what it drew
    // read back, when its context still answers) and the rasterizer takes
    // the target over.
    bool FellBack() {
        // Dereferences gl_, so callers must have tested it first. An empty text means no failure.
        if (gl_->Failure().empty()) return false;
        // The text has to be reported before the reset, as it comes from the renderer about to be
        // destroyed.
        ReportGlFailure(gl_->Failure());
        // Let go before the rasterizer gets the target, so that drawing read back from OpenGL is
        // in the surfaces before new drawing is added.
        gl_.reset();
        software_ = std::make_unique<SoftwareBackend>();
        // The depth buffer is passed only if the latest target had one; depth_ may still describe
        // an earlier target's.
        if (hasTarget_) software_->SetTarget(target_, hasDepth_ ? &depth_ : nullptr);
        return true;
    }

    std::unique_ptr<gl::Renderer> gl_;
    std::unique_ptr<SoftwareBackend> software_;  // made when OpenGL fails
    raster::RenderTarget target_{};
    raster::DepthBuffer depth_{};
    bool hasTarget_ = false, hasDepth_ = false;
};

// Says once per process that the hardware devices fall back.
void ReportFallback(const std::string& why) {
    // Unlike ReportGlFailure this does not set openGlFailed, so a device made later looks for a
    // context again.
    static std::once_flag once;
    std::call_once(once, [&] {
        std::string line = "Renderer: no OpenGL context (" + why +
                           "); the hardware devices draw with the software rasterizer\n";
        OutputDebugStringA(line.c_str());
    });
}

// Says once per process that the hardware devices use the rasterizer because
// OpenGL would draw on the processor too, only slower.
void ReportProcessorContext() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string line = "Renderer: the OpenGL context draws on the processor (" + gl::ContextDescription() +
                           "); the hardware devices draw with the software rasterizer, which is faster there "
                           "(ZIGGURAT_RENDERER=gl forces OpenGL)\n";
        OutputDebugStringA(line.c_str());
    });
}

}  // namespace

// The order of the tests is the rule of precedence: a device that is not hardware, or an earlier
// OpenGL failure, means software even when the environment asks for OpenGL.
RendererChoice ChooseRenderer(bool hardwareDevice) {
    if (!hardwareDevice || openGlFailed) return RendererChoice::Software;
    const char* forced = std::getenv("ZIGGURAT_RENDERER");
    if (forced && std::strcmp(forced, "software") == 0) return RendererChoice::Software;
    // A forced choice skips both context checks below, including the one for contexts that draw on
    // the processor; MakeUnwrapped still tests that a context exists. Any other value of the
    // variable is ignored.
    if (forced && std::strcmp(forced, "gl") == 0) return RendererChoice::Gl;
    std::string why;
    if (!gl::ContextAvailable(&why)) {
        ReportFallback(why);
        return RendererChoice::Software;
    }
    if (gl::ContextDrawsOnProcessor()) {
        ReportProcessorContext();
        return RendererChoice::Software;
    }
    return RendererChoice::Gl;
}

namespace {

// Null means that backends are used as they are made.
RenderBackendWrapper backendWrapper = nullptr;

// Never returns null: if there is no context, or the renderer cannot be created, the reason is
// reported and the rasterizer is made instead.
std::unique_ptr<RenderBackend> MakeUnwrapped(RendererChoice choice) {
    if (choice == RendererChoice::Gl) {
        std::string why;
        // Tested again because a forced choice arrives here without having been checked.
        if (!gl::ContextAvailable(&why))
            ReportFallback(why);
        else if (std::unique_ptr<gl::Renderer> r = gl::Renderer::Create(&why))
            return std::make_unique<GlBackend>(std::move(r));
        else
            ReportGlFailure(why);
    }
    return std::make_unique<SoftwareBackend>();
}

}  // namespace

// Affects backends made afterwards; one that a DeviceRenderer already holds stays as it is.
void SetRenderBackendWrapper(RenderBackendWrapper wrapper) { backendWrapper = wrapper; }

// The wrapper takes ownership of the backend and returns what the caller will use in its place.
std::unique_ptr<RenderBackend> MakeRenderBackend(RendererChoice choice) {
    std::unique_ptr<RenderBackend> made = MakeUnwrapped(choice);
    return backendWrapper ? backendWrapper(std::move(made)) : std::move(made);
}

// Joins the list of renderers with pending work, so that FlushPendingRendering can reach it. The
// backend is not made yet.
DeviceRenderer::DeviceRenderer(bool hardwareDevice) : hardware_(hardwareDevice) {
    ddraw::AddPendingRendering(this);
}

// Leaves the list first, so that no flush from outside reaches a half-destroyed object, then
// finishes its own draws. The surfaces must still exist here, which is why Device resets its
// renderer before releasing them.
DeviceRenderer::~DeviceRenderer() {
    ddraw::RemovePendingRendering(this);
    if (renderer_) renderer_->Flush();
}

// Makes the backend at first use and keeps it, so later changes to the environment variable do not
// affect this device.
RenderBackend& DeviceRenderer::Backend() {
    if (!renderer_) renderer_ = MakeRenderBackend(ChooseRenderer(hardware_));
    return *renderer_;
}

// Asking for the name makes the backend if there is none yet.
const char* DeviceRenderer::RendererName() { return Backend().Name(); }

// Called for each draw and clear, because a Flip moves the surfaces' memory and pointers from the
// previous call may be stale. Also settles hasDepth_ for the rest of the call.
bool DeviceRenderer::BindTarget(const Device& device) {
    ddraw::Surface* target = device.RenderTarget();
    std::optional<raster::PixelFormat> format = TargetFormat(target->Info());
    if (!format) return false;
    RenderBackend& renderer = Backend();
    raster::RenderTarget rt{target->Bits(), static_cast<uint32_t>(target->Width()),
                            static_cast<uint32_t>(target->Height()), static_cast<int32_t>(target->Pitch()), *format};
    raster::DepthBuffer db;
    ddraw::Surface* z = device.ZBuffer();
    // A Z buffer in a format the rasterizer does not know is treated like none at all.
    std::optional<raster::DepthFormat> depthFormat = z ? DepthFormatOf(z->Info()) : std::nullopt;
    hasDepth_ = depthFormat.has_value();
    if (hasDepth_)
        db = {z->Bits(), static_cast<uint32_t>(z->Width()), static_cast<uint32_t>(z->Height()),
              static_cast<int32_t>(z->Pitch()), *depthFormat};
    if (renderer.SetTarget(rt, hasDepth_ ? &db : nullptr) == raster::Result::Ok) return true;
    // A Z buffer smaller than the target: draw without depth.
    hasDepth_ = false;
    // The second attempt decides: if the target is refused even without depth, the caller gets
    // false.
    return renderer.SetTarget(rt, nullptr) == raster::Result::Ok;
}

HRESULT DeviceRenderer::Draw(const Device& device, D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices,
                             DWORD vertexCount, const WORD* indices, DWORD indexCount) {
    raster::VertexLayout layout;
    // The vertex format is checked before the target is bound, so an unsupported one costs nothing
    // and changes nothing.
    if (!raster::LayoutFromFvf(fvf, &layout)) return D3DERR_INVALIDVERTEXFORMAT;
    if (!BindTarget(device)) return DDERR_INVALIDPIXELFORMAT;
    raster::State state;
    // Must follow BindTarget, which sets hasDepth_.
    TranslateStates(device.State(), hasDepth_, &state);
    // The stages point into these views, so they live here until the draw call has returned.
    TextureView views[raster::kMaxStages];
    for (int i = 0; i < raster::kMaxStages; ++i) {
        ddraw::Surface* surface = device.Texture(i);
        // A stage whose texture format is unknown is left without a texture, and the draw goes
        // ahead.
        if (surface && DescribeTexture(*surface, &views[i])) state.stages[i].texture = &views[i].texture;
    }
    // renderer_ can be used directly because a successful BindTarget has made it. The primitive
    // types share their numbering, so a cast is enough.
    raster::Result r = renderer_->Draw(state, static_cast<raster::Primitive>(type), layout, vertices, vertexCount,
                                       indices, indices ? indexCount : 0);
    return r == raster::Result::Ok ? D3D_OK : DDERR_INVALIDPARAMS;
}

// Returning false tells Device::Clear to flush and clear the memory itself, so a refusal here is
// not an error.
bool DeviceRenderer::Clear(const Device& device, const RECT& area, DWORD flags, D3DCOLOR colour, float z,
                           DWORD stencil) {
    if (!BindTarget(device)) return false;
    bool depth = (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0;
    // BindTarget may have dropped the Z buffer, for its format or size; a depth or stencil clear
    // is then left to the caller.
    if (depth && !hasDepth_) return false;
    // Flags are mapped one by one, so the two sets need not share bit values.
    uint32_t rasterFlags = ((flags & D3DCLEAR_TARGET) ? raster::kClearTarget : 0) |
                           ((flags & D3DCLEAR_ZBUFFER) ? raster::kClearZ : 0) |
                           ((flags & D3DCLEAR_STENCIL) ? raster::kClearStencil : 0);
    return renderer_->Clear(area.left, area.top, area.right, area.bottom, rasterFlags, colour, z, stencil) ==
           raster::Result::Ok;
}

// Gives the backend a chance to prepare the texture before its first draw. An unsupported format
// is passed over silently.
void DeviceRenderer::TextureLoaded(ddraw::Surface& texture) {
    TextureView view;
    if (DescribeTexture(texture, &view)) Backend().LoadTexture(view.texture);
}

void DeviceRenderer::FinishRendering() {
    // No backend means that nothing has been drawn or recorded yet, so none is made just to be
    // flushed.
    if (renderer_) renderer_->Flush();
}

void DeviceRenderer::ForgetContent(uint64_t contentId) {
    // A backend that does not exist yet cannot hold the content.
    if (renderer_) renderer_->ForgetTexture(contentId);
}

}  // namespace zg::d3d
