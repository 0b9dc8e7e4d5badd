// zg-fontgen: rasterizes the overlay's two fonts into one 256 x 256 coverage
// map and writes the C++ source that defines the map and the glyph tables
// declared in overlay/font_data.h.
//
//   zg-fontgen [--large FONT] [--small FONT] --out FILE.cpp
//   zg-fontgen [--large FONT] [--small FONT] --preview FILE.pgm|FILE.ppm [--scale N]
//   zg-fontgen [--large FONT] [--small FONT] --sample FILE.pgm [--screen-width N]
//   (--verbose prints the fonts' metrics and the glyphs made narrower)
//
// The preview shows the map scaled up (default 4x) with every glyph's box
// outlined; the sample draws a few lines of text from the map the way the
// overlay does (bilinear, 4-bit coverage) on a 640-unit-wide frame.
//
// Map layout (texel rows counted from the bottom, as the map is stored):
//   large font: seven bands whose upper edges lie at rows 256, 226, ... 76;
//               the band under upper edge T holds ink in rows T-30 .. T-2
//               (29 rows; T-1 stays empty, the drawing starts a little below
//               the edge)
//   small font: three bands at 42, 27, 12, ink in rows T-12 .. T-1
// Along a band the glyphs stand left to right in boxes of W texels, 1 or 2
// empty texels apart; some boxes are fixed (their entries are part of the
// overlay's contract), the others follow from the glyphs' ink.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#ifndef ZG_FONTGEN_LARGE_FACE
#define ZG_FONTGEN_LARGE_FACE "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"
#endif
#ifndef ZG_FONTGEN_SMALL_FACE
#define ZG_FONTGEN_SMALL_FACE "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace fontgen {
namespace {

constexpr int kSize = 256;
bool gVerbose = false;  // --verbose: the fonts' metrics and the glyphs made narrower

// ---- Fonts and rows ----------------------------------------------------------

// A box whose position and width are fixed, with the table literals that
// describe it.
struct FixedBox {
    int code;
    const char* u;
    const char* w;
};

struct Row {
    int top;            // upper edge, in texel rows from the bottom of the map
    const char* v;      // that edge as texture v, the table literal
    std::vector<int> codes;  // the glyphs of the row, left to right
    std::vector<FixedBox> fixed;
};

struct FontStyle {
    const char* name;
    std::string facePath;
    int pixelHeight;     // nominal pixel size of the face
    double widthScale;   // horizontal scale of the face (1 = as designed)
    int bandRows;        // rows a glyph may use
    int bandOffset;      // rows from the upper edge to the band's top row
    int gap;             // empty texels between neighbouring boxes
    int pad;             // empty texels a free box keeps around its ink (both sides together)
    int minPad;          // ink narrower than its box by at least this much
    unsigned loadFlags;  // FreeType hinting
    double gamma;        // coverage boost: c^(1/gamma)
    std::vector<Row> rows;
};

std::vector<int> Codes(const char* text) {
    std::vector<int> codes;
    for (const char* p = text; *p != 0; ++p) codes.push_back(static_cast<unsigned char>(*p));
    return codes;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<int> kSymbols = {1, 2, 3, 4};

FontStyle LargeFont(const std::string& face) {
    FontStyle f;
    f.name = "large";
    f.facePath = face;
    f.pixelHeight = 27;
    f.widthScale = 1.0;
    f.bandRows = 29;
    f.bandOffset = 2;
    f.gap = 2;
    f.pad = 3;
    f.minPad = 1;
    f.loadFlags = FT_LOAD_TARGET_LIGHT;
    f.gamma = 1.25;
    f.rows = {
        {256, "1.0", Codes("!\"$%'()*,-./:;=?"), {{'!', "0.6523", "0.0234"}}},
        {226, "0.8828", Codes("0123456789&+\\_"), {{'0', "0.0039", "0.0664"}, {'1', "0.082", "0.0469"}}},
        {196, "0.7656", Codes("abcdefghijklm"), {{'a', "0.0039", "0.0664"}, {'m', "0.8047", "0.1055"}}},
        {166, "0.6484", Codes("nopqrstuvwxyz"), {}},
        {136, "0.5313", Codes("ABCDEFGHIJK"),
         {{'A', "0.0039", "0.0938"}, {'B', "0.1094", "0.082"}, {'C', "0.2031", "0.0859"}, {'I', "0.7734", "0.0234"}}},
        {106, "0.4141", Codes("LMNOPQRSTU"), {}},
        {76, "0.2969", Concat(Codes("VWXYZ@"), kSymbols), {{'W', "0.0938", "0.125"}, {1, "0.5898", "0.0898"}}},
    };
    return f;
}

FontStyle SmallFont(const std::string& face) {
    FontStyle f;
    f.name = "small";
    f.facePath = face;
    f.pixelHeight = 10;
    f.widthScale = 0.9;
    f.bandRows = 12;
    f.bandOffset = 1;
    f.gap = 1;
    f.pad = 2;
    f.minPad = 1;
    f.loadFlags = FT_LOAD_TARGET_NORMAL;
    f.gamma = 1.3;
    f.rows = {
        {42, "0.1641", Codes("!\"$%&'()*+,-./:;=?\\_0123456789"),
         {{'!', "0.3867", "0.0195"}, {'0', "0.543", "0.0273"}, {'1', "0.5703", "0.0234"}}},
        {27, "0.1055", Codes("abcdefghijklmnopqrstuvwxyz"), {{'a', "0.0078", "0.0273"}, {'m', "0.3828", "0.0313"}}},
        {12, "0.0469", Concat(Codes("ABCDEFGHIJKLMNOPQRSTUVWXYZ@"), kSymbols),
         {{'A', "0.0078", "0.0273"},
          {'B', "0.0391", "0.0273"},
          {'C', "0.0703", "0.0273"},
          {'I', "0.2617", "0.0195"},
          {'W', "0.6953", "0.0313"},
          {1, "0.8633", "0.0234"}}},
    };
    return f;
}

// ---- Numbers as the tables print them ------------------------------------------

// Texels / 256 rounded half up to four decimals, printed without trailing zeros.
std::string Decimal(int texels) {
    long tenThousandths = (static_cast<long>(texels) * 10000 + 128) / 256;
    if (tenThousandths % 10000 == 0) return std::to_string(tenThousandths / 10000) + ".0";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld.%04ld", tenThousandths / 10000, tenThousandths % 10000);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    return s;
}

// The texel a table literal stands for.
int Texels(const char* literal) { return static_cast<int>(std::lround(std::atof(literal) * kSize)); }

// ---- Rasterizing -----------------------------------------------------------------

// A glyph's coverage, cut to its ink: rows top to bottom; `top` is the
// number of rows above the baseline, `left` the ink's offset from the pen.
struct Ink {
    int width = 0, height = 0, top = 0;
    std::vector<float> cov;  // 0..1
    float At(int x, int y) const { return cov[static_cast<size_t>(y) * width + x]; }
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "zg-fontgen: %s\n", what.c_str());
    std::exit(1);
}

// Coverage that reaches the texture: only the upper four bits of a byte.
int Quantize(float c, double gamma) {
    if (c <= 0.0f) return 0;
    double boosted = std::pow(std::min(1.0, static_cast<double>(c)), 1.0 / gamma);
    return static_cast<int>(std::lround(boosted * 15.0)) * 17;
}

Ink CutToInk(const std::vector<float>& cov, int w, int h, int top, double gamma) {
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (Quantize(cov[static_cast<size_t>(y) * w + x], gamma) != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    Ink ink;
    if (x1 < 0) return ink;
    ink.width = x1 - x0 + 1;
    ink.height = y1 - y0 + 1;
    ink.top = top - y0;
    ink.cov.resize(static_cast<size_t>(ink.width) * ink.height);
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            ink.cov[static_cast<size_t>(y) * ink.width + x] = cov[static_cast<size_t>(y + y0) * w + x + x0];
    return ink;
}

// Sharpness of a rendering: stems that fall on whole texels score higher.
double Sharpness(const Ink& ink) {
    double s = 0;
    for (float c : ink.cov) s += c * c;
    double sum = 0;
    for (float c : ink.cov) sum += c;
    return sum > 0 ? s / sum : 0;
}

class Face {
public:
    Face(FT_Library lib, const std::string& path) : path_(path) {
        if (FT_New_Face(lib, path.c_str(), 0, &face_) != 0) Fail("cannot open the font " + path);
    }
    ~Face() { FT_Done_Face(face_); }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    bool Has(unsigned long ch) const { return FT_Get_Char_Index(face_, ch) != 0; }

    // Renders a character at the given size, horizontally shifted by
    // `shift` 64ths of a pixel.
    Ink Render(unsigned long ch, int pixelHeight, double widthScale, int shift, unsigned flags, double gamma) {
        FT_F26Dot6 h = pixelHeight * 64;
        FT_F26Dot6 w = static_cast<FT_F26Dot6>(std::lround(pixelHeight * widthScale * 64.0));
        if (FT_Set_Char_Size(face_, w, h, 72, 72) != 0) Fail("cannot size " + path_);
        if (FT_Load_Char(face_, ch, flags) != 0) Fail("cannot load a glyph of " + path_);
        FT_GlyphSlot slot = face_->glyph;
        FT_Outline_Translate(&slot->outline, shift, 0);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) Fail("cannot render a glyph of " + path_);
        const FT_Bitmap& bm = slot->bitmap;
        int bw = static_cast<int>(bm.width), bh = static_cast<int>(bm.rows);
        std::vector<float> cov(static_cast<size_t>(bw) * bh);
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x)
                cov[static_cast<size_t>(y) * bw + x] = bm.buffer[y * bm.pitch + x] / 255.0f;
        return CutToInk(cov, bw, bh, slot->bitmap_top, gamma);
    }

