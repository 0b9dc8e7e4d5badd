// Strings as glyph quads: layout, clipping to a window, measuring, and the
// device states the overlay draws with.
#include "overlay/text.h"

#include <cstdarg>
#include <cstdio>

#include "overlay/font_data.h"
#include "overlay/lettra.h"
#include "overlay/overlay_state.h"
#include "overlay/windows.h"

namespace {

// Per font: where a glyph's image starts below its table edge, the glyph's
// height in the texture, and the height used for a glyph cut at the bottom.
constexpr float kLargeInset = 0.004347826f;
constexpr float kLargeHeight = 0.11372549f;     // 29/255
constexpr float kLargeCutHeight = 0.10980392f;  // 28/255
constexpr float kSmallInset = 0.0001f;
constexpr float kSmallHeight = 0.047058824f;    // 12/255

// Codes above 127 have no glyph: they draw nothing and take no room.
float GlyphWidth(const GlyphTable& font, unsigned char c) { return c > 127 ? 0.0f : font.w[c]; }
float GlyphLeft(const GlyphTable& font, unsigned char c) { return c > 127 ? 0.0f : font.u[c]; }
float GlyphTop(const GlyphTable& font, unsigned char c) { return c > 127 ? 0.0f : font.v[c]; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Positions are render-target pixels, already transformed. The specular value stays 0, so it adds
// no light.
void PutVertex(LettraVertex* vertex, float x, float y, float z, D3DCOLOR colour, float u, float v) {
    vertex->x = x;
    vertex->y = y;
    vertex->z = z;
    vertex->rhw = 1.0f - z;
    vertex->diffuse = colour;
    vertex->specular = 0;
    vertex->u = u;
    vertex->v = v;
}

// The states the overlay changes, as saved by mode 0.
struct SavedStates {
    IDirectDrawSurface7* texture;
    DWORD texCoordIndex, colorOp0, colorOp1, alphaOp0, alphaOp1;
    DWORD colorArg1, colorArg2, alphaArg1, alphaArg2, magFilter, minFilter;
    DWORD fogEnable, zEnable, zFunc, specularEnable, alphaBlendEnable, srcBlend, destBlend, shadeMode;
};
// The one set of saved states; a second save before a restore overwrites it. Its texture is a
// counted reference while a save is pending and null otherwise.
SavedStates saved{};
// Null means there is nothing to restore. No reference is taken here, so the device must outlive
// the span between save and restore.
IDirect3DDevice7* savedOn = nullptr;  // the device the saved states belong to

}  // namespace

// Walks the string with a pen in render-target pixels, writes four vertices for each glyph that is
// at least partly visible, and draws them all in one call. Each string overwrites the shared
// vertex memory from its start. Blending and filtering are not set here, so the call belongs
// between the two modes of SetOverlayStates.
void DrawGlyphs(int window, float z, float x, float y, float size, D3DCOLOR colour, const char* text) {
    if (!Lettra.ready || !Lettra.device || !Lettra.vertexMemory || !text) return;

    const bool large = size >= 0.0f;
    const GlyphTable& font = large ? LargeFontGlyphs : SmallFontGlyphs;
    const float inset = large ? kLargeInset : kSmallInset;
    const float glyphHeight = large ? kLargeHeight : kSmallHeight;
    const float cutHeight = large ? kLargeCutHeight : kSmallHeight;
    float lineHeight, spaceAdvance;
    // Size 0 takes the other branch: large glyphs at full scale, but with the small font's line
    // height and space. At a scale of 1, size 0.5 gives lines of 13.5 and spaces of 5.
    if (large && size != 0.0f) {
        lineHeight = Lettra.scaleY * 27.0f * size;
        spaceAdvance = Lettra.scaleX * 10.0f * size;
    } else {
        lineHeight = Lettra.scaleY * 12.0f;
        spaceAdvance = Lettra.scaleX * 5.0f;
    }
    // Turns table widths into pixels: a width of 0.05 becomes 12.75 pixels at size 1 on a 640-wide
    // target. For negative sizes only the sign counts, so -1 and -3 draw alike.
    const float glyphScale = size > 0.0f ? 255.0f * Lettra.scaleX * size : 255.0f * Lettra.scaleX;
    // All digits advance by the width of "0", so a changing number does not shift the text after
    // it.
    const float digitAdvance = glyphScale * font.w[static_cast<unsigned char>('0')];

    float penX = x * Lettra.scaleX;
    float penY = y * Lettra.scaleY;
    const float lineStart = penX;

    // This range check must come before the window table is indexed below.
    if (window < 0 || window >= KOVLETTRA_MAX_WINDOWS) return;
    bool clipped = false;
    float rightEdge = 0.0f, bottomEdge = 0.0f;
    if (window != 0) {
        const LettraWindow& record = LettraWindows[window];
        if (!(record.flags & LETTRA_WINDOW_IN_USE)) return;
        clipped = true;
        // The right limit is the inner side of the frame's 6-unit border.
        rightEdge = (record.x + record.width - 6.0f) * Lettra.scaleX;
        bottomEdge = (record.y + record.height + 9.0f) * Lettra.scaleY;
        // The body hangs below the title bar and the record's height covers the body alone, so the
        // limit moves down for a title: by 15 units at title size 0.6, and by 8 for sizes of 0 or
        // less.
        if (record.flags & LETTRA_WINDOW_TITLE)
            bottomEdge += Lettra.scaleY * (record.titleSize > 0.0f ? record.titleSize * 25.0f : 8.0f);
    }

    LettraVertex* vertices = reinterpret_cast<LettraVertex*>(Lettra.vertexMemory);
    int quads = 0;
    // The limit counts characters, spaces and line breaks included, so there are never more than
    // 5000 quads. Their 20,000 vertices and 30,000 indices exactly fill the shared vertex memory
    // and index list.
    for (int i = 0; i < LETTRA_MAX_QUADS && text[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            penX += spaceAdvance;
            continue;
        }
        if (c == '\n') {
            penX = lineStart;
            penY += lineHeight;
            continue;
        }
        const float fullWidth = glyphScale * GlyphWidth(font, c);
        float width = fullWidth;
        float height = lineHeight;
        float texWidth = GlyphWidth(font, c);
        float texHeight = glyphHeight;
        bool made = true;
        if (clipped) {
            // A glyph starting at or past a limit gets no quad, but the pen still moves on, and a
            // later line break can bring text back into view.
            if (penX >= rightEdge || penY >= bottomEdge) {
                made = false;
            } else {
                // Cuts the glyph instead of squeezing it: with 4 of 10 pixels left, 40% of its
                // texture width is shown. A glyph of zero width cannot get here, because the test
                // above already caught a pen at the edge, so fullWidth is not 0 in the division.
                if (penX + width > rightEdge) {
                    width = rightEdge - penX;
                    texWidth = GlyphWidth(font, c) * (width / fullWidth);
                }
                // The same cut at the bottom, in proportion to the line height, but starting from
                // the cut height, which for the large font is one 255th less than the full one.
                if (penY + height > bottomEdge) {
                    height = bottomEdge - penY;
                    texHeight = cutHeight * (height / lineHeight);
                }
            }
        }
        if (made) {
            const float left = GlyphLeft(font, c);
            // Texture v grows upwards while screen y grows downwards, hence the subtraction here
            // and for the lower corners.
            const float upper = GlyphTop(font, c) - inset;
            // Corner order is upper left, upper right, lower left, lower right; the shared index
            // list has to name the corners in that order.
            LettraVertex* quad = vertices + 4 * quads;
            PutVertex(quad + 0, penX, penY, z, colour, left, upper);
            PutVertex(quad + 1, penX + width, penY, z, colour, left + texWidth, upper);
            PutVertex(quad + 2, penX, penY + height, z, colour, left, upper - texHeight);
            PutVertex(quad + 3, penX + width, penY + height, z, colour, left + texWidth, upper - texHeight);
            ++quads;
        }
        // A glyph cut on the right moves the pen just to the edge, so the glyphs after it on that
        // line fail the edge test.
        if (IsDigit(c)) penX += digitAdvance;
        else penX += made ? width : fullWidth;
    }

    // Bound for every string, because drawing a window frame leaves a frame texture in stage 0.
    Lettra.device->SetTexture(0, Lettra.texture[LETTRA_SLOT_FONT]);
    if (quads > 0)
        Lettra.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, LETTRA_FVF, Lettra.vertexMemory, 4 * quads,
                                            Lettra.quadIndices, 6 * quads, 0);
}

