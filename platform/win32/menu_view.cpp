// The menus as a person sees them: where the bar's items and the open popups
// lie on the screen, what the mouse does to them, and their pictures (drawn
// with the menus' own font) for the backend to show.
#include <algorithm>

#include "platform/win32/backend_entry.h"
#include "platform/win32/menu_font.h"
#include "platform/win32/menu_internal.h"
#include "platform/win32/window_internal.h"

namespace zg::win {
namespace {

bool IsSeparator(const MenuItem& item) { return (item.flags & MF_SEPARATOR) != 0; }

// Either flag is enough to block a pick. The drawing below also turns such an item gray.
bool IsEnabled(const MenuItem& item) { return !(item.flags & (MF_GRAYED | MF_DISABLED)); }

// The right and bottom edges are exclusive, so a point on the border shared by two stacked items
// belongs to one of them: with rows 3 to 22 and 22 to 41, y = 22 hits the second.
bool Contains(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// An empty rectangle stands for an item that is not shown. The drawing skips it, and Contains
// cannot match it.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Bytes outside 32 to 126 are drawn as "?", which keeps the table index within 0 to 94. The cast
// to unsigned comes first because char may be signed, and a byte from 0x80 up would then be
// negative.
const MenuGlyph& GlyphOf(char c) {
    unsigned char code = static_cast<unsigned char>(c);
    if (code < kMenuFirstChar || code >= kMenuFirstChar + kMenuGlyphCount) code = '?';
    return kMenuGlyphs[code - kMenuFirstChar];
}

// An item text split as it is drawn: the label with its "&" marks dropped
// (the first single "&" marks the underlined letter) and the accelerator text
// after the tab.
struct ItemText {
    std::string label;
    int underlined = -1;  // index into label
    // Empty when the text has no tab or nothing follows it; PlaceItems then reserves no room for
    // it.
    std::string accel;
};

// "Save &As\tCtrl+S" gives the label "Save As", underlined 5 and accel "Ctrl+S". "A&&B" gives
// "A&B" with underlined still -1. A single "&" at the end or just before the tab is dropped and
// underlines nothing.
ItemText SplitText(const std::string& text) {
    ItemText out;
    size_t i = 0;
    for (; i < text.size() && text[i] != '\t'; ++i) {
        char c = text[i];
        if (c == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out.label += '&';
                ++i;
            } else if (i + 1 < text.size() && text[i + 1] != '\t' && out.underlined < 0) {
                // The marked character has not been appended yet, so the label's present length is
                // the index it will get.
                out.underlined = static_cast<int>(out.label.size());
            }
            continue;
        }
        out.label += c;
    }
    if (i < text.size()) {
        for (++i; i < text.size(); ++i) {
            // Of a double "&" the first is skipped and the second falls through to be appended; a
            // single one is dropped without marking a letter.
            if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') ++i;
            else if (text[i] == '&') continue;
            out.accel += text[i];
        }
    }
    return out;
}

int Width(const std::string& plain) {
    int w = 0;
    for (char c : plain) w += GlyphOf(c).advance;
    return w;
}

// ---- Layout ----------------------------------------------------------------

// Places the items of a popup whose top-left corner is (left, top), in
// columns no taller than maxHeight; returns the popup's size.
void PlaceItems(MenuPanel& panel, int left, int top, int maxHeight) {
    const auto& items = panel.menu->items;
    // All items share one width, taken from the widest label and the widest accelerator text, so
    // that both line up down the popup and across its columns.
    int labelWidth = 0, accelWidth = 0;
    for (const MenuItem& item : items) {
        if (IsSeparator(item)) continue;
        ItemText t = SplitText(item.text);
        labelWidth = std::max(labelWidth, Width(t.label));
        accelWidth = std::max(accelWidth, Width(t.accel));
    }
    // A widest label of 50 pixels and accelerator text of 40 give 20 + 50 + 20 + 40 + 18 = 148;
    // without accelerator text the gap goes too, leaving 88.
    int itemWidth = kMenuCheckColumn + labelWidth + (accelWidth > 0 ? kMenuAccelGap + accelWidth : 0) + kMenuArrowColumn;
    itemWidth = std::max(itemWidth, 60);
    // There is room for at least one item even when maxHeight is tiny or negative, so the popup
    // can come out taller than asked. The callers then move it within the bounds.
    int inner = std::max(maxHeight - 2 * kMenuPopupInset, kMenuItemHeight);
    int x = left + kMenuPopupInset, y = top + kMenuPopupInset;
    int tallest = 0, columnTop = y;
    // One rectangle per menu item, separators included, so that an index into panel.items is also
    // an index into the menu's items.
    panel.items.assign(items.size(), RECT{});
    for (size_t i = 0; i < items.size(); ++i) {
        int h = IsSeparator(items[i]) ? kMenuSeparatorHeight : kMenuItemHeight;
        // With maxHeight 100, inner is 94: four items take 76, a fifth would reach 95 and starts a
        // new column. The second condition keeps an item that is already first in its column from
        // being moved on again, which would leave an empty column.
        if (y + h - columnTop > inner && y > columnTop) {
            // A new column to the right, behind a dividing line.
            x += itemWidth + 2 * kMenuPopupInset;
            // Neighbouring columns are two insets apart, and the line stands in the middle of that
            // gap.
            panel.columnLines.push_back(x - kMenuPopupInset);
            y = columnTop;
        }
        panel.items[i] = {x, y, x + itemWidth, y + h};
        y += h;
        // Separators are lower than other items, so columns differ in height and the last one need
        // not be the tallest.
        tallest = std::max(tallest, y - columnTop);
    }
    // x is still the left edge of the last column, so the width covers every column. A menu
    // without items becomes a 66 x 6 box.
    panel.rect = {left, top, x + itemWidth + kMenuPopupInset, top + tallest + 2 * kMenuPopupInset};
}

// Moves a popup so that it lies within bounds where it can.
void MovePanel(MenuPanel& panel, int dx, int dy) {
    auto shift = [&](RECT& r) {
        if (Empty(r)) return;
        r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
    };
    shift(panel.rect);
    for (RECT& r : panel.items) shift(r);
    // These are x positions alone, so dy does not concern them.
    for (int& line : panel.columnLines) line += dx;
}

MenuPanel LayOutBar(HWND window, HMENU bar) {
    MenuPanel panel;
    panel.menu = bar;
    panel.rect = MenuBarRect(window);
    int x = panel.rect.left;
    for (const MenuItem& item : bar->items) {
        RECT r{};
        // Separators and items that would start beyond the bar's right edge keep an empty
        // rectangle, which is still pushed so that the indexes match the menu's.
        if (!IsSeparator(item) && x < panel.rect.right) {
            int w = Width(SplitText(item.text).label) + 2 * kMenuBarItemPad;
            // The last item that fits in part is cut at the bar's edge. x still advances by the
            // full width, so the items after it start at or past the edge and are not shown.
            r = {x, panel.rect.top, std::min<LONG>(x + w, panel.rect.right), panel.rect.bottom};
            x += w;
        }
        panel.items.push_back(r);
    }
    return panel;
}

// A popup opened from an item: under a bar item, or beside a popup's item.
MenuPanel LayOutPopup(HMENU menu, const MenuPanel& parent, const RECT& anchor, bool fromBar, const RECT& bounds) {
    MenuPanel panel;
    panel.menu = menu;
    int height = bounds.bottom - bounds.top;
    if (fromBar) {
        // The columns are limited to the room below the bar, so a long menu grows sideways before
        // it has to move up.
        PlaceItems(panel, anchor.left, anchor.bottom, bounds.bottom - anchor.bottom);
        int w = panel.rect.right - panel.rect.left;
        // The left bound is applied last: a popup wider than the bounds keeps its left edge
        // visible and loses its right one.
        int left = std::max<int>(bounds.left, std::min<int>(anchor.left, bounds.right - w));
        int top = anchor.bottom;
        // Even a single item may not fit below the bar. The popup then moves up, over the bar if
        // need be, but not above the bounds.
        if (panel.rect.bottom > bounds.bottom) top = std::max<int>(bounds.top, bounds.bottom - (panel.rect.bottom - panel.rect.top));
        MovePanel(panel, left - panel.rect.left, top - panel.rect.top);
        return panel;
    }
    // Laid out at the origin, so that the final left and top can be passed to MovePanel as the
    // distances to move.
    PlaceItems(panel, 0, 0, height);
    int w = panel.rect.right - panel.rect.left, h = panel.rect.bottom - panel.rect.top;
    // Beside the parent, overlapping its frame; on its left when the right
    // side has no room.
    int left = parent.rect.right - kMenuPopupInset;
    // With a parent from 200 to 350, a width of 120 and bounds ending at 400, left is 347 and the
    // popup would reach 467. It goes to 200 - 120 + 3 = 83 instead and ends at 203, overlapping
    // the parent's frame by 3.
    if (left + w > bounds.right) left = parent.rect.left - w + kMenuPopupInset;
    left = std::max<int>(bounds.left, std::min<int>(left, bounds.right - w));
    // Going up by the inset puts the submenu's first item level with the item it opened from,
    // unless the bounds push it elsewhere.
    int top = anchor.top - kMenuPopupInset;
    top = std::max<int>(bounds.top, std::min<int>(top, bounds.bottom - h));
    MovePanel(panel, left, top);
    return panel;
}

// ---- Drawing ------------------------------------------------------------------

struct Canvas {
    // Held by reference, so the picture must outlive the canvas, and its position, size and pixels
    // must be set before drawing. The methods take screen coordinates, subtract the picture's
    // corner and drop what falls outside.
    MenuPicture& picture;