    // The sharpest of four horizontal phases.
    Ink RenderSharp(unsigned long ch, int pixelHeight, double widthScale, unsigned flags, double gamma) {
        Ink best;
        double bestScore = -1;
        for (int shift = 0; shift < 64; shift += 16) {
            Ink ink = Render(ch, pixelHeight, widthScale, shift, flags, gamma);
            double score = Sharpness(ink) - 0.01 * ink.width;
            if (score > bestScore + 1e-9) {
                bestScore = score;
                best = std::move(ink);
            }
        }
        return best;
    }

private:
    std::string path_;
    FT_Face face_ = nullptr;
};

// ---- The four symbols ---------------------------------------------------------------

// Title-bar buttons drawn from simple shapes, supersampled: 1 minimise (a bar
// on the floor), 2 roll up (a triangle pointing up), 3 maximise (a window
// frame with a heavy top), 4 close (a cross). `s` is the side of the square
// they fill, `t` the stroke width, in texels.
Ink DrawSymbol(int code, int s, double t, int baselineLift, double gamma) {
    constexpr int kSub = 16;
    std::vector<float> cov(static_cast<size_t>(s) * s, 0.0f);
    auto inside = [&](double x, double y) {  // x right, y down, in texels from the top-left
        switch (code) {
            case 1:
                return y >= s - t;
            case 2: {  // apex at the top middle, base on the floor
                double half = (y / s) * (s / 2.0);
                return y >= s * 0.15 && std::fabs(x - s / 2.0) <= half - s * 0.075;
            }
            case 3: {
                double top = std::max(2.0, std::round(t * 1.6));
                return x < t || x >= s - t || y < top || y >= s - t;
            }
            default: {
                double d1 = std::fabs(x - y) / std::sqrt(2.0);
                double d2 = std::fabs(x + y - s) / std::sqrt(2.0);
                return std::min(d1, d2) <= t * 0.5;
            }
        }
    };
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx)
                    hits += inside(x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub) ? 1 : 0;
            cov[static_cast<size_t>(y) * s + x] = static_cast<float>(hits) / (kSub * kSub);
        }
    return CutToInk(cov, s, s, s + baselineLift, gamma);
}

