// Picture files to wall textures: reading any kind the folder may hold,
// scaling in linear light, the mipmap chain and the DXT1 file.
#include "demo/picture_texture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/dxt/dxt.h"
#include "textures/dds_image.h"
#include "materials/encode.h"

using zg::picture::Picture;

// Part of every cache key: the encoder's revision is in it, so that entries made by an
// earlier encoder are made again rather than shown.
const char* const OWN_TEXTURE_SETTINGS =
    "wall texture 1024x1024, 11 levels; scale lanczos3 in linear light over black; "
    "mips resgen windowed sinc; dxt1 encoder 2 (span fits) quality 1 three-colour allowed; format 1";

namespace {

// Reads little-endian order whatever the host's, and p need not be aligned.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Levels smaller than 4 texels still take a whole 8-byte block, so the 11 levels from 1024 down to
// 1 come to 699064 bytes, the last three being 8 each.
size_t ChainBytes(int size, int levels) {
    size_t bytes = 0;
    for (int l = 0; l < levels; ++l, size = std::max(1, size / 2))
        bytes += zg::dxt::LevelBytes(zg::dxt::Format::DXT1, size, size);
    return bytes;
}

// Everything but DXT2 to DXT5 comes out as DXT1, so the caller has to know already that the texels
// are of a Dxt kind.
zg::dxt::Format DxtFormatOf(DWORD fourCC) {
    switch (fourCC) {
    case FOURCC_DXT2: return zg::dxt::Format::DXT2;
    case FOURCC_DXT3: return zg::dxt::Format::DXT3;
    case FOURCC_DXT4: return zg::dxt::Format::DXT4;
    case FOURCC_DXT5: return zg::dxt::Format::DXT5;
    default: return zg::dxt::Format::DXT1;
    }
}

// One channel of a packed texel, widened to 8 bits; `fallback` when the
// mask is empty.
uint8_t Unpack(uint32_t texel, uint32_t mask, uint8_t fallback) {
    if (mask == 0) return fallback;
    // The trailing-zero count is undefined for 0, hence the early return. Mask 0xF800 gives shift
    // 11 and top 31, so a field of 16 becomes (16 * 255 + 15) / 31 = 132. The product is 64-bit
    // because a wide mask would overflow 32 bits.
    const int shift = __builtin_ctz(mask);
    const uint32_t top = mask >> shift;
    const uint32_t value = (texel & mask) >> shift;
    return static_cast<uint8_t>((static_cast<uint64_t>(value) * 255 + top / 2) / top);
}

// The table is filled on the first call, and a local static is initialised once even when several
// threads arrive together. The curve is that of sRGB, so 188 becomes about 0.5.
float SrgbToLinear(uint8_t value) {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const float s = static_cast<float>(i) / 255.0f;
            t[static_cast<size_t>(i)] = s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    return table[value];
}

float LinearToSrgb(float linear) {
    // Lanczos has negative lobes, so a filtered sum can leave the range 0 to 1 near sharp edges.
    const float l = std::clamp(linear, 0.0f, 1.0f);
    return l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
}

// Which input texels, with which weights, make each output texel along one
// axis: Lanczos with three lobes, stretched by the reduction when shrinking,
// edges clamped.
std::vector<std::vector<std::pair<int, float>>> LanczosTaps(int in, int out) {
    auto lanczos3 = [](double x) {
        if (x == 0.0) return 1.0;
        if (std::fabs(x) >= 3.0) return 0.0;
        const double px = M_PI * x;
        return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
    };
    const double scale = double(in) / double(out), stretch = std::max(1.0, scale), reach = 3.0 * stretch;
    std::vector<std::vector<std::pair<int, float>>> taps(static_cast<size_t>(out));
    for (int o = 0; o < out; ++o) {
        // Texel centres lie at half positions. From 2048 to 1024, scale is 2, output 0 is centred
        // on 0.5 and a reach of 6 covers inputs -5 to 6.
        const double centre = (o + 0.5) * scale - 0.5;
        std::vector<std::pair<int, double>> weights;
        double sum = 0.0;
        for (int i = static_cast<int>(std::ceil(centre - reach)); i <= static_cast<int>(std::floor(centre + reach)); ++i) {
            const double w = lanczos3((i - centre) / stretch);
            if (w == 0.0) continue;
            // Positions past an edge become the edge texel, which can then occur several times in
            // one list; its weights simply add up.
            weights.emplace_back(std::clamp(i, 0, in - 1), w);
            sum += w;
        }
        // Weights that sum to 1 keep a flat colour at its own brightness.
        for (const auto& [index, w] : weights) taps[static_cast<size_t>(o)].emplace_back(index, static_cast<float>(w / sum));
    }
    return taps;
}

materials::Image DirectCopy(const Picture& picture) {
    materials::Image image(picture.width, picture.height);
    for (size_t i = 0; i < image.px.size(); ++i)
        image.px[i] = {picture.rgba[4 * i] / 255.0f, picture.rgba[4 * i + 1] / 255.0f, picture.rgba[4 * i + 2] / 255.0f};
    return image;
}

// The data must have passed IsWallTextureFile, since no size is given here to check against. The
// levels are packed one after another, so the offset grows by each level's block bytes.
std::vector<materials::Bytes> DecodeWallTextureLevels(const uint8_t* data) {
    std::vector<materials::Bytes> levels;
    size_t at = DDS_DATA_OFFSET;
    for (int l = 0, n = OWN_TEXTURE_SIZE; l < OWN_TEXTURE_LEVELS; ++l, n = std::max(1, n / 2)) {
        materials::Bytes rgba(static_cast<size_t>(n) * n * 4, 0);
        zg::dxt::DecodeImage(zg::dxt::Format::DXT1, data + at, n, n, rgba.data(), static_cast<size_t>(n) * 4);
        at += zg::dxt::LevelBytes(zg::dxt::Format::DXT1, n, n);
        levels.push_back(std::move(rgba));
    }
    return levels;
}

// The top level as 8-bit RGBA: an opaque picture of the right size as it is,
// any other scaled.
materials::Bytes TopLevelRgba8(Picture picture) {
    if (picture.width != OWN_TEXTURE_SIZE || picture.height != OWN_TEXTURE_SIZE || picture.hasAlpha)
        return materials::ToRgba8(ScaleToSquare(picture, OWN_TEXTURE_SIZE));
    // Moved out without any conversion, so the bytes of a fitting opaque picture reach the mipmap
    // chain unchanged.
    return std::move(picture.rgba);
}

}  // namespace

