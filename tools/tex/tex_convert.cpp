// ziggurat-tex convert IN.bmp OUT.dds [options]: makes a texture from a BMP
// with the toolkit's BMP reader on the software device and writes every
// level of it to a DDS file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "textures/bmp_texture.h"
#include "textures/upload.h"
#include "tools/tex/dds_file.h"
#include "tools/tex/tex_commands.h"

namespace {

// Turns the command words into an Options record and carries it through to a DDS file. Parse fills
// the record or returns a message, which ends the run with code 2 before any device is created.
// RunConvert then has PictureAsBmp supply BMP names for the input and the optional alpha picture,
// lets the toolkit build the texture in the format picked from kFormats, and passes that texture
// to WriteDdsFile. Temporary BMPs have to exist until the toolkit has read them, and the texture
// until it is written.
DDPIXELFORMAT Pf(DWORD flags, DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a, DWORD fourCC = 0) {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(f);
    // The alpha flag follows from the mask: 1555 passes 0x8000 and gets DDPF_ALPHAPIXELS, 555
    // passes 0 and does not. FourCC formats never get it here.
    f.dwFlags = flags | (a && !(flags & DDPF_FOURCC) ? DDPF_ALPHAPIXELS : 0);
    f.dwFourCC = fourCC;
    f.dwRGBBitCount = bits;
    f.dwRBitMask = r;
    f.dwGBitMask = g;
    f.dwBBitMask = b;
    f.dwRGBAlphaBitMask = a;
    return f;
}

struct NamedFormat {
    const char* name;
    DDPIXELFORMAT format;
};

// The first entry is the default when --format is absent, so the order matters there. Luminance
// formats pass their luminance mask as r, and the bump formats pass du, dv and luminance as r, g
// and b, because DDPIXELFORMAT overlays those masks in unions.
const NamedFormat kFormats[] = {
    {"565", Pf(DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0)},
    {"555", Pf(DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0)},
    {"1555", Pf(DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0x8000)},
    {"4444", Pf(DDPF_RGB, 16, 0x0F00, 0x00F0, 0x000F, 0xF000)},
    {"8888", Pf(DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)},
    {"x888", Pf(DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0)},
    {"0888", Pf(DDPF_FOURCC, 24, 0xFF0000, 0xFF00, 0xFF, 0, FOURCC_0888)},
    {"dxt1", Pf(DDPF_FOURCC, 0, 0, 0, 0, 0, FOURCC_DXT1)},
    {"dxt3", Pf(DDPF_FOURCC, 0, 0, 0, 0, 0, FOURCC_DXT3)},
    {"dxt5", Pf(DDPF_FOURCC, 0, 0, 0, 0, 0, FOURCC_DXT5)},
    {"pal4", Pf(DDPF_RGB | DDPF_PALETTEINDEXED4, 4, 0, 0, 0, 0)},
    {"pal8", Pf(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0)},
    {"l4", Pf(DDPF_LUMINANCE, 4, 0x0F, 0, 0, 0)},
    {"a4l4", Pf(DDPF_LUMINANCE, 8, 0x0F, 0, 0, 0xF0)},
    {"l8", Pf(DDPF_LUMINANCE, 8, 0xFF, 0, 0, 0)},
    {"a8l8", Pf(DDPF_LUMINANCE, 16, 0xFF, 0, 0, 0xFF00)},
    {"yuy2", Pf(DDPF_FOURCC, 16, 0, 0, 0, 0, FOURCC_YUY2)},
    {"uyvy", Pf(DDPF_FOURCC, 16, 0, 0, 0, 0, FOURCC_UYVY)},
    {"dudv88", Pf(DDPF_BUMPDUDV, 16, 0x00FF, 0xFF00, 0, 0)},
    {"dudvl556", Pf(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 16, 0x001F, 0x03E0, 0xFC00, 0)},
    {"dudvl888", Pf(DDPF_BUMPDUDV | DDPF_BUMPLUMINANCE, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0)},
};

// A power of two shares no bit with its predecessor: 64 & 63 is 0, but 96 & 95 is 64. Zero would
// pass that test too, hence the check for a positive value.
bool IsPowerOfTwo(long value) { return value > 0 && (value & (value - 1)) == 0; }

// Succeeds only when strtol consumes the whole text, so "12x" fails. Empty text needs its own test
// because strtol would stop at once on the terminator and look successful. No range is checked
// here, and *value may be overwritten even on failure.
bool ParseNumber(const std::string& text, int base, long* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, base);
    return *end == '\0';
}

struct Options {
    std::string in, out;
    DDPIXELFORMAT format = kFormats[0].format;
    DWORD flags = 0;
    // Holds either the --key colour or the result of KovAlphaBitmap; KOVTEXTURE_KEYCOLOR in flags
    // marks the first case.
    DWORD_PTR alphaSource = 0;
    std::string alphaName;
    std::string alphaFile;       // the BMP the toolkit reads the alpha from (it keeps the name)
    std::string alphaTemporary;  // a temporary BMP made of a PNG, JPEG or TGA alpha picture
    int width = 0, height = 0;
};