// ---- Layout ---------------------------------------------------------------------------

struct Placed {
    int code = 0;
    int x = 0, w = 0;        // box, in texels
    int rowTop = 0;          // upper edge of its row
    std::string u, v, wText; // table literals
    bool fixed = false;
    int natural = 0;         // width before the row was fitted
    Ink ink;
};

struct Font {
    FontStyle style;
    std::vector<Placed> glyphs;
    int baseline = 0;  // offset of the baseline above the band's lowest row
};

struct Generator {
    unsigned char map[kSize * kSize] = {};
    Font fonts[2];
};

// Codes 1 to 4 are the hand-drawn symbols.
bool IsSymbol(int code) { return code >= 1 && code <= 4; }

Ink RenderFit(Face& face, const FontStyle& f, int code, int maxInk) {
    double scale = f.widthScale;
    Ink ink = face.RenderSharp(static_cast<unsigned long>(code), f.pixelHeight, scale, f.loadFlags, f.gamma);
    for (int tries = 0; ink.width > maxInk && tries < 60; ++tries) {
        scale *= std::max(0.7, std::min(0.98, static_cast<double>(maxInk) / ink.width));
        ink = face.RenderSharp(static_cast<unsigned long>(code), f.pixelHeight, scale, f.loadFlags, f.gamma);
    }
    if (scale != f.widthScale && gVerbose)
        std::fprintf(stderr, "%s: '%c' narrowed to %.3f\n", f.name, code, scale);
    if (ink.width > maxInk) Fail(std::string("glyph ") + std::to_string(code) + " of the " + f.name + " font does not fit");
    return ink;
}