    void Put(int x, int y, uint32_t argb) {
        x -= picture.x, y -= picture.y;
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
        // Replaces the pixel, alpha included; the shadow relies on this to store its translucent
        // value as it is.
        picture.argb[static_cast<size_t>(y) * picture.width + x] = argb;
    }
    void Fill(const RECT& r, uint32_t argb) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) Put(x, y, argb);
    }
    // Mixes colour into the pixel by coverage (0..255).
    void Blend(int x, int y, uint32_t rgb, int coverage) {
        x -= picture.x, y -= picture.y;
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height || coverage <= 0) return;
        uint32_t& p = picture.argb[static_cast<size_t>(y) * picture.width + x];
        // The result is opaque whatever alpha was there, so text belongs on a background that has
        // already been filled.
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            int d = static_cast<int>((p >> shift) & 0xFF), s = static_cast<int>((rgb >> shift) & 0xFF);
            // Each channel moves from the old value towards the new one: from 49 to 255 at
            // coverage 128 it adds (206 * 128 + 127) / 255 = 103, giving 152. The result stays
            // between the two values, so nothing spills into the next channel.
            out |= static_cast<uint32_t>(d + ((s - d) * coverage + 127) / 255) << shift;
        }
        p = out;
    }
    // Text from pen position x on the baseline; returns the pen after it.
    int Text(int x, int baseline, const std::string& text, uint32_t rgb, int underlined = -1) {
        for (size_t i = 0; i < text.size(); ++i) {
            const MenuGlyph& g = GlyphOf(text[i]);
            for (int gy = 0; gy < g.height; ++gy)
                for (int gx = 0; gx < g.width; ++gx)
                    Blend(x + g.left + gx, baseline - g.top + gy, rgb,
                          kMenuCoverage[g.offset + gy * g.width + gx]);
            // The underline is one pixel shorter than the advance, which keeps it apart from the
            // next letter.
            if (static_cast<int>(i) == underlined)
                for (int ux = 0; ux < g.advance - 1; ++ux) Put(x + ux, baseline + 1, 0xFF000000u | rgb);
            x += g.advance;
        }
        return x;
    }
};

