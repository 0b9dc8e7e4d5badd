// The menus' font: printable ASCII of a proportional face, rasterized at
// build time by zg-menufont (tools/menufont) into a generated source, so
// that no font file is needed at run time.
#pragma once

namespace zg::win {

constexpr int kMenuFirstChar = 32;
constexpr int kMenuGlyphCount = 95;  // characters 32 to 126

struct MenuGlyph {
    int advance;     // pixels from this pen position to the next
    int left, top;   // the coverage box's offset from the pen on the baseline (top: rows above it)
    int width, height;
    int offset;      // the first coverage byte in kMenuCoverage, rows top to bottom
};

extern const int kMenuFontAscent;   // rows above the baseline
extern const int kMenuFontDescent;  // rows below it
extern const MenuGlyph kMenuGlyphs[kMenuGlyphCount];
extern const unsigned char kMenuCoverage[];

}  // namespace zg::win