// Reads the words after "convert"; an empty result means they are fine.
std::string Parse(const Arguments& args, Options* o) {
    std::vector<std::string> files;
    bool key = false, alpha = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // Takes the next word as the option's value and advances i, so the loop doesn't read it
        // again as an option or file name. At the end of the words it returns false.
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        std::string v;
        if (word == "--format") {
            if (!value(&v)) return "--format needs a format name";
            bool found = false;
            for (const NamedFormat& f : kFormats)
                if (v == f.name) o->format = f.format, found = true;
            if (!found) return "unknown format '" + v + "'";
        } else if (word == "--mip") {
            if (!value(&v)) return "--mip needs none, 2x2, 4x4 or fourier[:ORDER]";
            if (v == "none") continue;
            if (v == "2x2") o->flags |= KOVTEXTURE_MIPMAP2X2;
            else if (v == "4x4") o->flags |= KOVTEXTURE_MIPMAP4X4;
            else if (v.rfind("fourier", 0) == 0) {
                long order = 0;
                // Plain "fourier" has 7 characters and keeps order 0. In "fourier:6" the number
                // starts at index 8; "fourier:" leaves an empty number and is refused.
                if (v.size() > 7 && (v[7] != ':' || !ParseNumber(v.substr(8), 10, &order))) return "bad --mip '" + v + "'";
                // The order is stored as a sum of the flags for 2, 4 and 8, which is why odd
                // values are refused: 6 sets ORDER2 and ORDER4, 14 sets all three.
                if (order < 0 || order > 14 || order % 2) return "the Fourier order is an even number from 0 to 14";
                o->flags |= KOVTEXTURE_FOURIERMIPMAP | (order & 2 ? KOVTEXTURE_FOURIERORDER2 : 0) |
                            (order & 4 ? KOVTEXTURE_FOURIERORDER4 : 0) | (order & 8 ? KOVTEXTURE_FOURIERORDER8 : 0);
            } else {
                return "bad --mip '" + v + "' (none, 2x2, 4x4 or fourier[:ORDER])";
            }
        } else if (word == "--dither") {
            o->flags |= KOVTEXTURE_DITHER;
        } else if (word == "--fixed-palette") {
            o->flags |= KOVTEXTURE_FIXEDPALETTE;
        } else if (word == "--key") {
            long colour = 0;
            if (!value(&v) || v.size() != 6 || !ParseNumber(v, 16, &colour)) return "--key needs a colour RRGGBB";
            o->flags |= KOVTEXTURE_KEYCOLOR;
            o->alphaSource = static_cast<DWORD_PTR>(colour);
            key = true;
        } else if (word == "--alpha") {
            if (!value(&o->alphaName)) return "--alpha needs a BMP file";
            alpha = true;
        } else if (word == "--size") {
            // A missing value and a value without an 'x' both end up as npos, so one test covers
            // them. "256x128" splits at index 3 into 256 and 128.
            const size_t x = value(&v) ? v.find('x') : std::string::npos;
            long w = 0, h = 0;
            if (x == std::string::npos || !ParseNumber(v.substr(0, x), 10, &w) || !ParseNumber(v.substr(x + 1), 10, &h))
                return "--size needs WIDTHxHEIGHT";
            if (!IsPowerOfTwo(w) || !IsPowerOfTwo(h) || w > 2048 || h > 2048)
                return "--size takes powers of two up to 2048";
            o->width = static_cast<int>(w), o->height = static_cast<int>(h);
        } else if (word.rfind("--", 0) == 0) {
            return "unknown option '" + word + "'";
        } else {
            // Words with a single leading dash also land here and count as file names.
            files.push_back(word);
        }
    }
    // Both options fill alphaSource, so only one can be in force. Testing after the loop makes
    // their order irrelevant.
    if (key && alpha) return "--key and --alpha exclude each other";
    if (files.size() != 2) return "usage: ziggurat-tex convert IN.bmp OUT.dds [options] (see --help)";
    o->in = files[0], o->out = files[1];
    if (alpha) o->alphaSource = KovAlphaBitmap(o->alphaName.c_str());
    return "";
}

}  // namespace

int RunConvert(const Arguments& args) {
    Options options;
    const std::string problem = Parse(args, &options);
    if (!problem.empty()) return ToolError(problem, 2);
    ToolDevice tool;
    if (!tool.Ready()) return ToolError("the software Direct3D device could not be created");
    IDirectDrawSurface7* texture = nullptr;
    // PNG, JPEG and TGA pictures go to the toolkit as a temporary BMP.
    std::string temporary, pictureError;
    if (!options.alphaName.empty()) {
        options.alphaFile = PictureAsBmp(options.alphaName, &options.alphaTemporary, &pictureError);
        if (options.alphaFile.empty()) return ToolError(pictureError);
        // Replaces the value Parse made from the name as typed, since that picture may not be a
        // BMP. The pointer is into options.alphaFile, which must stay unchanged until the toolkit
        // has read it.
        options.alphaSource = KovAlphaBitmap(options.alphaFile.c_str());
    }
    const std::string bmp = PictureAsBmp(options.in, &temporary, &pictureError);
    if (bmp.empty()) {
        // The alpha picture was converted first, so its temporary file must be removed on this
        // early return too.
        if (!options.alphaTemporary.empty()) std::remove(options.alphaTemporary.c_str());
        return ToolError(pictureError);
    }
    const bool made = KovTextureReadBMP(tool.directDraw, tool.device, bmp.c_str(), options.alphaSource, options.width,
                                        options.height, options.flags, &options.format, &texture);
    // Both temporaries go before the result is tested, so a failed read leaves none behind.
    if (!temporary.empty()) std::remove(temporary.c_str());
    if (!options.alphaTemporary.empty()) std::remove(options.alphaTemporary.c_str());
    if (!made)
        return ToolError("the texture toolkit could not make a texture of '" + options.in + "' (see the lines above)");
    std::string error;
    const bool written = WriteDdsFile(options.out, texture, &error);
    // Released before written is tested, so both outcomes give up the reference.
    KovTextureRelease(&texture);
    if (!written) return ToolError(error);
    std::printf("%s: written to %s\n", options.in.c_str(), options.out.c_str());
    return 0;
}