constexpr uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

// The baseline of text in a row of the given top and height.
int Baseline(int top, int height) {
    // Centres ascent plus descent in the row. Were they 11 and 3, a row 19 high at top 100 would
    // have its baseline at 100 + 2 + 11 = 113.
    int ink = kMenuFontAscent + kMenuFontDescent;
    return top + (height - ink) / 2 + kMenuFontAscent;
}

// The check mark, 7 x 7, its top-left corner 6 pixels into the check column.
const char* const kCheckMark[7] = {
    "......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#....",
};
// The submenu arrow, 4 x 7.
const char* const kArrow[7] = {"#...", "##..", "###.", "####", "###.", "##..", "#..."};

void DrawPattern(Canvas& c, const char* const* rows, int count, int x, int y, uint32_t rgb) {
    // Each row ends at its terminating zero, so the width comes from the strings while the number
    // of rows must be passed in.
    for (int row = 0; row < count; ++row)
        for (int col = 0; rows[row][col]; ++col)
            if (rows[row][col] == '#') c.Put(x + col, y + row, Opaque(rgb));
}

void DrawBar(MenuPicture& picture, const MenuPanel& bar, bool popupOpen) {
    const RECT& r = bar.rect;
    picture.x = r.left;
    picture.y = r.top;
    // A rectangle turned inside out gives a size of 0 and not a negative one, which would become a
    // huge allocation in the assign below.
    picture.width = std::max<int>(0, r.right - r.left);
    picture.height = std::max<int>(0, r.bottom - r.top);
    picture.argb.assign(static_cast<size_t>(picture.width) * picture.height, Opaque(kMenuFaceColour));
    Canvas c{picture};
    const auto& items = bar.menu->items;
    for (size_t i = 0; i < items.size() && i < bar.items.size(); ++i) {
        const RECT& box = bar.items[i];
        if (Empty(box)) continue;
        bool lit = static_cast<int>(i) == bar.highlighted;
        (void)popupOpen;
        // The highlight goes down before the text, because the glyph edges are blended with the
        // pixels already there.
        if (lit) c.Fill(box, Opaque(kMenuHighlightColour));
        // Disabled wins over highlighted: such an item still gets the highlight bar, but its text
        // stays gray.
        uint32_t colour = !IsEnabled(items[i]) ? kMenuGrayTextColour : lit ? kMenuHighlightTextColour : kMenuTextColour;
        ItemText t = SplitText(items[i].text);
        c.Text(box.left + kMenuBarItemPad, Baseline(box.top, box.bottom - box.top), t.label, colour, t.underlined);
    }
}