void LayOut(FT_Library lib, Font& font) {
    FontStyle& f = font.style;
    Face face(lib, f.facePath);
    for (int code = 33; code < 127; ++code)
        if (!face.Has(static_cast<unsigned long>(code))) Fail(f.facePath + " lacks character " + std::to_string(code));

    // Symbols: a square the height of a capital, with a stroke like a stem.
    Ink capH = face.RenderSharp('H', f.pixelHeight, f.widthScale, f.loadFlags, f.gamma);
    int cap = capH.top;
    bool large = f.bandRows > 20;
    int symSide = large ? cap - 3 : cap - 2;
    double stroke = large ? 3.0 : 1.0;

    // Every glyph at its natural width first, to find the baseline.
    int ascent = 0, descent = 0;
    for (const Row& row : f.rows)
        for (int code : row.codes) {
            if (IsSymbol(code)) continue;
            Ink ink = face.RenderSharp(static_cast<unsigned long>(code), f.pixelHeight, f.widthScale, f.loadFlags, f.gamma);
            ascent = std::max(ascent, ink.top);
            descent = std::max(descent, ink.height - ink.top);
        }
    if (ascent + descent > f.bandRows)
        Fail(std::string("the ") + f.name + " font is " + std::to_string(ascent + descent) + " rows tall, more than " +
             std::to_string(f.bandRows));
    font.baseline = descent + (f.bandRows - ascent - descent) / 2;
    if (gVerbose)
        std::fprintf(stderr, "%s: ascent %d descent %d cap %d baseline %d\n", f.name, ascent, descent, cap, font.baseline);

    for (const Row& row : f.rows) {
        // Render every glyph; fixed ones fitted to their boxes.
        std::vector<Placed> placed;
        for (int code : row.codes) {
            Placed p;
            p.code = code;
            p.rowTop = row.top;
            p.v = row.v;
            const FixedBox* fixed = nullptr;
            for (const FixedBox& fb : row.fixed)
                if (fb.code == code) fixed = &fb;
            int maxInk = 1000;
            if (fixed != nullptr) {
                p.fixed = true;
                p.x = Texels(fixed->u);
                p.w = Texels(fixed->w);
                p.u = fixed->u;
                p.wText = fixed->w;
                if (Decimal(p.x) != p.u || Decimal(p.w) != p.wText)
                    Fail(std::string("fixed box of code ") + std::to_string(code) + " is not on whole texels");
                maxInk = p.w - f.minPad;
            }
            if (IsSymbol(code)) {
                p.ink = DrawSymbol(code, symSide, stroke, 0, f.gamma);
            } else {
                p.ink = RenderFit(face, f, code, maxInk);
            }
            if (fixed == nullptr) p.w = p.ink.width + f.pad;
            placed.push_back(std::move(p));
        }
        // Digits never come out wider than "0": they advance by its width.
        int zeroW = 0;
        for (const Placed& p : placed)
            if (p.code == '0') zeroW = p.w;
        if (zeroW > 0)
            for (Placed& p : placed)
                if (p.code > '1' && p.code <= '9' && p.w > zeroW) {
                    p.ink = RenderFit(face, f, p.code, zeroW - f.minPad);
                    p.w = zeroW;
                }

        // Free boxes go left to right into the room the fixed ones leave.
        // When the row is too full the gaps close to one texel, then the
        // free glyph least narrowed so far loses a texel, again and again.
        for (Placed& p : placed) p.natural = p.w;
        int gap = f.gap;
        for (int attempt = 0;; ++attempt) {
            std::vector<std::pair<int, int>> taken;  // [x0, x1)
            for (const Placed& p : placed)
                if (p.fixed) taken.push_back({p.x, p.x + p.w});
            int cursor = 1;
            int failed = -1;
            for (size_t i = 0; i < placed.size(); ++i) {
                Placed& p = placed[i];
                if (p.fixed) continue;
                for (bool moved = true; moved;) {
                    moved = false;
                    for (auto [a, b] : taken)
                        if (cursor < b + gap && a < cursor + p.w + gap) {
                            cursor = b + gap;
                            moved = true;
                        }
                }
                if (cursor + p.w > kSize - 1) {
                    failed = static_cast<int>(i);
                    break;
                }
                p.x = cursor;
                taken.push_back({p.x, p.x + p.w});
                cursor = p.x + p.w + gap;
            }
            if (failed < 0) break;
            if (gap > 1) {
                --gap;
                continue;
            }
            int pick = -1;
            for (int i = 0; i <= failed; ++i) {
                const Placed& p = placed[i];
                if (p.fixed || IsSymbol(p.code) || p.w <= 3) continue;
                if (pick < 0 || p.w * placed[pick].natural > placed[pick].w * p.natural ||
                    (p.w * placed[pick].natural == placed[pick].w * p.natural && p.w > placed[pick].w))
                    pick = i;
            }
            if (pick < 0 || attempt > 400) Fail(std::string("a row of the ") + f.name + " font does not fit");
            Placed& p = placed[pick];
            p.w -= 1;
            if (p.ink.width > p.w - f.minPad) p.ink = RenderFit(face, f, p.code, p.w - f.minPad);
        }
        for (Placed& p : placed) {
            if (!p.fixed) {
                p.u = Decimal(p.x);
                p.wText = Decimal(p.w);
            }
            font.glyphs.push_back(std::move(p));
        }
    }
}

