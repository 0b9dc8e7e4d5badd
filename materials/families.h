// Families of procedural materials. Sizes in pixels are given for a
// 1024 x 1024 picture and scale with the picture.
#pragma once

#include <utility>
#include <vector>

#include "materials/field.h"

namespace materials {

enum class Shift { None, Half, Random };

// Bricks, cut stone blocks and square tiles in rows with mortar between.
struct MasonryP {
    int rows = 16, cols = 8;
    Shift shift = Shift::Half;
    float mortar = 5, bevel = 4, depth = 3;  // mortar width, edge rounding, relief height
    Ramp brick{};                              // colours picked per brick
    Rgb mortarColour{};
    float jitter = 0.12f, grain = 0.1f, speckle = 0.08f, chip = 2.5f, rough = 1.0f;
    float grime = 0.3f, moss = 0.0f, relief = 1.0f;
    Rgb mossColour = Hex(0x4A6B2A);
    uint32_t seed = 0;
};
Image Masonry(int n, const MasonryP& p);

// Wooden boards with growth rings, streaks and gaps.
struct PlankP {
    int rows = 8, cols = 2;
    float gap = 2.5f, ringPx = 18, warp = 60, streak = 0.25f, jitter = 0.15f;
    Ramp wood{};  // light (0) to latewood dark (1)
    float grey = 0.0f;  // weathering towards silver grey
    Rgb paint{};
    float paintAmt = 0.0f;  // painted share of the surface
    float relief = 1.0f;
    uint32_t seed = 0;
};
Image Planks(int n, const PlankP& p);

// Polished marble with turbulent veins; optionally a checkerboard of two.
struct MarbleP {
    Ramp base{};
    Rgb vein{};
    int kx = 1, ky = 2;  // direction and count of the main vein bands
    float warp = 5, sharp = 10, veinAmt = 0.85f, second = 0.5f;
    int tiles = 0;  // checkerboard of tiles x tiles when not 0
    Ramp base2{};
    Rgb vein2{};
    uint32_t seed = 0;
};
Image Marble(int n, const MarbleP& p);

// Granite: mineral grains, large crystals and dark mica flecks.
struct GraniteP {
    Ramp grains{};
    int cells = 150;
    Rgb big{};
    float bigAmt = 0.15f;
    int bigCells = 48;
    Rgb mica{};
    float micaAmt = 0.06f;
    uint32_t seed = 0;
};
Image Granite(int n, const GraniteP& p);

// Surfaces of cells: cobbles, pebbles, flagstones, cracked mud, leather,
// lava crust, hexagonal tiles, mosaics, scales.
struct CellP {
    int cells = 10;
    float jitter = 0.9f;
    bool hex = false;
    float gap = 3, soft = 1.5f, dome = 20, domeHeight = 8;
    Ramp stone{};
    Rgb gapColour{};
    float bright = 0.2f, surface = 0.12f, fine = 0.08f, warp = 0.0f, rough = 0.6f, relief = 1.0f;
    Ramp glow{};  // light given off by the gaps (lava), when it has stops
    float glowWidth = 0.0f;
    uint32_t seed = 0;
};
Image CellSurface(int n, const CellP& p);

// Metal: brushed, hammered, diamond plate, corrugated, riveted panels, rust
// and patina.
struct MetalP {
    Rgb base{};
    float mottle = 0.08f, brushed = 0.0f;
    int panelRows = 0, panelCols = 0;
    float seam = 2.0f;
    bool rivets = false, diamond = false;
    int diamondCells = 16, hammer = 0, corrugate = 0;
    float rust = 0.0f;  // share of the surface rusted
    Ramp rustRamp{};
    float patina = 0.0f;
    Rgb patinaColour{};
    float relief = 1.0f;
    uint32_t seed = 0;
};
Image Metal(int n, const MetalP& p);

// Woven cloth: plain weave, twill or basket, plain colours or a tartan sett.
enum class WeavePattern { Plain, Twill, Basket };
struct WeaveP {
    int threads = 128;
    WeavePattern pattern = WeavePattern::Plain;
    float width = 0.85f;  // thread width as a share of the thread pitch
    Rgb warpC{}, weftC{}, gapC{};
    std::vector<std::pair<Rgb, int>> sett{};  // tartan stripes (colour, threads), both ways
    float jitter = 0.08f, fibre = 0.15f, fleck = 0.0f, relief = 1.0f;
    Ramp fleckRamp{};
    uint32_t seed = 0;
};
Image Weave(int n, const WeaveP& p);

// Bands: sedimentary strata and ripples (straight), malachite and agate
// (concentric around cell centres).
struct BandP {
    bool radial = false;
    int bands = 12;  // per picture (straight) or band width in pixels (concentric)
    int cells = 5;
    float warp = 40, grain = 0.1f, relief = 1.0f, height = 2.0f;
    bool perBand = true;  // one palette colour per band, else a smooth wave
    Ramp palette{};
    uint32_t seed = 0;
};
Image Banded(int n, const BandP& p);

// Rough natural surfaces from fractal noise: concrete, plaster, rock, moss,
// ice, lapis, bark, asphalt, camouflage.
struct RoughP {
    Ramp colour{};  // indexed by the main noise
    int cellsX = 4, cellsY = 4, octaves = 8;
    float gain = 0.55f;
    NoiseKind kind = NoiseKind::Plain;
    float contrast = 0.18f;  // spread of the main noise over the ramp
    float warp = 0.0f;       // domain warp in pixels
    float pores = 0.0f;      // share of small dark pores
    int poreCells = 180;
    Rgb poreColour{};
    float speckle = 0.08f;
    float cracks = 0.0f;  // bright (or dark) ridged cracks
    Rgb crackColour{};
    float flecks = 0.0f;  // sparse bright flecks
    Rgb fleckColour{};
    float height = 2.0f, relief = 1.0f;
    bool posterize = false;  // hard colour steps (camouflage)
    uint32_t seed = 0;
};
Image Rough(int n, const RoughP& p);

}  // namespace materials