void DrawPopup(MenuPicture& picture, const MenuPanel& panel) {
    const RECT& r = panel.rect;
    picture.x = r.left;
    picture.y = r.top;
    picture.width = r.right - r.left + kMenuShadow;
    picture.height = r.bottom - r.top + kMenuShadow;
    // Starts fully transparent, so the corners that neither the popup nor its shadow covers show
    // what lies behind.
    picture.argb.assign(static_cast<size_t>(picture.width) * picture.height, 0);
    Canvas c{picture};
    // The light shadow: translucent black right of and below the popup.
    const uint32_t shadow = 0x48000000u;
    c.Fill({r.right, r.top + kMenuShadow, r.right + kMenuShadow, r.bottom + kMenuShadow}, shadow);
    c.Fill({r.left + kMenuShadow, r.bottom, r.right, r.bottom + kMenuShadow}, shadow);
    // The whole box is filled with the frame colour and then all but its outermost pixel with the
    // face colour, which leaves a frame one pixel wide.
    c.Fill(r, Opaque(kMenuFrameColour));
    c.Fill({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, Opaque(kMenuFaceColour));
    for (int line : panel.columnLines)
        c.Fill({line, r.top + kMenuPopupInset, line + 1, r.bottom - kMenuPopupInset}, Opaque(kMenuSeparatorColour));
    const auto& items = panel.menu->items;
    for (size_t i = 0; i < items.size() && i < panel.items.size(); ++i) {
        const RECT& box = panel.items[i];
        if (Empty(box)) continue;
        const MenuItem& item = items[i];
        if (IsSeparator(item)) {
            // 9 / 2 = 4 puts the line on the fifth of nine rows, with four above and four below.
            int y = box.top + kMenuSeparatorHeight / 2;
            c.Fill({box.left + 1, y, box.right - 1, y + 1}, Opaque(kMenuSeparatorColour));
            continue;
        }
        bool lit = static_cast<int>(i) == panel.highlighted;
        if (lit) c.Fill(box, Opaque(kMenuHighlightColour));
        uint32_t colour = !IsEnabled(item) ? kMenuGrayTextColour : lit ? kMenuHighlightTextColour : kMenuTextColour;
        // Seven rows starting 6 pixels down are centred in an item 19 pixels high; the arrow below
        // uses the same offset.
        if (item.flags & MF_CHECKED) DrawPattern(c, kCheckMark, 7, box.left + 6, box.top + 6, colour);
        ItemText t = SplitText(item.text);
        int baseline = Baseline(box.top, box.bottom - box.top);
        c.Text(box.left + kMenuCheckColumn, baseline, t.label, colour, t.underlined);
        if (!t.accel.empty())
            c.Text(box.right - kMenuArrowColumn - Width(t.accel), baseline, t.accel, colour);
        if (item.popup) DrawPattern(c, kArrow, 7, box.right - 12, box.top + 6, colour);
    }
}

// ---- Mouse ----------------------------------------------------------------------

// Opens the popup of the bar item, its items not yet highlighted (as a click
// opens it).
void OpenFromBar(MenuTracking& t, int item) {
    // Popups that are open go first, so the new one becomes level 1. The caller must pass a valid
    // index into the bar's items.
    t.levels.resize(1);
    t.levels[0].highlighted = item;
    const MenuItem& entry = t.levels[0].menu->items[static_cast<size_t>(item)];
    // A title that is disabled or has no popup is just highlighted. Keyboard opening highlights
    // the popup's first item, while here -1 leaves that to the pointer.
    if (entry.popup && IsLiveMenu(entry.popup) && IsEnabled(entry)) t.levels.push_back({entry.popup, -1});
    t.changed = true;
}

// A null item closes the menus without a command. RunMenuLoop sees done, leaves its loop and posts
// WM_COMMAND if picked is set. The id is copied, so the item need not outlive this call.
void Finish(MenuTracking& t, const MenuItem* picked) {
    if (picked) {
        t.picked = true;
        t.command = static_cast<UINT>(picked->id);
    }
    t.done = true;
    t.changed = true;
}

}  // namespace