// Decodes the first level only. Header, layout, data length and dimensions are checked in that
// order, each before the code that depends on it, and out is not touched until all have passed.
bool DecodeDdsPicture(const uint8_t* data, size_t size, Picture* out, std::string* why) {
    if (size < DDS_DATA_OFFSET || ReadU32(data) != DDS_MAGIC) {
        *why = "truncated DDS: no whole header";
        return false;
    }
    DdsHeader header{};
    DecodeDdsHeader(data + 4, &header);
    DdsLayout layout;
    if (DescribeDdsLayout(header, &layout) != DdsProblem::None) {
        *why = "malformed or unsupported DDS header";
        return false;
    }
    if (layout.kind != DdsKind::Dxt && layout.kind != DdsKind::Rgb && layout.kind != DdsKind::Luminance) {
        *why = "unsupported kind of DDS texels";
        return false;
    }
    const uint64_t after = static_cast<uint64_t>(DDS_DATA_OFFSET) + layout.paletteBytes;
    // The first comparison keeps the unsigned subtraction in the second from wrapping.
    if (size < after || size - after < layout.LevelBytes(0)) {
        *why = "truncated DDS: the first level is cut short";
        return false;
    }
    // Has to come before the narrowing to int and the allocation below, which both take the
    // dimensions as acceptable.
    if (!zg::picture::SizeAcceptable(layout.width, layout.height, why)) return false;
    const int w = static_cast<int>(layout.width), h = static_cast<int>(layout.height);
    const uint8_t* texels = data + after;
    out->width = w;
    out->height = h;
    out->rgba.assign(static_cast<size_t>(w) * h * 4, 255);
    if (layout.kind == DdsKind::Dxt) {
        zg::dxt::DecodeImage(DxtFormatOf(layout.fourCC), texels, w, h, out->rgba.data(), static_cast<size_t>(w) * 4);
        if (layout.fourCC == FOURCC_DXT1)  // DXT1's transparent texels show their black
            for (size_t i = 3; i < out->rgba.size(); i += 4) out->rgba[i] = 255;
    } else {
        const DDPIXELFORMAT& f = header.pixelFormat;
        const size_t bytes = layout.bitsPerPixel / 8;
        // Derived from the level's size instead of w * bytes, so any row padding counted in it is
        // stepped over.
        const size_t pitch = static_cast<size_t>(layout.LevelBytes(0) / static_cast<uint64_t>(h));
        const bool grey = layout.kind == DdsKind::Luminance;
        // Without the flag the mask counts as empty, and Unpack then returns 255, which is opaque.
        const uint32_t alphaMask = (f.dwFlags & DDPF_ALPHAPIXELS) ? f.dwRGBAlphaBitMask : 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t texel = 0;
                const uint8_t* p = texels + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes;
                for (size_t b = 0; b < bytes && b < 4; ++b) texel |= uint32_t(p[b]) << (8 * b);
                uint8_t* o = &out->rgba[(static_cast<size_t>(y) * w + x) * 4];
                o[0] = Unpack(texel, f.dwRBitMask, 0);
                o[1] = grey ? o[0] : Unpack(texel, f.dwGBitMask, 0);
                o[2] = grey ? o[0] : Unpack(texel, f.dwBBitMask, 0);
                o[3] = Unpack(texel, alphaMask, 255);
            }
    }
    // Runs once the alpha bytes are final, because TopLevelRgba8 and ScaleToSquare choose their
    // path by hasAlpha.
    zg::picture::NoteAlpha(out);
    return true;
}

