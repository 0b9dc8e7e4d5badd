// Text windows: a table of framed boxes with a title bar and a grid of text
// lines written like a small terminal (word wrap, scrolling), fitted to their
// text and drawn over the scene.
#include "overlay/windows.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "overlay/overlay_state.h"
#include "overlay/text.h"

// Static storage starts out zeroed, so all slots begin as not in use. Slot 0 is not handed out by
// KovLettraCreateWindow: DrawGlyphs takes 0 as the whole screen, and creation returns it for
// failure.
LettraWindow LettraWindows[KOVLETTRA_MAX_WINDOWS];
// The slot the next creation takes. It moves on after each success and wraps to 1 on reaching
// KOVLETTRA_MAX_WINDOWS.
int LettraNextWindow = 1;

namespace {

// Looks a handle up for the functions that change a window: out of range or not in use gives null,
// and those callers then quietly do nothing.
LettraWindow* WindowInUse(int window) {
    if (window < 0 || window >= KOVLETTRA_MAX_WINDOWS) return nullptr;
    LettraWindow* record = &LettraWindows[window];
    return (record->flags & LETTRA_WINDOW_IN_USE) ? record : nullptr;
}

bool InUse(int window) { return WindowInUse(window) != nullptr; }

// strncpy writes no terminator when the text fills the space, so the last byte is set by hand;
// longer titles are cut.
void CopyTitle(char* buffer, const char* text) {
    std::strncpy(buffer, text, LETTRA_TITLE_BYTES - 1);
    buffer[LETTRA_TITLE_BYTES - 1] = '\0';
}

}  // namespace

// Hands out slots in rising order and does not search for free ones, so a deleted window's slot is
// not reused until the numbering wraps. From then on each creation deletes the window still in its
// slot, and an old handle to that slot names the new window.
int KovLettraCreateWindow(unsigned columns, unsigned rows) {
    int w = LettraNextWindow;
    if (InUse(w)) KovLettraDeleteWindow(w);
    if (w == 1) {
        // The first creation starts from an empty table.
        for (int i = 0; i < KOVLETTRA_MAX_WINDOWS; ++i) KovLettraDeleteWindow(i);
    } else if (w == KOVLETTRA_MAX_WINDOWS) {
        // Only slot 1 is emptied here; the windows in higher slots live on until the numbering
        // reaches them.
        LettraNextWindow = w = 1;
        KovLettraDeleteWindow(1);
        LettraLog("\nKovLettraCreateWindow WARNING: MAX_WINDOWS overflow.\n");
    }

    LettraWindow& record = LettraWindows[w];
    record.flags = LETTRA_WINDOW_IN_USE | LETTRA_WINDOW_BODY | LETTRA_WINDOW_TITLE;
    // One byte more than the columns, for each row's terminator, so that every row can be drawn
    // and measured as a string. With 40 columns, row 2 starts at byte 82.
    record.stride = columns + 1;
    record.rows = rows;
    // Sizes in 64 bits, so that no column or row count wraps them round.
    const size_t textBytes = (size_t{columns} + 2) * (size_t{rows} + 2);
    // The limit also keeps columns + 1 from wrapping to 0 in the stride.
    const bool sizeFits = columns < 0xFFFFFFFEu && rows < 0xFFFFFFFEu;
    // The spare row and columns give the cursor room to stand one row below the grid, where a line
    // break on the last row leaves it.
    record.text = sizeFits ? static_cast<char*>(std::malloc(textBytes)) : nullptr;
    record.titleLeft = static_cast<char*>(std::malloc(LETTRA_TITLE_BYTES));
    record.titleRight = static_cast<char*>(std::malloc(LETTRA_TITLE_BYTES));
    // The in-use flag is already set and free accepts null, so the deletion below releases
    // whichever of the three allocations succeeded.
    if (!record.text || !record.titleLeft || !record.titleRight) {
        // Nothing half-made stays in the table for later calls to trip on.
        KovLettraDeleteWindow(w);
        LettraLog("\nKovLettraCreateWindow : No memory enough for Text Buffer.\n");
        return 0;
    }
    // Zeros make each row an empty string until something is written to it.
    std::memset(record.text, 0, textBytes);
    record.titleLeft[0] = '\0';
    record.titleRight[0] = '\0';
    record.cursor = 0;
    record.titleSize = 1.0f;
    record.titleLeftWidth = 0.0f;
    record.titleLeftColour = 0xFFFFFF00;
    record.titleRightColour = 0xFFFFFF00;
    record.titleBarColour = 0xFF3030FF;
    record.textSize = 0.5f;
    record.textColour = 0xFFFFFFFF;
    record.windowColour = 0xFF8080FF;
    record.x = 0.0f;
    record.y = 0.0f;
    record.width = 20.0f;
    record.height = 20.0f;
    // Reached on success only, so after a failure the next call tries the same slot again.
    ++LettraNextWindow;
    return w;
}