void Paint(Generator& g) {
    for (Font& font : g.fonts) {
        const FontStyle& f = font.style;
        for (const Placed& p : font.glyphs) {
            int bandBottom = p.rowTop - f.bandOffset - f.bandRows + 1;  // lowest row of the band
            // Spare columns split with the odd one on the left: free boxes
            // (three spare) keep two on the left and one on the right, so a
            // box with a single spare column sits two texels from both
            // neighbours in a line of text as well.
            int left = p.x + (p.w - p.ink.width + 1) / 2;
            for (int y = 0; y < p.ink.height; ++y) {
                int row = bandBottom + font.baseline + p.ink.top - 1 - y;
                if (row < bandBottom || row >= bandBottom + f.bandRows)
                    Fail(std::string("glyph ") + std::to_string(p.code) + " of the " + f.name + " font leaves its band");
                for (int x = 0; x < p.ink.width; ++x) {
                    int q = Quantize(p.ink.At(x, y), f.gamma);
                    if (q != 0) g.map[row * kSize + left + x] = static_cast<unsigned char>(q);
                }
            }
        }
    }
}

// ---- Output ------------------------------------------------------------------------------

bool WriteFile(const std::string& path, const std::string& text) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "zg-fontgen: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    ok = std::fclose(out) == 0 && ok;
    if (!ok) std::fprintf(stderr, "zg-fontgen: error writing %s\n", path.c_str());
    return ok;
}

