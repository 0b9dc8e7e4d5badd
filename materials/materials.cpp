// The wall materials, in the order of their texture numbers. The first 63
// are the ones the maze shows, so they alternate between families.
#include "materials/materials.h"

#include <functional>

#include "materials/families.h"

namespace materials {
namespace {

// Builds a ramp from 0xRRGGBB colours spaced evenly from 0 to 1, in the order given, so the first
// colour answers the lowest values and the last the highest. Reversing a list reverses the shading
// of the material that uses it. A single colour makes one stop at 0, which Ramp returns for every
// t, and an empty list leaves no stops, for which Ramp returns black.
Ramp R(std::initializer_list<uint32_t> colours) {
    Ramp r;
    // A list of k colours has k - 1 gaps, so the four brick colours of the first row get a step of
    // 1/3 and a list of two gets a step of 1. The test keeps shorter lists out of the division:
    // one colour would divide by zero, and for none the unsigned size() - 1 would wrap to a huge
    // number. Neither needs a real step, since at most the stop at 0 is stored.
    float step = colours.size() > 1 ? 1.0f / static_cast<float>(colours.size() - 1) : 1.0f;
    // Starting at 0 and adding a positive step keeps the stops in ascending order, which Ramp
    // relies on when it takes the first stop at or above t.
    float t = 0.0f;
    for (uint32_t c : colours) {
        // Hex keeps the low 24 bits and divides each channel by 255, so 0x8E3B26 becomes about
        // 0.557, 0.231, 0.149. The values stay in sRGB, and Ramp blends them there, not in linear
        // light. In the first row's brick ramp, 0.5 falls midway between 0xA5452B and 0x7A3221,
        // which gives a red of 143.5/255.
        r.stops.push_back({t, Hex(c)});
        // Repeated adding can leave the last stop a rounding error away from 1. That does no harm:
        // beyond the last stop Ramp returns its colour, and just before it the blend is already
        // almost entirely that colour. Code that compares a stop's position with exactly 1 should
        // not rely on equality.
        t += step;
    }
    return r;
}

// One row of the table: a label and a recipe, not a picture. It must stay an aggregate with the
// members in this order, because the rows are written as plain brace pairs of a string and a
// lambda. It must also stay copyable, since a vector built from a braced list copies its elements.
struct Material {
    // Points at a string literal, which lives as long as the program, so nobody owns or frees it.
    // A name assembled at run time would need storage of its own that outlives the table.
    const char* name;
    // Takes the size n and passes it on unchanged as the first argument of a family function such
    // as Masonry or Weave. The lambdas capture nothing and build their parameters, ramps included,
    // afresh on each call, so a row keeps no state from one call to the next. Field wraps with a
    // bit mask, so n should be a power of two wherever a family makes its fields that large.
    std::function<Image(int)> make;
};

// Gives both public functions the same table, so an index means the same row for the name as for
// the picture. Being local to the function, the table is built on the first call and not at
// program start; other static objects may therefore ask for a texture during their own
// initialisation. C++ runs that initialisation once even if several threads arrive together.
// Building it stores names and callables only and renders nothing.
const std::vector<Material>& Materials() {
    // The position of a row is its texture number, and no number is stored in it. Inserting,
    // removing or moving a row renumbers all rows after it, so new ones belong at the end. Numbers
    // run from 0 (red brick) to 67 (terracotta tiles); the first 63 end with honeycomb at 62. Each
    // seed is the row's number plus one, which makes 69 the next free seed. Distinct seeds matter
    // where layouts agree: red brick and grey weathered brick both use 16 rows and 8 columns, with
    // seeds 1 and 65.
    static const std::vector<Material> table = {
        {"red brick", [](int n) { return Masonry(n, {.rows = 16, .cols = 8, .brick = R({0x8E3B26, 0xA5452B, 0x7A3221, 0xB05A3C}), .mortarColour = Hex(0xB8B0A2), .seed = 1}); }},
        {"oak planks", [](int n) { return Planks(n, {.rows = 8, .cols = 2, .wood = R({0xC89A62, 0xA97A45, 0x7A5230}), .seed = 2}); }},
        {"white marble", [](int n) { return Marble(n, {.base = R({0xD8D6D2, 0xF2F1EE, 0xE4E2DE}), .vein = Hex(0x70747C), .kx = 1, .ky = 2, .warp = 3.5f, .sharp = 5, .veinAmt = 0.8f, .second = 0.7f, .seed = 3}); }},
        {"grey cobbles", [](int n) { return CellSurface(n, {.cells = 9, .gap = 5, .dome = 30, .domeHeight = 10, .stone = R({0x8A8882, 0x6F6D69, 0x9B968C, 0x7D7870}), .gapColour = Hex(0x3B352E), .warp = 10, .seed = 4}); }},
        {"brushed steel", [](int n) { return Metal(n, {.base = Hex(0xA8ACB0), .mottle = 0.05f, .brushed = 1.0f, .seed = 5}); }},
        {"denim", [](int n) { return Weave(n, {.threads = 128, .pattern = WeavePattern::Twill, .width = 0.95f, .warpC = Hex(0x2B4C7E), .weftC = Hex(0xC8C8C0), .gapC = Hex(0x101820), .seed = 6}); }},
        {"pink granite", [](int n) { return Granite(n, {.grains = R({0xC9A08E, 0xE0C2B4, 0x9D7062, 0xB8B0A8}), .big = Hex(0xD88C78), .mica = Hex(0x1E1A1A), .seed = 7}); }},
        {"sandstone blocks", [](int n) { return Masonry(n, {.rows = 6, .cols = 3, .shift = Shift::Random, .mortar = 4, .bevel = 10, .depth = 6, .brick = R({0xC9A875, 0xD8B886, 0xB8955F}), .mortarColour = Hex(0x9A8A70), .jitter = 0.08f, .grain = 0.12f, .speckle = 0.1f, .chip = 5, .rough = 3, .seed = 8}); }},
        {"green marble", [](int n) { return Marble(n, {.base = R({0x0F3B2C, 0x1E5E44, 0x2E7A58}), .vein = Hex(0xC9E0D0), .kx = 2, .ky = 1, .warp = 4, .sharp = 7, .veinAmt = 0.9f, .second = 0.8f, .seed = 9}); }},
        {"rusty plate", [](int n) { return Metal(n, {.base = Hex(0x7A7C80), .mottle = 0.1f, .brushed = 0.3f, .panelRows = 2, .panelCols = 2, .seam = 3, .rivets = true, .rust = 0.45f, .rustRamp = R({0x3A1C0E, 0x7A3614, 0xA4531E, 0xC4773A}), .seed = 10}); }},
        {"slate flagstones", [](int n) { return CellSurface(n, {.cells = 5, .jitter = 1.0f, .gap = 4, .dome = 6, .domeHeight = 3, .stone = R({0x4A5058, 0x5C6068, 0x3E4448, 0x666058}), .gapColour = Hex(0x2A2622), .bright = 0.1f, .surface = 0.15f, .warp = 25, .rough = 1.6f, .seed = 11}); }},
        {"walnut planks", [](int n) { return Planks(n, {.rows = 10, .cols = 3, .ringPx = 12, .wood = R({0x7A5234, 0x5C3A22, 0x3A2214}), .seed = 12}); }},
        {"red cloth", [](int n) { return Weave(n, {.threads = 128, .width = 0.9f, .warpC = Hex(0xA01818), .weftC = Hex(0x8A1010), .gapC = Hex(0x200404), .seed = 13}); }},
        {"lava", [](int n) { return CellSurface(n, {.cells = 8, .gap = 3, .soft = 3, .dome = 12, .domeHeight = 5, .stone = R({0x2A2624, 0x1C1A19, 0x3A3430}), .gapColour = Hex(0x6A1A04), .warp = 40, .rough = 2.0f, .glow = R({0x300000, 0xB02000, 0xFF7A10, 0xFFE080}), .glowWidth = 14, .seed = 14}); }},
        {"cream brick", [](int n) { return Masonry(n, {.rows = 20, .cols = 8, .brick = R({0xD8C9A0, 0xE6D8B0, 0xC8B488}), .mortarColour = Hex(0x8C867A), .seed = 15}); }},
        {"malachite", [](int n) { return Banded(n, {.radial = true, .bands = 7, .cells = 4, .warp = 18, .grain = 0.05f, .relief = 0.3f, .perBand = false, .palette = R({0x0B3D2A, 0x1F7A4E, 0x5CC48A}), .seed = 16}); }},
        {"concrete", [](int n) { return Rough(n, {.colour = R({0x8C8A86, 0xA3A19C, 0xB5B2AC}), .contrast = 0.15f, .pores = 0.12f, .poreColour = Hex(0x4A4845), .speckle = 0.1f, .height = 1.0f, .seed = 17}); }},
        {"diamond plate", [](int n) { return Metal(n, {.base = Hex(0x9EA2A6), .mottle = 0.08f, .brushed = 0.4f, .diamond = true, .diamondCells = 16, .seed = 18}); }},
        {"river pebbles", [](int n) { return CellSurface(n, {.cells = 16, .gap = 4, .dome = 18, .domeHeight = 9, .stone = R({0x8C7A66, 0xA89888, 0x6A5E54, 0xC2B6A2, 0x7E8680}), .gapColour = Hex(0x2E2820), .bright = 0.25f, .warp = 14, .seed = 19}); }},
        {"black and gold marble", [](int n) { return Marble(n, {.base = R({0x0C0C0E, 0x1A1A1E, 0x101012}), .vein = Hex(0xD8B060), .kx = 1, .ky = 1, .warp = 4, .sharp = 8, .veinAmt = 0.95f, .second = 0.9f, .seed = 20}); }},
        {"white tiles", [](int n) { return Masonry(n, {.rows = 8, .cols = 8, .shift = Shift::None, .mortar = 3, .bevel = 3, .depth = 2, .brick = R({0xE8E8E4, 0xF0F0EC}), .mortarColour = Hex(0x6C6A66), .jitter = 0.03f, .grain = 0.02f, .speckle = 0.015f, .chip = 0.5f, .rough = 0.1f, .grime = 0.2f, .seed = 21}); }},
        {"copper verdigris", [](int n) { return Metal(n, {.base = Hex(0xB0683C), .mottle = 0.15f, .patina = 0.5f, .patinaColour = Hex(0x4FA58C), .seed = 22}); }},
        {"pine planks", [](int n) { return Planks(n, {.rows = 6, .cols = 2, .ringPx = 26, .warp = 80, .wood = R({0xE0C090, 0xCDA470, 0xA0703C}), .seed = 23}); }},
        {"tartan", [](int n) { return Weave(n, {.threads = 128, .pattern = WeavePattern::Twill, .width = 0.92f, .gapC = Hex(0x101010), .sett = {{Hex(0x1C4A2A), 12}, {Hex(0x0E1A40), 8}, {Hex(0xB01818), 2}, {Hex(0x0E1A40), 8}, {Hex(0x1C4A2A), 12}, {Hex(0x101010), 4}, {Hex(0xE0C040), 2}, {Hex(0x101010), 4}}, .seed = 24}); }},
        {"grey castle stone", [](int n) { return Masonry(n, {.rows = 8, .cols = 4, .shift = Shift::Random, .mortar = 6, .bevel = 14, .depth = 9, .brick = R({0x77746E, 0x8A867E, 0x6A6760, 0x9A958A}), .mortarColour = Hex(0x4E4A44), .jitter = 0.12f, .grain = 0.15f, .speckle = 0.12f, .chip = 7, .rough = 4, .grime = 0.4f, .seed = 25}); }},
        {"mud cracks", [](int n) { return CellSurface(n, {.cells = 12, .jitter = 1.0f, .gap = 6, .soft = 2, .dome = 8, .domeHeight = 5, .stone = R({0xA88A64, 0x9A7C58, 0xB49670}), .gapColour = Hex(0x3A2A1C), .bright = 0.06f, .warp = 30, .rough = 1.2f, .seed = 26}); }},
        {"cliff rock", [](int n) { return Rough(n, {.colour = R({0x4A4440, 0x6E665C, 0x8E8474, 0xA89C88}), .cellsX = 3, .cellsY = 5, .kind = NoiseKind::Ridged, .contrast = 0.22f, .warp = 30, .speckle = 0.1f, .height = 7.0f, .relief = 1.2f, .seed = 27}); }},
        {"hammered brass", [](int n) { return Metal(n, {.base = Hex(0xB8903C), .mottle = 0.1f, .hammer = 24, .relief = 3.0f, .seed = 28}); }},
        {"blue glazed brick", [](int n) { return Masonry(n, {.rows = 24, .cols = 8, .mortar = 3, .bevel = 3, .depth = 2, .brick = R({0x1E4C8C, 0x2A5EA0, 0x183E74, 0x3670B0}), .mortarColour = Hex(0xC8C4BA), .jitter = 0.1f, .grain = 0.05f, .speckle = 0.03f, .chip = 1, .rough = 0.3f, .grime = 0.1f, .seed = 29}); }},
        {"brown leather", [](int n) { return CellSurface(n, {.cells = 64, .jitter = 1.0f, .gap = 1.0f, .soft = 1.5f, .dome = 5, .domeHeight = 1.5f, .stone = R({0x6A3E22, 0x7A4A2A, 0x5E361E}), .gapColour = Hex(0x3A2012), .bright = 0.04f, .surface = 0.2f, .warp = 8, .rough = 0.6f, .seed = 30}); }},
        {"rose marble", [](int n) { return Marble(n, {.base = R({0xC89890, 0xE0B8AE, 0xD4A8A0}), .vein = Hex(0x8A4A48), .kx = 2, .ky = 3, .warp = 3.5f, .sharp = 6, .veinAmt = 0.75f, .second = 0.6f, .seed = 31}); }},
        {"burlap", [](int n) { return Weave(n, {.threads = 64, .width = 0.7f, .warpC = Hex(0xB89A68), .weftC = Hex(0xA88A5A), .gapC = Hex(0x1E160C), .jitter = 0.15f, .fibre = 0.35f, .seed = 32}); }},
        {"terracotta hexagons", [](int n) { return CellSurface(n, {.cells = 8, .jitter = 0.0f, .hex = true, .gap = 4, .soft = 1, .dome = 6, .domeHeight = 3, .stone = R({0xB0563A, 0xC06844, 0xA04A30}), .gapColour = Hex(0xB8B0A0), .bright = 0.1f, .surface = 0.1f, .rough = 0.4f, .seed = 33}); }},
        {"weathered planks", [](int n) { return Planks(n, {.rows = 7, .cols = 1, .gap = 4, .ringPx = 20, .streak = 0.5f, .wood = R({0xA09078, 0x80705C, 0x504438}), .grey = 0.75f, .relief = 1.5f, .seed = 34}); }},
        {"strata", [](int n) { return Banded(n, {.bands = 22, .warp = 50, .grain = 0.12f, .relief = 1.3f, .height = 4.0f, .palette = R({0x8A6A4A, 0xB89870, 0x6E5844, 0xC8A882, 0x9A7A5A, 0xD0B898}), .seed = 35}); }},
        {"grey granite", [](int n) { return Granite(n, {.grains = R({0x3A3A3C, 0x8A8A88, 0xC8C8C4, 0x6A6A6A}), .big = Hex(0xDCDCD6), .bigAmt = 0.08f, .mica = Hex(0x101012), .micaAmt = 0.08f, .seed = 36}); }},
        {"stucco", [](int n) { return Rough(n, {.colour = R({0xD4C8B0, 0xE4DAC4, 0xEEE6D4}), .cellsX = 16, .cellsY = 16, .octaves = 5, .kind = NoiseKind::Ridged, .contrast = 0.12f, .warp = 12, .speckle = 0.03f, .height = 3.5f, .relief = 1.4f, .seed = 37}); }},
        {"mossy cobbles", [](int n) { return CellSurface(n, {.cells = 11, .gap = 6, .dome = 28, .domeHeight = 10, .stone = R({0x6A6E62, 0x7C7A70, 0x5A6250}), .gapColour = Hex(0x2E4A1C), .warp = 12, .seed = 38}); }},
        {"riveted panels", [](int n) { return Metal(n, {.base = Hex(0x6E7A70), .mottle = 0.1f, .panelRows = 4, .panelCols = 2, .seam = 2.5f, .rivets = true, .rust = 0.12f, .rustRamp = R({0x4A2A18, 0x7A4420}), .seed = 39}); }},
        {"tweed", [](int n) { return Weave(n, {.threads = 128, .pattern = WeavePattern::Twill, .width = 0.95f, .warpC = Hex(0x6A5A44), .weftC = Hex(0x4A3E30), .gapC = Hex(0x201A14), .jitter = 0.2f, .fibre = 0.2f, .fleck = 0.25f, .fleckRamp = R({0xB08050, 0x3A5A30, 0xC0B090, 0x803020}), .seed = 40}); }},
        {"dark brick", [](int n) { return Masonry(n, {.rows = 16, .cols = 6, .brick = R({0x4A2A20, 0x5E3426, 0x3A221A, 0x6A4030}), .mortarColour = Hex(0x5A5650), .jitter = 0.15f, .chip = 3, .seed = 41}); }},
        {"ice", [](int n) { return Rough(n, {.colour = R({0x3A78A8, 0x78B4D8, 0xB8E0F0, 0xE8F6FC}), .cellsX = 3, .cellsY = 3, .contrast = 0.2f, .warp = 40, .speckle = 0.02f, .cracks = 0.85f, .crackColour = Hex(0xF4FAFF), .flecks = 0.3f, .fleckColour = Hex(0xFFFFFF), .height = 1.0f, .relief = 0.6f, .seed = 42}); }},
        {"blue-grey marble", [](int n) { return Marble(n, {.base = R({0x5A6878, 0x7A8898, 0x4A5868}), .vein = Hex(0xE0E6EC), .kx = 3, .ky = 1, .warp = 4, .sharp = 7, .second = 0.7f, .seed = 43}); }},
        {"mahogany boards", [](int n) { return Planks(n, {.rows = 16, .cols = 4, .gap = 2, .ringPx = 9, .warp = 40, .wood = R({0x9A4A2A, 0x7A3420, 0x4A1C10}), .seed = 44}); }},
        {"mosaic", [](int n) { return CellSurface(n, {.cells = 40, .jitter = 0.7f, .gap = 2.5f, .soft = 1, .dome = 3, .domeHeight = 1.5f, .stone = R({0x1E5A8C, 0xD8C8A0, 0xB04A2A, 0x2A8A6A, 0xE0B040, 0x3A2A6A}), .gapColour = Hex(0xC0B8A8), .bright = 0.1f, .surface = 0.05f, .rough = 0.2f, .seed = 45}); }},
        {"corrugated iron", [](int n) { return Metal(n, {.base = Hex(0x8A9096), .mottle = 0.1f, .corrugate = 16, .rust = 0.35f, .rustRamp = R({0x3A1C0E, 0x8A4018, 0xB0602A}), .seed = 46}); }},
        {"black galaxy granite", [](int n) { return Granite(n, {.grains = R({0x0A0A0C, 0x141416, 0x1E1E22}), .cells = 180, .big = Hex(0x2A2A2E), .bigAmt = 0.1f, .mica = Hex(0xE8C080), .micaAmt = 0.1f, .seed = 47}); }},
        {"limestone blocks", [](int n) { return Masonry(n, {.rows = 4, .cols = 2, .shift = Shift::Half, .mortar = 3, .bevel = 6, .depth = 4, .brick = R({0xD8D0BC, 0xCEC4AE, 0xE2DAC8}), .mortarColour = Hex(0xA89E8A), .jitter = 0.05f, .grain = 0.1f, .speckle = 0.08f, .chip = 3, .rough = 2.5f, .grime = 0.25f, .seed = 48}); }},
        {"agate", [](int n) { return Banded(n, {.radial = true, .bands = 5, .cells = 3, .warp = 30, .grain = 0.05f, .relief = 0.2f, .palette = R({0x5A2A1A, 0xC87A4A, 0xE8D0B0, 0x8A4A3A, 0xF0E4D8}), .seed = 49}); }},
        {"moss", [](int n) { return Rough(n, {.colour = R({0x1E3A10, 0x3A6420, 0x5A8A2E, 0x86A848}), .cellsX = 8, .cellsY = 8, .octaves = 7, .kind = NoiseKind::Turbulent, .contrast = 0.25f, .warp = 10, .speckle = 0.25f, .height = 3.0f, .relief = 1.2f, .seed = 50}); }},
        {"black leather", [](int n) { return CellSurface(n, {.cells = 80, .jitter = 1.0f, .gap = 0.8f, .soft = 1.2f, .dome = 4, .domeHeight = 1.2f, .stone = R({0x34302E, 0x3E3A38}), .gapColour = Hex(0x141312), .bright = 0.05f, .surface = 0.25f, .warp = 6, .rough = 0.5f, .relief = 1.6f, .seed = 51}); }},
        {"painted planks", [](int n) { return Planks(n, {.rows = 6, .cols = 1, .gap = 3.5f, .ringPx = 22, .wood = R({0xA08060, 0x806040, 0x503820}), .grey = 0.4f, .paint = Hex(0x3A7AA8), .paintAmt = 0.6f, .seed = 52}); }},
        {"checker marble floor", [](int n) { return Marble(n, {.base = R({0xE0DED8, 0xF4F2EE}), .vein = Hex(0x8A8A90), .kx = 1, .ky = 1, .warp = 6, .sharp = 14, .veinAmt = 0.6f, .second = 0.4f, .tiles = 4, .base2 = R({0x141416, 0x222226}), .vein2 = Hex(0x9A9AA0), .seed = 53}); }},
        {"sandstone flags", [](int n) { return CellSurface(n, {.cells = 6, .jitter = 0.8f, .gap = 4, .dome = 8, .domeHeight = 3, .stone = R({0xC8A070, 0xB88E5E, 0xD4B084}), .gapColour = Hex(0x5A4A38), .bright = 0.12f, .surface = 0.1f, .warp = 15, .rough = 1.8f, .seed = 54}); }},
        {"lapis lazuli", [](int n) { return Rough(n, {.colour = R({0x0E1E6A, 0x1A3496, 0x2A48B8, 0x8098C8}), .cellsX = 4, .cellsY = 4, .contrast = 0.2f, .warp = 30, .speckle = 0.08f, .cracks = 0.6f, .crackColour = Hex(0xB8C0D0), .flecks = 0.35f, .fleckColour = Hex(0xE0C060), .height = 0.3f, .relief = 0.3f, .seed = 55}); }},
        {"mossy brick", [](int n) { return Masonry(n, {.rows = 14, .cols = 6, .brick = R({0x7A3A28, 0x8A4A34, 0x6A3424}), .mortarColour = Hex(0x8A8478), .chip = 4, .rough = 1.5f, .grime = 0.5f, .moss = 0.55f, .seed = 56}); }},
        {"bark", [](int n) { return Rough(n, {.colour = R({0x2A2018, 0x4A3C30, 0x6A5A4A, 0x8A7A68}), .cellsX = 12, .cellsY = 2, .octaves = 6, .kind = NoiseKind::Ridged, .contrast = 0.25f, .warp = 25, .speckle = 0.12f, .height = 8.0f, .relief = 1.3f, .seed = 57}); }},
        {"green shag carpet", [](int n) { return CellSurface(n, {.cells = 110, .jitter = 1.0f, .gap = 0.6f, .soft = 1.5f, .dome = 3, .domeHeight = 2, .stone = R({0x2A5A2A, 0x3A6E34, 0x1E4A22}), .gapColour = Hex(0x0E2410), .bright = 0.15f, .surface = 0.2f, .warp = 5, .rough = 0.5f, .seed = 58}); }},
        {"pool tiles", [](int n) { return Masonry(n, {.rows = 32, .cols = 32, .shift = Shift::None, .mortar = 2, .bevel = 2, .depth = 1.5f, .brick = R({0x1A7AB0, 0x2A9AD0, 0x1A6A98, 0x48B4E0}), .mortarColour = Hex(0xD8DCDC), .jitter = 0.08f, .grain = 0.02f, .speckle = 0.02f, .chip = 0.4f, .rough = 0.1f, .grime = 0.1f, .seed = 59}); }},
        {"sand ripples", [](int n) { return Banded(n, {.bands = 24, .warp = 30, .grain = 0.25f, .relief = 1.0f, .height = 3.0f, .perBand = false, .palette = R({0xB89868, 0xD8BC8A, 0xE8D0A0}), .seed = 60}); }},
        {"reptile scales", [](int n) { return CellSurface(n, {.cells = 28, .jitter = 0.35f, .hex = true, .gap = 1.5f, .soft = 1.5f, .dome = 10, .domeHeight = 4, .stone = R({0x3A5A2A, 0x5A7A34, 0x7A8A3A}), .gapColour = Hex(0x1A2410), .bright = 0.12f, .surface = 0.15f, .rough = 0.3f, .relief = 1.3f, .seed = 61}); }},
        {"camouflage", [](int n) { return Rough(n, {.colour = R({0x2A2A1C, 0x4A5230, 0x6A6A44, 0x8A7A58}), .cellsX = 4, .cellsY = 4, .octaves = 5, .contrast = 0.3f, .warp = 30, .speckle = 0.05f, .height = 0.0f, .relief = 0.5f, .posterize = true, .seed = 62}); }},
        {"honeycomb", [](int n) { return CellSurface(n, {.cells = 16, .jitter = 0.0f, .hex = true, .gap = 3.5f, .soft = 2, .dome = 14, .domeHeight = -4, .stone = R({0xB06A10, 0xC88420, 0xD89A30}), .gapColour = Hex(0xF0C860), .bright = 0.1f, .surface = 0.15f, .rough = 0.3f, .seed = 63}); }},
        {"asphalt", [](int n) { return Rough(n, {.colour = R({0x202022, 0x2E2E30, 0x3A3A3C}), .cellsX = 8, .cellsY = 8, .contrast = 0.15f, .pores = 0.25f, .poreCells = 220, .poreColour = Hex(0x0C0C0C), .speckle = 0.35f, .flecks = 0.4f, .fleckColour = Hex(0x8A8A86), .height = 1.0f, .seed = 64}); }},
        {"grey weathered brick", [](int n) { return Masonry(n, {.rows = 16, .cols = 8, .brick = R({0x6E6A66, 0x86807A, 0x5E5A56}), .mortarColour = Hex(0x9A968E), .chip = 5, .rough = 2.0f, .grime = 0.5f, .seed = 65}); }},
        {"cherry planks", [](int n) { return Planks(n, {.rows = 12, .cols = 2, .ringPx = 14, .wood = R({0xB8704A, 0x9A5434, 0x6A3420}), .seed = 66}); }},
        {"magma", [](int n) { return CellSurface(n, {.cells = 16, .gap = 2, .soft = 4, .dome = 8, .domeHeight = 4, .stone = R({0x1A1614, 0x2A2220}), .gapColour = Hex(0x8A2A04), .warp = 60, .rough = 1.5f, .glow = R({0x400800, 0xD04000, 0xFFA020, 0xFFF0A0}), .glowWidth = 10, .seed = 67}); }},
        {"terracotta tiles", [](int n) { return Masonry(n, {.rows = 4, .cols = 4, .shift = Shift::None, .mortar = 6, .bevel = 8, .depth = 3, .brick = R({0xB4603C, 0xA85434, 0xC06C44}), .mortarColour = Hex(0x9A9080), .jitter = 0.08f, .grain = 0.12f, .speckle = 0.06f, .chip = 2, .rough = 1.0f, .seed = 68}); }},
    };
    // The reference stays valid until the program's static objects are destroyed, and because the
    // vector is const its rows never move. Callers can use a row directly without copying its
    // std::function.
    return table;
}

}  // namespace

// Renders the picture anew on each call and returns it by value; nothing is cached here, so a
// caller that needs it repeatedly should keep the result. Index 0 with n = 256 runs the first
// row's lambda, which calls Masonry(256, ...). The checked at() throws std::out_of_range for 68
// and above, and for negative numbers too, because the cast turns -1 into the largest size_t. The
// size n is not checked here.
Image MakeWallTexture(int index, int n) { return Materials().at(static_cast<size_t>(index)).make(n); }

// Reads only the label, so listing names costs no rendering, though the first call still builds
// the table. Index 62 gives "honeycomb". The bounds are those of MakeWallTexture: a bad index
// throws and never yields a null pointer, so a loop over the names has to stop at the last row by
// itself. The returned text may be kept for the whole run and must not be freed.
const char* WallTextureName(int index) { return Materials().at(static_cast<size_t>(index)).name; }

}  // namespace materials