// Can be called on a slot that is free or already deleted. The pointers are nulled and the flags
// cleared, so a second call frees nothing.
void KovLettraDeleteWindow(int window) {
    if (window < 0 || window >= KOVLETTRA_MAX_WINDOWS) return;
    LettraWindow& record = LettraWindows[window];
    if (record.flags & LETTRA_WINDOW_IN_USE) {
        std::free(record.text);
        std::free(record.titleLeft);
        std::free(record.titleRight);
        record.text = nullptr;
        record.titleLeft = nullptr;
        record.titleRight = nullptr;
    }
    record.flags = 0;
}

// Leaves LettraNextWindow alone, so the numbering carries on from where it was.
void KovLettraDeleteAllWindows() {
    for (int i = 0; i < KOVLETTRA_MAX_WINDOWS; ++i) KovLettraDeleteWindow(i);
}

// The argument holds commands, not the record's own flag bits. Body and title have an on and an
// off bit, and off wins when both are given; opaque, no frames, fit and plain can only be switched
// on here. The fit comes after the title bits, so 0x48 drops the title before the width is
// measured.
void KovLettraSetWindowFlags(int window, unsigned flags) {
    LettraWindow* record = WindowInUse(window);
    if (!record) return;
    if (flags & 0x01) record->flags |= LETTRA_WINDOW_BODY;
    if (flags & 0x02) record->flags &= ~LETTRA_WINDOW_BODY;
    if (flags & 0x04) record->flags |= LETTRA_WINDOW_TITLE;
    if (flags & 0x08) record->flags &= ~LETTRA_WINDOW_TITLE;
    if (flags & 0x10) record->flags |= LETTRA_WINDOW_OPAQUE;
    if (flags & 0x20) record->flags |= LETTRA_WINDOW_NO_FRAMES;
    if (flags & 0x40) {
        record->flags |= LETTRA_WINDOW_FIT;
        KovLettraFitWindow(window, 0);
    }
    if (flags & 0x80) record->flags |= LETTRA_WINDOW_PLAIN;
}

// Position and size come as percentages and are stored in 640 x 480 units: a width of 50 becomes
// 320, a height of 50 becomes 240. For a window with the fit flag, the next print replaces this
// width and height.
void KovLettraSetWindow(int window, D3DCOLOR windowColour, D3DCOLOR textColour, float textSize, float x, float y,
                        float width, float height) {
    LettraWindow* record = WindowInUse(window);
    if (!record) return;
    record->windowColour = windowColour;
    record->textColour = textColour;
    record->textSize = textSize;
    record->x = x * 6.4f;
    record->y = y * 4.8f;
    record->width = width * 6.4f;
    record->height = height * 4.8f;
}