std::string TableSource(const char* name, const Font& font) {
    std::vector<std::string> u(256, "0"), v(256, "0"), w(256, "0");
    for (const Placed& p : font.glyphs) {
        u[p.code] = p.u;
        v[p.code] = p.v;
        w[p.code] = p.wText;
    }
    std::string s = std::string("const GlyphTable ") + name + " = {\n";
    for (const std::vector<std::string>* column : {&u, &v, &w}) {
        s += "    {";
        for (int c = 0; c < 256; ++c) {
            s += c % 16 == 0 ? "\n        " : " ";
            s += (*column)[c];
            if ((*column)[c] != "0") s += 'f';
            if (c != 255) s += ',';
        }
        s += "},\n";
    }
    s += "};\n";
    return s;
}

std::string Source(const Generator& g) {
    std::string s =
        "// Generated by zg-fontgen from " + g.fonts[0].style.facePath + " (large font) and " + g.fonts[1].style.facePath +
        " (small font). Do not edit.\n#include \"overlay/font_data.h\"\n\nconst unsigned char fontAlphaMap[65536] = {";
    for (int i = 0; i < kSize * kSize; ++i) {
        if (i % 32 == 0) s += "\n   ";
        s += ' ';
        s += std::to_string(g.map[i]);
        s += ',';
    }
    s += "\n};\n\n";
    s += TableSource("LargeFontGlyphs", g.fonts[0]);
    s += "\n";
    s += TableSource("SmallFontGlyphs", g.fonts[1]);
    return s;
}

// The map scaled up, top row of the image first, each glyph's box outlined
// (red in colour, grey otherwise) and each band's sampled rows marked.
bool WritePreview(const Generator& g, const std::string& path, int scale) {
    bool colour = path.size() > 4 && path.substr(path.size() - 4) == ".ppm";
    int n = kSize * scale;
    std::vector<unsigned char> rgb(static_cast<size_t>(n) * n * 3);
    for (int py = 0; py < n; ++py)
        for (int px = 0; px < n; ++px) {
            int row = kSize - 1 - py / scale;
            unsigned char c = g.map[row * kSize + px / scale];
            for (int k = 0; k < 3; ++k) rgb[(static_cast<size_t>(py) * n + px) * 3 + k] = c;
        }
    auto dot = [&](int px, int py, int r, int gr, int b) {
        if (px < 0 || py < 0 || px >= n || py >= n) return;
        unsigned char* p = &rgb[(static_cast<size_t>(py) * n + px) * 3];
        p[0] = static_cast<unsigned char>(r);
        p[1] = static_cast<unsigned char>(gr);
        p[2] = static_cast<unsigned char>(b);
    };
    for (const Font& font : g.fonts) {
        const FontStyle& f = font.style;
        for (const Placed& p : font.glyphs) {
            // The box: columns x .. x+w, rows of the band (texel edges).
            int topRow = p.rowTop - f.bandOffset + 1;  // texel edge above the band
            int bottomRow = topRow - f.bandRows;
            int y0 = (kSize - topRow) * scale, y1 = (kSize - bottomRow) * scale - 1;
            int x0 = p.x * scale, x1 = (p.x + p.w) * scale - 1;
            for (int x = x0; x <= x1; ++x) {
                dot(x, y0, 220, 40, 40);
                dot(x, y1, 220, 40, 40);
            }
            for (int y = y0; y <= y1; ++y) {
                dot(x0, y, 220, 40, 40);
                dot(x1, y, 220, 40, 40);
            }
            // Baseline tick.
            int base = (kSize - (bottomRow + font.baseline)) * scale;
            for (int x = x0; x <= x0 + scale; ++x) dot(x, base, 40, 200, 40);
        }
    }
    std::string header;
    std::vector<unsigned char> out;
    if (colour) {
        header = "P6\n" + std::to_string(n) + " " + std::to_string(n) + "\n255\n";
        out = rgb;
    } else {
        header = "P5\n" + std::to_string(n) + " " + std::to_string(n) + "\n255\n";
        out.resize(static_cast<size_t>(n) * n);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = rgb[i * 3] == rgb[i * 3 + 1] ? rgb[i * 3] : 128;
    }
    return WriteFile(path, header + std::string(out.begin(), out.end()));
}

