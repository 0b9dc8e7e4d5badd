// The overlay's font: a 256 x 256 coverage map holding the glyphs of a large
// and a small font, and for each font the glyph tables that say where each
// character's glyph lies in the map. Generated at build time from a real font.
#pragma once

// 256 rows of 256 coverage bytes (0 transparent, 255 opaque); the first row
// stored is the bottom row of the glyph image.
extern const unsigned char fontAlphaMap[65536];

// Per character code: U the glyph's left edge, V its upper edge (texture v,
// larger is higher), W its width, all in texture units; 0, 0, 0 when the code
// has no glyph.
struct GlyphTable {
    float u[256];
    float v[256];
    float w[256];
};
extern const GlyphTable LargeFontGlyphs;
extern const GlyphTable SmallFontGlyphs;