// A null text keeps the title already there, while colours and size are always replaced.
void KovLettraSetWindowTitle(int window, D3DCOLOR titleBarColour, float titleSize, D3DCOLOR leftColour,
                             const char* left, D3DCOLOR rightColour, const char* right) {
    LettraWindow* record = WindowInUse(window);
    if (!record) return;
    if (left) CopyTitle(record->titleLeft, left);
    if (right) CopyTitle(record->titleRight, right);
    record->titleLeftColour = leftColour;
    record->titleRightColour = rightColour;
    record->titleSize = titleSize;
    record->titleBarColour = titleBarColour;
    // Measured after the new text is in place, since the drawing uses this width, with its gap of
    // 10, as the leftmost start of the right-hand title.
    record->titleLeftWidth = MeasureText(titleSize, record->titleLeft) + 10.0f;
}

// Formats into a temporary buffer and then types the characters into the grid from where the last
// call stopped, wrapping words and scrolling when the grid is full. Rows stay terminated strings
// throughout.
void KovLettraWindowPrintf(int window, const char* format, ...) {
    LettraWindow* record = WindowInUse(window);
    // A grid without rows or columns has no room for any character.
    if (!record || !format || record->rows == 0 || record->stride < 2) return;
    const long stride = record->stride;
    const long columns = stride - 1;
    const long rows = record->rows;
    // Must match the size KovLettraCreateWindow allocated, because the bounds checks below rely on
    // it.
    const size_t textBytes = (size_t(columns) + 2) * (size_t(rows) + 2);

    // Holds slightly more than one full grid; formatted text beyond that is cut off.
    std::vector<char> buffer((size_t(rows) + 1) * (size_t(stride) + 1));
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    const char* in = buffer.data();
    const size_t n = std::strlen(in);

    char* text = record->text;
    // The saved cursor gives back the position: with 10 columns the stride is 11, and cursor 32 is
    // row 2, column 10, a full row that wraps at the next character.
    long line = record->cursor / stride;
    long column = record->cursor % stride;
    size_t cursor = record->cursor;
    // Ends the row and moves on without scrolling. The scroll waits for the next character, so a
    // text ending in a line break does not lose its top row early.
    auto newLine = [&]() {
        if (cursor < textBytes) text[cursor] = '\0';
        ++line;
        column = 0;
        cursor = size_t(line) * size_t(stride);
    };
    for (size_t i = 0; i < n; ++i) {
        const char c = in[i];
        if (c == ' ') {
            // The word after the space goes whole onto the next line when it
            // fits an empty line but not what is left of this one.
            size_t end = i + 1;
            while (in[end] && in[end] != ' ' && in[end] != '\n') ++end;
            const long length = static_cast<long>(end - (i + 1));
            // With 20 columns, a space at column 15 and a word of 6, 15 + 1 + 6 exceeds 20, so the
            // word starts the next row and the space is dropped. A word longer than columns - 2
            // stays and is split at the row's end.
            if (length <= columns - 2 && column + 1 + length > columns) {
                newLine();
                continue;
            }
        }
        if (column >= columns) newLine();
        if (line >= rows) {
            // Moves all rows up by one and clears the last. With a single row nothing is moved and
            // the row is just emptied.
            std::memmove(text, text + stride, size_t(rows - 1) * size_t(stride));
            std::memset(text + size_t(rows - 1) * size_t(stride), 0, size_t(stride));
            line = rows - 1;
            column = 0;
            cursor = size_t(line) * size_t(stride);
        }
        if (cursor >= textBytes) break;  // never past the grid (cannot happen with the rules above)
        if (c == '\n') {
            newLine();
        } else {
            text[cursor++] = c;
            ++column;
        }
    }
    record->cursor = static_cast<unsigned>(cursor);
    if (record->flags & LETTRA_WINDOW_FIT) KovLettraFitWindow(window, 0);
}