// Draws text the way the overlay does: one quad per glyph from the tables,
// bilinear samples of the 4-bit coverage, digits advancing by "0".
bool WriteSample(const Generator& g, const std::string& path, int screenWidth) {
    int screenHeight = screenWidth * 3 / 4;
    double sx = screenWidth * 0.0015625, sy = screenHeight * 0.0020833334;
    std::vector<float> img(static_cast<size_t>(screenWidth) * screenHeight, 0.0f);
    auto tex = [&](int x, int y) {
        x = std::clamp(x, 0, kSize - 1);
        y = std::clamp(y, 0, kSize - 1);
        return (g.map[y * kSize + x] & 0xF0) / 240.0f;
    };
    auto sample = [&](double u, double v) {  // texture coordinates, v up
        double x = u * kSize - 0.5, y = v * kSize - 0.5;
        int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
        double fx = x - ix, fy = y - iy;
        return (1 - fx) * (1 - fy) * tex(ix, iy) + fx * (1 - fy) * tex(ix + 1, iy) + (1 - fx) * fy * tex(ix, iy + 1) +
               fx * fy * tex(ix + 1, iy + 1);
    };
    auto print = [&](double x, double y, double size, const std::string& text) {
        bool small = size < 0;
        const Font& font = g.fonts[small ? 1 : 0];
        auto entry = [&](int code, double& u, double& v, double& w) {
            u = v = w = 0;
            for (const Placed& p : font.glyphs)
                if (p.code == code) {
                    u = std::atof(p.u.c_str());
                    v = std::atof(p.v.c_str());
                    w = std::atof(p.wText.c_str());
                }
        };
        double inset = small ? 0.0001 : 0.004347826, texH = small ? 0.047058824 : 0.11372549;
        double lineH = small ? sy * 12 : (size == 0 ? sy * 12 : sy * 27 * size);
        double spaceW = small ? sx * 5 : (size == 0 ? sx * 5 : sx * 10 * size);
        double scale = size > 0 ? 255 * sx * size : 255 * sx;
        double penX = x * 6.4 * sx, penY = y * 4.8 * sy, lineX = penX;
        for (unsigned char c : text) {
            if (c == ' ') {
                penX += spaceW;
                continue;
            }
            if (c == '\n') {
                penX = lineX;
                penY += lineH;
                continue;
            }
            double u, v, w;
            entry(c, u, v, w);
            double qw = scale * w;
            for (int py = static_cast<int>(std::ceil(penY - 0.5)); py + 0.5 < penY + lineH; ++py)
                for (int px = static_cast<int>(std::ceil(penX - 0.5)); px + 0.5 < penX + qw; ++px) {
                    if (px < 0 || py < 0 || px >= screenWidth || py >= screenHeight) continue;
                    double tu = u + w * (px + 0.5 - penX) / qw;
                    double tv = v - inset - texH * (py + 0.5 - penY) / lineH;
                    float a = static_cast<float>(sample(tu, tv));
                    float& d = img[static_cast<size_t>(py) * screenWidth + px];
                    d = d * (1 - a) + a;
                }
            double zero = 0, zu, zv;
            entry('0', zu, zv, zero);
            penX += (c >= '0' && c <= '9') ? scale * zero : qw;
        }
    };
    print(2, 2, 1, "The quick brown fox jumps over the lazy dog.");
    print(2, 9, 1, "SPHINX OF BLACK QUARTZ, JUDGE MY VOW! @ \x01\x02\x03\x04");
    print(2, 16, 1, "0123456789 %$&*+-=/\\_ (\"quoted\") 'q'; a:b? 1024x1024");
    print(2, 24, 0.6f, "ZIGGURAT DXT1 Texture Compression  \x01\x02\x03\x04");
    print(2, 29, 1.8f, "CONGRATULATIONS !!!");
    print(2, 42, -1, "This demo shows DXT1 texture compression. Each texture on the maze walls is a");
    print(2, 45, -1, "1024x1024 MIPMapped DXT1 texture. Use the keys to select the next direction, and the");
    print(2, 48, -1, "mouse to look around.  THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG @ \x01\x02\x03\x04");
    print(2, 51, -1, "0123456789 !\"$%&'()*+,-./:;=?\\_ jumpy quartz, gig, 11:47 10.5% 'W'");
    print(2, 55, 0, "Size 0: large glyphs on small lines, pqgy");
    std::string header = "P5\n" + std::to_string(screenWidth) + " " + std::to_string(screenHeight) + "\n255\n";
    std::string body(img.size(), '\0');
    for (size_t i = 0; i < img.size(); ++i) {
        // White text over a dark background, blended as the device does.
        double bg = 0.15;
        double a = std::clamp(static_cast<double>(img[i]), 0.0, 1.0);
        body[i] = static_cast<char>(std::lround(255 * (bg * (1 - a) + a)));
    }
    return WriteFile(path, header + body);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: zg-fontgen [--large FONT] [--small FONT] --out FILE.cpp\n"
                 "       zg-fontgen [--large FONT] [--small FONT] --preview FILE.pgm|FILE.ppm [--scale N]\n"
                 "       zg-fontgen [--large FONT] [--small FONT] --sample FILE.pgm [--screen-width N]\n");
    return 2;
}

}  // namespace