// In full screen the bar lies over the top of the picture; in a window it sits directly above the
// client area. Whether the window has a menu is not checked here.
RECT MenuBarRect(HWND window) {
    if (!IsLive(window)) return {};
    if (CurrentBackend().IsFullScreen()) {
        DisplayMode mode = CurrentBackend().DesktopMode();
        return {0, 0, mode.width, kMenuRow};
    }
    RECT client = ClientRectOnScreen(window);
    return {client.left, client.top - kMenuRow, client.right, client.top};
}

RECT MenuBounds(HWND window) {
    if (!IsLive(window)) return {};
    if (CurrentBackend().IsFullScreen()) {
        DisplayMode mode = CurrentBackend().DesktopMode();
        return {0, 0, mode.width, mode.height};
    }
    RECT client = ClientRectOnScreen(window);
    return {client.left, client.top - kMenuRow, client.right, client.bottom};
}

// In full screen the bar covers part of the screen and takes no room of its own, hence 0.
int MenuRowHeight(HWND window, bool fullScreen) {
    return !fullScreen && IsLive(window) && IsLiveMenu(window->menu) ? kMenuRow : 0;
}

int MenuTextWidth(const std::string& text) { return Width(SplitText(text).label); }

MenuLayout LayOutMenus(HWND window, const std::vector<MenuLevel>& levels) {
    MenuLayout layout;
    if (!IsLive(window) || levels.empty() || !IsLiveMenu(levels[0].menu)) return layout;
    layout.bounds = MenuBounds(window);
    layout.panels.push_back(LayOutBar(window, levels[0].menu));
    layout.panels[0].highlighted = levels[0].highlighted;
    for (size_t k = 1; k < levels.size(); ++k) {
        // This refers into layout.panels, where the push_back below may move the elements, so it
        // must not be used after that.
        const MenuPanel& parent = layout.panels[k - 1];
        int from = levels[k - 1].highlighted;
        // Each popup is placed from the highlighted item of the level before it, so the first one
        // that cannot be placed ends the chain. The layout may thus have fewer panels than there
        // are levels, and HandleMenuMouse cuts its levels to match.
        if (!IsLiveMenu(levels[k].menu) || from < 0 || static_cast<size_t>(from) >= parent.items.size()) break;
        MenuPanel panel = LayOutPopup(levels[k].menu, parent, parent.items[static_cast<size_t>(from)], k == 1,
                                      layout.bounds);
        panel.highlighted = levels[k].highlighted;
        layout.panels.push_back(std::move(panel));
    }
    return layout;
}

MenuHit HitTestMenus(const MenuLayout& layout, int x, int y) {
    // Innermost first: a submenu overlaps its parent, and the point belongs to the one drawn on
    // top.
    for (size_t k = layout.panels.size(); k-- > 0;) {
        const MenuPanel& panel = layout.panels[k];
        if (!Contains(panel.rect, x, y)) continue;
        MenuHit hit{static_cast<int>(k), -1};
        for (size_t i = 0; i < panel.items.size(); ++i) {
            if (!Contains(panel.items[i], x, y)) continue;
            if (!IsSeparator(panel.menu->items[i])) hit.item = static_cast<int>(i);
            break;
        }
        // The first panel containing the point settles it, even with item -1, so a popup's frame
        // or separator hides the items of menus beneath it.
        return hit;
    }
    return {};
}

MenuPictures DrawMenus(HWND window) { return DrawMenus(window, ActiveMenuTracking()); }