// Mode 0 fits both directions, 1 the width, 2 the height; other values change nothing.
void KovLettraFitWindow(int window, int mode) {
    LettraWindow* record = WindowInUse(window);
    if (!record) return;
    if (mode == 0 || mode == 1) {
        float widest = 0.0f;
        if (record->flags & LETTRA_WINDOW_TITLE)
            widest = MeasureText(record->titleSize, record->titleLeft) +
                     MeasureText(record->titleSize, record->titleRight) + 12.0f;
        for (unsigned i = 0; i < record->rows; ++i)
            widest = std::max(widest, MeasureText(record->textSize, record->text + size_t(i) * record->stride));
        // 14 units more than the widest text, which covers the 6-unit border on both sides: a text
        // of 100 gives 114.
        record->width = widest - 2.0f + 16.0f;
    }
    if (mode == 0 || mode == 2) {
        unsigned lines = 1;
        if (record->cursor != 0 && record->rows >= 2) {
            // Searches upwards from the last row for one with text, so blank rows in between still
            // count. Testing before decrementing lets the unsigned index reach 0 without wrapping.
            for (unsigned i = record->rows; i-- > 0;) {
                if (record->text[size_t(i) * record->stride] != '\0') {
                    lines = i + 1;
                    break;
                }
            }
        }
        // Three lines at text size 0.5 give 3 * 14.5 + 16 = 59.5 units. The line step has to agree
        // with the one in KovLettraDisplayWindow.
        record->height = record->textSize > 0.0f ? static_cast<float>(lines) * record->textSize * 29.0f + 16.0f
                                                 : static_cast<float>(lines) * 12.0f + 16.0f;
    }
}

// Draws the frame as nine cells on a 4 x 4 grid of vertices: the corners keep their 6 units while
// the edges and centre stretch to the window's size. The window number serves only to read the
// style flags. Returns 0 when nothing is drawn, which includes a colour with zero alpha.
int DrawWindowFrame(int window, D3DCOLOR colour, float z, float x, float y, float width, float height) {
    if (!Lettra.ready || !Lettra.device || (colour >> 24) == 0) return 0;
    if (window < 0 || window >= KOVLETTRA_MAX_WINDOWS) return 0;
    const unsigned flags = LettraWindows[window].flags;

    const float sx = Lettra.scaleX, sy = Lettra.scaleY;
    const float column[4] = {x * sx, (x + 6.0f) * sx, (x + width - 6.0f) * sx, (x + width) * sx};
    const float row[4] = {y * sy, (y + 6.0f) * sy, (y + height - 6.0f) * sy, (y + height) * sy};
    // The same cuts in the 16-texel texture: 6 texels of border, 4 of centre, 6 of border.
    const float t[4] = {0.0f, 6.0f, 10.0f, 16.0f};
    // Vertices by (column, row), in the order the triangles name them.
    static const int kCorners[16][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1},
                                        {2, 2}, {3, 2}, {2, 3}, {3, 3}, {1, 3}, {1, 2}, {0, 3}, {0, 2}};
    static WORD kTriangles[54] = {0,  2,  1,  2,  3,  1,  2, 4, 3, 4, 5, 3, 4, 6, 5,  6,  7,  5,
                                  5,  7,  8,  7,  9,  8,  8, 9, 10, 9, 11, 10, 8, 10, 12, 8, 12, 13,
                                  13, 12, 14, 13, 14, 15, 13, 15, 3, 1, 3, 15, 3, 5,  13, 5,  8,  13};
    LettraVertex vertices[16];
    for (int i = 0; i < 16; ++i) {
        const int k = kCorners[i][0], r = kCorners[i][1];
        vertices[i] = {column[k], row[r], z, 1.0f - z, colour, 0, t[k] / 16.0f, 1.0f - t[r] / 16.0f};
    }

    // A device that cannot blend gets the opaque textures whatever the flags say.
    const bool opaque = (flags & LETTRA_WINDOW_OPAQUE) || !Lettra.blendCapable;
    Lettra.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, opaque ? 0 : 1);
    int slot;
    if (flags & LETTRA_WINDOW_PLAIN) slot = opaque ? LETTRA_SLOT_PLAIN_OPAQUE : LETTRA_SLOT_PLAIN;
    else slot = opaque ? LETTRA_SLOT_FRAME_OPAQUE : LETTRA_SLOT_FRAME;
    Lettra.device->SetTexture(0, Lettra.texture[slot]);
    Lettra.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, LETTRA_FVF, vertices, 16, kTriangles, 54, 0);
    // Back on for the glyphs that follow, which need blending to show the scene or frame around
    // their shapes.
    Lettra.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    return 1;
}