int Main(int argc, char** argv) {
    std::string large = ZG_FONTGEN_LARGE_FACE, small = ZG_FONTGEN_SMALL_FACE;
    std::string out, preview, sample;
    int scale = 4, screenWidth = 1024;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--verbose") {
            gVerbose = true;
            continue;
        }
        if (i + 1 >= argc) return Usage();
        std::string value = argv[++i];
        if (a == "--large") large = value;
        else if (a == "--small") small = value;
        else if (a == "--out") out = value;
        else if (a == "--preview") preview = value;
        else if (a == "--sample") sample = value;
        else if (a == "--scale") scale = std::clamp(std::atoi(value.c_str()), 1, 16);
        else if (a == "--screen-width") screenWidth = std::clamp(std::atoi(value.c_str()), 320, 4096);
        else return Usage();
    }
    if (out.empty() && preview.empty() && sample.empty()) return Usage();

    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) Fail("cannot start FreeType");
    static Generator g;
    g.fonts[0].style = LargeFont(large);
    g.fonts[1].style = SmallFont(small);
    for (Font& font : g.fonts) LayOut(lib, font);
    FT_Done_FreeType(lib);
    Paint(g);

    bool ok = true;
    if (!out.empty()) ok = WriteFile(out, Source(g)) && ok;
    if (!preview.empty()) ok = WritePreview(g, preview, scale) && ok;
    if (!sample.empty()) ok = WriteSample(g, sample, screenWidth) && ok;
    return ok ? 0 : 1;
}

}  // namespace fontgen

int main(int argc, char** argv) { return fontgen::Main(argc, argv); }