// Adds up the same advances as DrawGlyphs, at a scale of 1 and without clipping: digits count as
// "0" and a space as 10 * size, or 5 in the small font. The two must be changed together, or
// fitted windows and right-hand titles no longer match the drawn text. Null measures 0.
float MeasureText(float size, const char* text) {
    if (!text) return 0.0f;
    float width = 0.0f;
    const bool small = size < 0.0f;
    const GlyphTable& font = small ? SmallFontGlyphs : LargeFontGlyphs;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned char c = IsDigit(*p) ? '0' : *p;
        if (small) width += c == ' ' ? 5.0f : 255.0f * GlyphWidth(font, c);
        else width += c == ' ' ? 10.0f * size : 255.0f * size * GlyphWidth(font, c);
    }
    return width;
}

namespace {

// Mode OVERLAY_STATES_SAVE_AND_SET.
void SaveAndSetOverlayStates() {
    IDirect3DDevice7* device = Lettra.device;
    if (!device) return;
    // The saved texture keeps a reference until it is set back, so that
    // it outlives the overlay's own SetTexture even when the device held
    // the only other reference to it.
    if (saved.texture) saved.texture->Release();
    // Cleared first, so that a failing GetTexture leaves null and not the pointer just released.
    saved.texture = nullptr;
    device->GetTexture(0, &saved.texture);
    // The restore goes to this device even if the overlay is given another one in between.
    savedOn = device;
    device->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &saved.texCoordIndex);
    device->GetTextureStageState(0, D3DTSS_COLOROP, &saved.colorOp0);
    device->GetTextureStageState(1, D3DTSS_COLOROP, &saved.colorOp1);
    device->GetTextureStageState(0, D3DTSS_ALPHAOP, &saved.alphaOp0);
    device->GetTextureStageState(1, D3DTSS_ALPHAOP, &saved.alphaOp1);
    device->GetTextureStageState(0, D3DTSS_COLORARG1, &saved.colorArg1);
    device->GetTextureStageState(0, D3DTSS_COLORARG2, &saved.colorArg2);
    device->GetTextureStageState(0, D3DTSS_ALPHAARG1, &saved.alphaArg1);
    device->GetTextureStageState(0, D3DTSS_ALPHAARG2, &saved.alphaArg2);
    device->GetTextureStageState(0, D3DTSS_MAGFILTER, &saved.magFilter);
    device->GetTextureStageState(0, D3DTSS_MINFILTER, &saved.minFilter);
    device->GetRenderState(D3DRENDERSTATE_FOGENABLE, &saved.fogEnable);
    device->GetRenderState(D3DRENDERSTATE_ZENABLE, &saved.zEnable);
    device->GetRenderState(D3DRENDERSTATE_ZFUNC, &saved.zFunc);
    device->GetRenderState(D3DRENDERSTATE_SPECULARENABLE, &saved.specularEnable);
    device->GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &saved.alphaBlendEnable);
    device->GetRenderState(D3DRENDERSTATE_SRCBLEND, &saved.srcBlend);
    device->GetRenderState(D3DRENDERSTATE_DESTBLEND, &saved.destBlend);
    device->GetRenderState(D3DRENDERSTATE_SHADEMODE, &saved.shadeMode);

    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    // Each pixel passes the depth test whatever the scene left there, which puts the overlay on
    // top.
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    // With stage 1 off, the result is stage 0 alone: texture times vertex colour, for colour and
    // alpha alike. That is how a glyph's coverage and the text colour's alpha combine.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    // Fog and specular light left on by the scene would change the text's colours.
    device->SetRenderState(D3DRENDERSTATE_FOGENABLE, 0);
    device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
}

