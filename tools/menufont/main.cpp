// zg-menufont: rasterizes the menus' proportional font (printable ASCII)
// with FreeType into the glyph table and coverage bytes declared in
// platform/win32/menu_font.h, and writes them as a C++ source.
//
//   zg-menufont --face FONT.ttf --pixels N --out FILE.cpp
//   zg-menufont --face FONT.ttf --pixels N --preview FILE.pgm TEXT
//
// The table is made at build time so that the program draws its menus
// without any font file at run time. Glyphs are hinted (stems on whole
// pixels) and their advances rounded to whole pixels, as menu text is drawn
// without subpixel positioning.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

constexpr int kFirst = 32;
constexpr int kLast = 126;

struct Glyph {
    int advance = 0, left = 0, top = 0, width = 0, height = 0;
    std::vector<unsigned char> coverage;  // rows top to bottom
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "zg-menufont: %s\n", what.c_str());
    std::exit(1);
}

struct Font {
    int ascent = 0, descent = 0;
    std::vector<Glyph> glyphs;  // kFirst .. kLast
};

Font Rasterize(const std::string& path, int pixels) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) Fail("cannot start FreeType");
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) Fail("cannot open the font " + path);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) Fail("cannot size " + path);
    Font font;
    font.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    font.descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    for (int code = kFirst; code <= kLast; ++code) {
        if (FT_Get_Char_Index(face, static_cast<FT_ULong>(code)) == 0)
            Fail(path + " lacks character " + std::to_string(code));
        // The auto-hinter in its normal mode puts stems on whole pixels in
        // both directions: crisp text at menu sizes.
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT |
                                                                 FT_LOAD_TARGET_NORMAL) != 0)
            Fail("cannot render a glyph of " + path);
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        Glyph g;
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) g.coverage.push_back(bm.buffer[y * bm.pitch + x]);
        font.glyphs.push_back(std::move(g));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return font;
}

void WriteSource(const Font& font, const std::string& face, int pixels, const std::string& out) {
    FILE* f = std::fopen(out.c_str(), "w");
    if (!f) Fail("cannot write " + out);
    std::string name = face.substr(face.find_last_of('/') + 1);
    std::fprintf(f, "// Made by zg-menufont from %s at %d pixels; not edited by hand.\n", name.c_str(), pixels);
    std::fprintf(f, "#include \"platform/win32/menu_font.h\"\n\nnamespace zg::win {\n\n");
    std::fprintf(f, "const int kMenuFontAscent = %d;\nconst int kMenuFontDescent = %d;\n\n", font.ascent,
                 font.descent);
    std::fprintf(f, "const MenuGlyph kMenuGlyphs[kMenuGlyphCount] = {\n");
    int offset = 0;
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        const Glyph& g = font.glyphs[i];
        std::fprintf(f, "    {%d, %d, %d, %d, %d, %d},  // %d\n", g.advance, g.left, g.top, g.width, g.height, offset,
                     static_cast<int>(i) + kFirst);
        offset += g.width * g.height;
    }
    std::fprintf(f, "};\n\nconst unsigned char kMenuCoverage[%d] = {\n", std::max(offset, 1));
    int column = 0;
    for (const Glyph& g : font.glyphs)
        for (unsigned char c : g.coverage) {
            std::fprintf(f, "%s%d,", column == 0 ? "    " : "", c);
            if (++column == 24) {
                std::fprintf(f, "\n");
                column = 0;
            }
        }
    if (offset == 0) std::fprintf(f, "    0,");
    std::fprintf(f, "\n};\n\n}  // namespace zg::win\n");
    if (std::fclose(f) != 0) Fail("cannot write " + out);
}

// A grey picture of a line of text, to look at the font.
void WritePreview(const Font& font, const std::string& text, const std::string& out) {
    int width = 8;
    for (char c : text)
        if (c >= kFirst && c <= kLast) width += font.glyphs[static_cast<size_t>(c - kFirst)].advance;
    int height = font.ascent + font.descent + 8;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height, 255);
    int pen = 4, baseline = 4 + font.ascent;
    for (char c : text) {
        if (c < kFirst || c > kLast) continue;
        const Glyph& g = font.glyphs[static_cast<size_t>(c - kFirst)];
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                int px = pen + g.left + x, py = baseline - g.top + y;
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                unsigned char& p = pixels[static_cast<size_t>(py) * width + px];
                p = static_cast<unsigned char>(std::min<int>(p, 255 - g.coverage[static_cast<size_t>(y) * g.width + x]));
            }
        pen += g.advance;
    }
    FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) Fail("cannot write " + out);
    std::fprintf(f, "P5\n%d %d\n255\n", width, height);
    std::fwrite(pixels.data(), 1, pixels.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    std::string face, out, preview, text = "File  Devices  Buffering  Modes  Full Screen  Alt+Enter  640x480x16";
    int pixels = 12;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--face") face = next();
        else if (arg == "--pixels") pixels = std::atoi(next().c_str());
        else if (arg == "--out") out = next();
        else if (arg == "--preview") preview = next();
        else if (!preview.empty()) text = arg;
        else Fail("unknown argument " + arg);
    }
    if (face.empty() || (out.empty() && preview.empty()) || pixels < 6 || pixels > 64)
        Fail("usage: zg-menufont --face FONT.ttf [--pixels N] (--out FILE.cpp | --preview FILE.pgm [TEXT])");
    Font font = Rasterize(face, pixels);
    if (!out.empty()) WriteSource(font, face, pixels, out);
    if (!preview.empty()) WritePreview(font, text, preview);
    return 0;
}