void KovLettraDisplayWindow(int window) {
    if (!Lettra.ready) {
        LettraLog("KovLettraDisplayWindow : You must call KovLettraSetTextures() at least ONCE\n"
                  "before using this function!!!\n");
        return;
    }
    if (window < 0 || window >= KOVLETTRA_MAX_WINDOWS) return;
    // Read without an in-use check: a free slot has no flags, so neither branch below draws
    // anything.
    const LettraWindow& record = LettraWindows[window];
    SetOverlayStates(OVERLAY_STATES_SAVE_AND_SET);
    float bar = 0.0f;
    if (record.flags & LETTRA_WINDOW_TITLE) {
        // The body starts this far below the window's top: 30.1 units at title size 0.6.
        bar = record.titleSize < 0.0f ? 24.0f : record.titleSize * 23.5f + 16.0f;
        if (!(record.flags & LETTRA_WINDOW_NO_FRAMES))
            DrawWindowFrame(window, record.titleBarColour, 0.0f, record.x, record.y, record.width, bar);
        DrawGlyphs(window, 0.0f, record.x + 6.0f, record.y + 7.0f, record.titleSize, record.titleLeftColour,
                   record.titleLeft);
        // Puts the right title 6 units inside the right edge, but never over the left one: at
        // width 200 and text width 40 it starts at 154, or at 160 if the left title needs 160.
        // What then runs over the edge is clipped by DrawGlyphs.
        const float right = std::max(record.width - MeasureText(record.titleSize, record.titleRight) - 6.0f,
                                     record.titleLeftWidth);
        DrawGlyphs(window, 0.0f, record.x + right, record.y + 7.0f, record.titleSize, record.titleRightColour,
                   record.titleRight);
    }
    if (record.flags & LETTRA_WINDOW_BODY) {
        if (!(record.flags & LETTRA_WINDOW_NO_FRAMES))
            DrawWindowFrame(window, record.windowColour, 0.0f, record.x, record.y + bar, record.width,
                            record.height);
        const float step = record.textSize >= 0.0f ? record.textSize * 29.0f : 12.0f;
        for (unsigned i = 0; i < record.rows; ++i)
            DrawGlyphs(window, 0.0f, record.x + 6.0f, record.y + bar + 6.0f + static_cast<float>(i) * step,
                       record.textSize, record.textColour, record.text + size_t(i) * record.stride);
    }
    SetOverlayStates(OVERLAY_STATES_RESTORE);
}

// Returns -1 when there is nothing to show. If the creation fails, w is 0, the calls that follow
// ignore it because slot 0 is not in use, and the caller gets 0.
int KovLettraCreateTextWindow(float x, float y, unsigned columns, const char* title, const char* text) {
    if (!title && !text) return -1;
    const D3DCOLOR windowColour = title ? 0xE02030FF : 0xE02020B0;
    const D3DCOLOR textColour = title ? 0xFFFFFFFF : 0xFFFFFF30;
    // Fifty rows is the most a titled text can show before it scrolls; without a title the text
    // has a single row.
    const int w = KovLettraCreateWindow(columns, title ? 50 : 1);
    KovLettraSetWindow(w, windowColour, textColour, 0.5f, x, y, 20.0f, 20.0f);
    if (title) KovLettraSetWindowTitle(w, 0xE02020B0, 0.6f, 0xFFFFFF30, title, 0xFFFFFF30, "\x01\x02\x03\x04");
    // The text is printed as it is: a "%" in it is not taken as a conversion.
    if (text) KovLettraWindowPrintf(w, "%s", text);
    // Comes last because the fit measures the title and text set above and replaces the 20 x 20
    // placeholder size. The part for which no string was given is hidden first.
    KovLettraSetWindowFlags(w, 0x40 | (title ? 0 : 0x08) | (text ? 0 : 0x02));
    return w;
}