// Mode OVERLAY_STATES_RESTORE.
void RestoreOverlayStates() {
    if (!savedOn) return;
    IDirect3DDevice7* device = savedOn;
    // Cleared at once, so a second restore without a new save does nothing.
    savedOn = nullptr;
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, saved.zEnable);
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, saved.zFunc);
    device->SetRenderState(D3DRENDERSTATE_FOGENABLE, saved.fogEnable);
    device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, saved.specularEnable);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, saved.alphaBlendEnable);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, saved.srcBlend);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, saved.destBlend);
    device->SetRenderState(D3DRENDERSTATE_SHADEMODE, saved.shadeMode);
    // Set before the release below, so that the device has its own reference before this one is
    // given up.
    device->SetTexture(0, saved.texture);
    if (saved.texture) saved.texture->Release();
    saved.texture = nullptr;
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, saved.texCoordIndex);
    device->SetTextureStageState(0, D3DTSS_COLOROP, saved.colorOp0);
    device->SetTextureStageState(1, D3DTSS_COLOROP, saved.colorOp1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, saved.alphaOp0);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, saved.alphaOp1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, saved.colorArg1);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, saved.colorArg2);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, saved.alphaArg1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, saved.alphaArg2);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, saved.minFilter);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, saved.magFilter);
}

}  // namespace

void SetOverlayStates(int mode) {
    if (mode == OVERLAY_STATES_SAVE_AND_SET) SaveAndSetOverlayStates();
    if (mode == OVERLAY_STATES_RESTORE) RestoreOverlayStates();
}

// x and y are percentages, turned into the 640 x 480 frame: 50, 50 becomes 320, 240. Window 0
// means no clipping. The buffer is static, so calls must not overlap from several threads.
void KovLettraPrint(float x, float y, float size, D3DCOLOR colour, const char* format, ...) {
    // One fixed buffer: nothing is allocated while drawing.
    static char buffer[LETTRA_MAX_QUADS];
    buffer[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        // Longer output is cut at 4999 characters plus the terminator, which stays within what
        // DrawGlyphs lays out. A null format leaves the empty string set above.
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    SetOverlayStates(OVERLAY_STATES_SAVE_AND_SET);
    DrawGlyphs(0, 0.0f, x * 6.4f, y * 4.8f, size, colour, buffer);
    SetOverlayStates(OVERLAY_STATES_RESTORE);
}