MenuPictures DrawMenus(HWND window, const MenuTracking* tracking) {
    MenuPictures pictures;
    if (!IsLive(window) || !IsLiveMenu(window->menu)) return pictures;
    std::vector<MenuLevel> levels{{window->menu, -1}};
    // The loop's levels count when they belong to this window and to the bar it has now.
    // Otherwise, as after a pick or a close, the bar alone is drawn with no highlight.
    if (tracking && tracking->window == window && !tracking->done && !tracking->levels.empty() &&
        tracking->levels[0].menu == window->menu)
        levels = tracking->levels;
    MenuLayout layout = LayOutMenus(window, levels);
    if (layout.panels.empty()) return pictures;
    DrawBar(pictures.bar, layout.panels[0], layout.panels.size() > 1);
    for (size_t k = 1; k < layout.panels.size(); ++k) {
        pictures.popups.emplace_back();
        DrawPopup(pictures.popups.back(), layout.panels[k]);
    }
    return pictures;
}

void HandleMenuMouse(MenuTracking& t, UINT message, int x, int y) {
    if (t.done || t.levels.empty() || !IsLiveMenu(t.levels[0].menu)) return;
    // Laid out afresh for each message, since the one before may have opened, closed or switched
    // popups.
    MenuLayout layout = LayOutMenus(t.window, t.levels);
    if (layout.panels.empty()) return;
    // Levels whose popup could not be laid out (a dead menu) are closed.
    if (layout.panels.size() < t.levels.size()) {
        t.levels.resize(layout.panels.size());
        t.changed = true;
    }
    MenuHit hit = HitTestMenus(layout, x, y);
    if (hit.level < 0 || (hit.level == 0 && hit.item < 0)) {
        // Outside every menu (or on the bar's empty part): a press closes the
        // menus; moving there takes the highlight off the innermost popup.
        if (message == WM_LBUTTONDOWN) {
            Finish(t, nullptr);
        } else if (message == WM_MOUSEMOVE && t.levels.size() > 1 && t.levels.back().highlighted >= 0) {
            t.levels.back().highlighted = -1;
            t.changed = true;
        }
        return;
    }
    // This refers into t.levels, so it must not be used after a push_back there. The item
    // references below point into the menu instead and stay valid.
    MenuLevel& level = t.levels[static_cast<size_t>(hit.level)];
    if (hit.level == 0) {
        const MenuItem& item = level.menu->items[static_cast<size_t>(hit.item)];
        bool open = t.levels.size() > 1 && level.highlighted == hit.item;
        switch (message) {
        case WM_LBUTTONDOWN:
            // A press on the open popup's title closes the menus; on another
            // title it opens that one.
            if (open) Finish(t, nullptr);
            else OpenFromBar(t, hit.item);
            break;
        case WM_MOUSEMOVE:
            // With a popup open, pointing at another title switches popups.
            if (level.highlighted != hit.item) {
                // The test is on the number of levels, so moving along the bar with no popup open
                // changes the highlight and opens nothing.
                if (t.levels.size() > 1) OpenFromBar(t, hit.item);
                else level.highlighted = hit.item, t.changed = true;
            }
            break;
        case WM_LBUTTONUP:
            // A command right on the bar is picked when released over it.
            if (!item.popup && level.highlighted == hit.item && IsEnabled(item)) Finish(t, &item);
            break;
        default: break;
        }
        return;
    }
    // Inside a popup.
    size_t depth = static_cast<size_t>(hit.level) + 1;
    if (hit.item < 0) {
        // The frame or a separator is under the pointer: the highlight goes and deeper popups
        // close. The test avoids a redraw when neither would change.
        if (level.highlighted != -1 || t.levels.size() > depth) {
            level.highlighted = -1;
            t.levels.resize(depth);
            t.changed = true;
        }
        return;
    }
    const MenuItem& item = level.menu->items[static_cast<size_t>(hit.item)];
    if (level.highlighted != hit.item) {
        level.highlighted = hit.item;
        // depth is both the number of levels to keep and the index of this popup's submenu. For a
        // hit in level 1 it is 2: the bar and this popup stay, and levels[2] onwards close.
        t.levels.resize(depth);
        t.changed = true;
    }
    // A submenu already open from this item is left alone; opening it again on each mouse move
    // would lose its highlight and any popups beyond it.
    bool submenuOpen = t.levels.size() > depth && t.levels[depth].menu == item.popup;
    // This does not look at the message, so pointing at the item is enough to open its submenu,
    // without a click.
    if (item.popup && IsLiveMenu(item.popup) && IsEnabled(item) && !submenuOpen) {
        t.levels.resize(depth);
        t.levels.push_back({item.popup, -1});
        t.changed = true;
    }
    // A release over an enabled command picks it; greyed items and popups
    // are not picked.
    if (message == WM_LBUTTONUP && !item.popup && IsEnabled(item)) Finish(t, &item);
}

}  // namespace zg::win