// Tells whether a file can serve as it is. The byte total must equal ChainBytes because
// MakeWallTextureFile copies exactly that much and DecodeWallTextureLevels walks it. Extra bytes
// at the end are accepted; null data gives false.
bool IsWallTextureFile(const uint8_t* data, size_t size) {
    if (data == nullptr || size < DDS_DATA_OFFSET || ReadU32(data) != DDS_MAGIC) return false;
    DdsHeader header{};
    DecodeDdsHeader(data + 4, &header);
    DdsLayout layout;
    if (DescribeDdsLayout(header, &layout) != DdsProblem::None) return false;
    return layout.kind == DdsKind::Dxt && layout.fourCC == FOURCC_DXT1 && !layout.cube &&
           layout.width == OWN_TEXTURE_SIZE && layout.height == OWN_TEXTURE_SIZE &&
           layout.levels == OWN_TEXTURE_LEVELS && size - DDS_DATA_OFFSET >= layout.totalBytes &&
           layout.totalBytes == ChainBytes(OWN_TEXTURE_SIZE, OWN_TEXTURE_LEVELS);
}

// DDS is decoded in this unit and every other kind by DecodePicture, which also receives empty
// input, without its kind being looked up first.
bool ReadAnyPicture(const uint8_t* data, size_t size, const std::string& name, Picture* out, std::string* why) {
    if (size > 0 && zg::picture::KindOf(data, size, name) == zg::picture::Kind::Dds)
        return DecodeDdsPicture(data, size, out, why);
    return zg::picture::DecodePicture(data, size, name, out, why);
}

// Width and height are scaled separately, so a picture that is not square gets stretched.
// Filtering across and then down keeps the work small: from 4096 to 1024 each pass takes 24
// weights per texel, where a single pass would take 576.
materials::Image ScaleToSquare(const Picture& picture, int size) {
    if (picture.width == size && picture.height == size && !picture.hasAlpha) return DirectCopy(picture);
    const int w = picture.width, h = picture.height;
    // Linear light, with alpha letting the black behind show.
    std::vector<materials::Rgb> linear(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < linear.size(); ++i) {
        const uint8_t* t = &picture.rgba[4 * i];
        const float a = t[3] / 255.0f;
        linear[i] = {SrgbToLinear(t[0]) * a, SrgbToLinear(t[1]) * a, SrgbToLinear(t[2]) * a};
    }
    const auto across = LanczosTaps(w, size), down = LanczosTaps(h, size);
    // Already size texels wide but still h rows high, so the second pass indexes it by input row.
    std::vector<materials::Rgb> rows(static_cast<size_t>(h) * size);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < size; ++x) {
            materials::Rgb sum;
            for (const auto& [i, weight] : across[static_cast<size_t>(x)])
                sum = sum + linear[static_cast<size_t>(y) * w + i] * weight;
            rows[static_cast<size_t>(y) * size + x] = sum;
        }
    materials::Image image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            materials::Rgb sum;
            for (const auto& [i, weight] : down[static_cast<size_t>(y)])
                sum = sum + rows[static_cast<size_t>(i) * size + x] * weight;
            image.at(x, y) = {LinearToSrgb(sum.r), LinearToSrgb(sum.g), LinearToSrgb(sum.b)};
        }
    return image;
}

// A file already in the final form is copied without encoding it again, which would cost quality,
// and is cut after the last level. When the picture cannot be read, dds keeps its old contents and
// false is returned.
bool MakeWallTextureFile(const uint8_t* data, size_t size, const std::string& name, std::vector<uint8_t>* dds,
                         std::string* why) {
    if (IsWallTextureFile(data, size)) {
        dds->assign(data, data + DDS_DATA_OFFSET + ChainBytes(OWN_TEXTURE_SIZE, OWN_TEXTURE_LEVELS));
        return true;
    }
    Picture picture;
    if (!ReadAnyPicture(data, size, name, &picture, why)) return false;
    *dds = materials::DdsDxt1Rgba8(materials::MipChainRgba8(TopLevelRgba8(std::move(picture)), OWN_TEXTURE_SIZE),
                                OWN_TEXTURE_SIZE);
    return true;
}

// Follows the same branches as MakeWallTextureFile, so the levels are the ones that function
// encodes. For a file it would copy, they are the decoded blocks of the file itself.
bool MakeWallTextureSource(const uint8_t* data, size_t size, const std::string& name,
                           std::vector<std::vector<uint8_t>>* levels, std::string* why) {
    if (IsWallTextureFile(data, size)) {
        *levels = DecodeWallTextureLevels(data);
        return true;
    }
    Picture picture;
    if (!ReadAnyPicture(data, size, name, &picture, why)) return false;
    *levels = materials::MipChainRgba8(TopLevelRgba8(std::move(picture)), OWN_TEXTURE_SIZE);
    return true;
}
