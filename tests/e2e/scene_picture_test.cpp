// The maze scene as a viewer sees it: build/ziggurat run headless on the
// virtual clock, its screen captured as BMP and checked against what each
// layer must look like, worked out from the carried images, the blending
// rules and the arrows' placement rather than from earlier captures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_picture.h"
#include "platform/dxt/dxt.h"
#include "program_runner.h"

namespace {

// Exit codes are 8 bits wide: AUTOKILL's 555 arrives as 43.
const int kAutoKillExitStatus = 555 & 0xFF;

// Time advances 100 ms per frame (instead of the usual 16) so that the ride
// reaches the maze in few frames. The approach from z = -2000 slows from
// 0.45 to 0.1 units per millisecond cell by cell and takes about 7.1 s, so
// the viewer enters the first cell, (2, 2, 0), in the early 70s of frames
// (frame 70 is still outside, frame 74 inside); it crosses that cell's
// centre 100 units (20 frames at 0.05 units per millisecond) later.
const char* const kClockStep = "100";
const int kFirstJunctionFrame = 74;   // inside cell (2, 2, 0), before its centre
const int kBeforeJunctionFrame = 70;  // still in front of the maze

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Layers {
    bool sky = true, textured = true, cubes = true, glass = true, path = true;
};

Layers Only(char key) {
    Layers l{false, false, false, false, false};
    if (key == 'B') l.sky = true;
    if (key == 'T') l.textured = true;
    if (key == 'G') l.cubes = true;
    if (key == 'C') l.glass = true;
    if (key == 'R') l.path = true;
    return l;
}

Layers AllBut(char key) {
    Layers l;
    if (key == 'B') l.sky = false;
    if (key == 'T') l.textured = false;
    if (key == 'G') l.cubes = false;
    if (key == 'C') l.glass = false;
    if (key == 'R') l.path = false;
    return l;
}

// One run of the program that captures one frame.
struct Shot {
    std::string screen = "640x480x32";
    Layers layers;
    int frame = kFirstJunctionFrame;
    int pauseFrame = -1;  // Space pressed before this frame, when not -1
    std::vector<std::string> words;
    std::map<std::string, std::string> env;

    std::string Key() const {
        std::ostringstream key;
        key << screen << "_" << layers.sky << layers.textured << layers.cubes << layers.glass << layers.path << "_f"
            << frame;
        if (pauseFrame >= 0) key << "_paused" << pauseFrame;
        for (std::string w : words) {
            std::replace(w.begin(), w.end(), '=', '_');
            key << "_" << w;
        }
        for (const auto& [k, v] : env) key << "_" << k << v;
        return key.str();
    }

    // Each switched-off layer's key is pressed before the first frame, and F3
    // hides the information window so that only the scene is on the picture.
    std::string Script() const {
        std::string script;
        auto press = [&](int frame, const char* key) {
            script += std::to_string(frame) + " keydown " + key + "\n" + std::to_string(frame) + " keyup " + key + "\n";
        };
        press(0, "VK_F3");
        if (!layers.sky) press(0, "B");
        if (!layers.textured) press(0, "T");
        if (!layers.cubes) press(0, "G");
        if (!layers.glass) press(0, "C");
        if (!layers.path) press(0, "R");
        if (pauseFrame >= 0) press(pauseFrame, "VK_SPACE");
        return script;
    }
};

struct Captured {
    e2e::RunResult run;
    e2e::Picture picture;
    std::string bmpPath;
};

// Every capture is written to its own directory under one temporary folder,
// kept after the run to be looked at; runs asked for twice are made once.
std::string CaptureRoot() {
    static const std::string root = e2e::TempDir("scene_pictures");
    return root;
}

Captured RunAndCapture(const Shot& shot, bool reuse = true) {
    static std::map<std::string, Captured> done;
    const std::string key = shot.Key();
    if (reuse) {
        auto found = done.find(key);
        if (found != done.end()) return found->second;
    }
    std::string directory = CaptureRoot() + "/" + key + (reuse ? "" : "_again");
    std::filesystem::create_directories(directory);
    e2e::RunOptions options;
    options.args = {"AUTOKILL_TIME=" + std::to_string(shot.frame + 1), "CAPTURE=" + std::to_string(shot.frame),
                    "CAPTURE_DIR=" + directory};
    options.args.insert(options.args.end(), shot.words.begin(), shot.words.end());
    options.env["ZIGGURAT_SCREEN"] = shot.screen;
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = kClockStep;
    for (const auto& [k, v] : shot.env) options.env[k] = v;
    options.inputScript = shot.Script();
    Captured c;
    c.run = e2e::RunZiggurat(options);
    c.bmpPath = directory + "/Screen00.bmp";
    c.picture = e2e::ReadBmpFile(c.bmpPath);
    if (reuse) done[key] = c;
    return c;
}

// Runs and insists on a picture.
#define CAPTURE_OR_FAIL(var, shot)                                                        \
    Captured var = RunAndCapture(shot);                                                   \
    ASSERT_EQ(var.run.exitCode, kAutoKillExitStatus) << var.run.output;                  \
    ASSERT_FALSE(var.picture.Empty()) << "no readable capture at " << var.bmpPath << "\n" \
                                      << var.run.output

// ---- The sky -------------------------------------------------------------------------------

// The top level of a carried 1024 x 1024 DXT1 image, decoded by our own
// decoder, as the oracle for the colours the sky may show.
std::vector<uint8_t> DecodeTopLevel(const char* name) {
    e2e::ResourceBytes dds = e2e::FindProgramResource(name, "DDS");
    if (dds.data == nullptr || dds.size < 128 + 524288) return {};
    std::vector<uint8_t> rgba(1024u * 1024u * 4u);
    zg::dxt::DecodeImage(zg::dxt::Format::DXT1, dds.data + 128, 1024, 1024, rgba.data(), 1024 * 4);
    return rgba;
}

TEST(ScenePicture, TheSkyAloneFillsThePictureWithTheSkyTexturesColours) {
    Shot shot;
    shot.layers = Only('B');
    shot.frame = kBeforeJunctionFrame;  // no arrows over the sky
    CAPTURE_OR_FAIL(sky, shot);

    // The demo has the shell clear only the depth buffer, so a pixel that no
    // layer draws keeps what the target held: the picture with every layer
    // off. The sky leaves none of it.
    Shot nothing = shot;
    nothing.layers = Only(0);
    CAPTURE_OR_FAIL(empty, nothing);
    const size_t changed = e2e::Count(e2e::DifferenceMask(sky.picture, empty.picture));
    EXPECT_EQ(changed, static_cast<size_t>(sky.picture.width) * sky.picture.height)
        << "pixels the sky did not cover";

    std::vector<uint8_t> texture = DecodeTopLevel("BACKGROUND1024.DDS");
    ASSERT_FALSE(texture.empty());
    double textureMean[3] = {0, 0, 0};
    for (size_t i = 0; i < texture.size(); i += 4)
        for (int c = 0; c < 3; ++c) textureMean[c] += texture[i + c];
    for (double& m : textureMean) m /= 1024.0 * 1024.0;
    double pictureMean[3];
    e2e::MeanColour(sky.picture, pictureMean);
    // The sphere repeats the texture 8 times around and 8 times from pole to
    // pole, so a 60-degree view holds more than a whole period each way: the
    // picture's mean is the texture's mean, give or take the part of a period
    // cut off at the edges.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pictureMean[c], textureMean[c], 8.0) << "channel " << c;

    // And every pixel is a colour the texture has: near some texel colour of
    // the decoded image (the filtering only mixes neighbouring texels).
    std::vector<uint8_t> seen(32 * 32 * 32, 0);
    for (size_t i = 0; i < texture.size(); i += 4)
        seen[(texture[i] >> 3) * 1024 + (texture[i + 1] >> 3) * 32 + (texture[i + 2] >> 3)] = 1;
    auto nearTexture = [&](const e2e::Rgb& p) {
        for (int dr = -1; dr <= 1; ++dr)
            for (int dg = -1; dg <= 1; ++dg)
                for (int db = -1; db <= 1; ++db) {
                    int r = (p.r >> 3) + dr, g = (p.g >> 3) + dg, b = (p.b >> 3) + db;
                    if (r < 0 || g < 0 || b < 0 || r > 31 || g > 31 || b > 31) continue;
                    if (seen[r * 1024 + g * 32 + b]) return true;
                }
        return false;
    };
    size_t foreign = 0;
    for (int y = 0; y < sky.picture.height; ++y)
        for (int x = 0; x < sky.picture.width; ++x) foreign += !nearTexture(sky.picture.At(x, y));
    EXPECT_LT(foreign, static_cast<size_t>(sky.picture.width * sky.picture.height / 1000))
        << "pixels of colours the sky texture does not have";
}

// ---- Each layer where it is ---------------------------------------------------------------

// Pixels that a layer drawn alone changes against the picture with every
// layer off: where that layer is on the screen (or was in earlier frames,
// since the target is not cleared: a wider area, which only loosens the
// check).
std::vector<uint8_t> Coverage(char key, const Shot& base) {
    Shot alone = base, nothing = base;
    alone.layers = Only(key);
    nothing.layers = Only(0);
    Captured a = RunAndCapture(alone), n = RunAndCapture(nothing);
    if (a.picture.Empty() || n.picture.Empty()) return {};
    return e2e::DifferenceMask(a.picture, n.picture);
}

TEST(ScenePicture, EachLayerChangesThePictureOnlyWhereItIs) {
    Shot all;
    CAPTURE_OR_FAIL(full, all);
    for (char key : {'B', 'T', 'G', 'C', 'R'}) {
        SCOPED_TRACE(std::string("layer ") + key);
        Shot without = all;
        without.layers = AllBut(key);
        CAPTURE_OR_FAIL(less, without);
        std::vector<uint8_t> changed = e2e::DifferenceMask(full.picture, less.picture);
        std::vector<uint8_t> cover = Coverage(key, all);
        ASSERT_EQ(cover.size(), changed.size());
        const int w = full.picture.width, h = full.picture.height;
        // Edges may move by a pixel where a layer's neighbours are drawn
        // differently; a two-pixel margin takes that.
        std::vector<uint8_t> near = e2e::Dilate(cover, w, h, 2);
        size_t outside = 0;
        for (size_t i = 0; i < changed.size(); ++i) outside += changed[i] && !near[i];
        EXPECT_GT(e2e::Count(changed), static_cast<size_t>(w * h / 1000)) << "switching the layer off changes nothing";
        EXPECT_LE(outside, static_cast<size_t>(w * h / 10000))
            << e2e::Count(changed) << " changed pixels, " << outside << " of them away from the layer";
    }
}

// ---- Glass over a textured wall ---------------------------------------------------------

// In the first cell the way to the right is open: its glass covers the right
// of the picture, and through it the brick wall on the far side of the next
// cell is seen. Below the arrows (x 430 to 511, y 230 to 383 of the
// 512 x 384 target) that brick is behind this one pane and nothing else.
TEST(ScenePicture, GlassShowsTheTexturedWallBehindItHalfway) {
    Shot texturedOnly;
    texturedOnly.layers = Only('T');
    CAPTURE_OR_FAIL(bare, texturedOnly);
    Shot withGlass = texturedOnly;
    withGlass.layers.glass = true;
    CAPTURE_OR_FAIL(glazed, withGlass);
    ASSERT_EQ(bare.picture.width, 512);
    const int x0 = 430, x1 = 512, y0 = 230, y1 = 384;

    std::vector<double> greyBare, greyGlazed, glass[3], texture[3];
    size_t covered = 0, glassLike = 0, pixels = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            e2e::Rgb t = bare.picture.At(x, y), g = glazed.picture.At(x, y);
            ++pixels;
            covered += !(t == g);
            greyBare.push_back(t.r + t.g + t.b);
            greyGlazed.push_back(g.r + g.g + g.b);
            // With alpha 0.5 the picture is (texture + glass) / 2, so the
            // glass colour is 2 * picture - texture. Lit glass is the white
            // material under the ambient grey 0x78 (blue 0x85) plus the grey
            // light: red = green, blue 13 levels above (until it saturates).
            double pane[3];
            for (int c = 0; c < 3; ++c) {
                pane[c] = 2.0 * g[c] - t[c];
                glass[c].push_back(pane[c]);
                texture[c].push_back(t[c]);
            }
            glassLike += std::abs(pane[0] - pane[1]) <= 3 && std::abs(pane[2] - pane[0] - 13) <= 4 &&
                         pane[0] >= 118 && pane[0] <= 250;
        }
    EXPECT_GE(covered, pixels * 95 / 100) << "the glass does not cover the region";
    EXPECT_GT(e2e::Correlation(greyGlazed, greyBare), 0.9) << "the texture's detail does not show through";
    EXPECT_GE(glassLike, pixels * 95 / 100) << "the picture is not halfway between the texture and lit glass";
    auto deviation = [](const std::vector<double>& v) {
        double mean = 0, sum = 0;
        for (double x : v) mean += x;
        mean /= v.size();
        for (double x : v) sum += (x - mean) * (x - mean);
        return std::sqrt(sum / v.size());
    };
    // The texture's detail cancels out of the glass estimate (it would not
    // with any other blend factor): the pane varies far less than the brick.
    for (int c = 0; c < 3; ++c)
        EXPECT_LT(deviation(glass[c]), 0.5 * deviation(texture[c])) << "channel " << c;
}

// ---- Path bars add light ---------------------------------------------------------------

TEST(ScenePicture, PathBarsOnlyAddLight) {
    Shot all;
    CAPTURE_OR_FAIL(full, all);
    Shot without = all;
    without.layers = AllBut('R');
    CAPTURE_OR_FAIL(less, without);
    size_t darker = 0, brighter = 0;
    for (size_t i = 0; i < full.picture.rgb.size(); i += 3) {
        bool more = false;
        for (int c = 0; c < 3; ++c) {
            darker += full.picture.rgb[i + c] < less.picture.rgb[i + c];
            more = more || full.picture.rgb[i + c] > less.picture.rgb[i + c];
        }
        brighter += more;
    }
    EXPECT_EQ(darker, 0u) << "channels darker with the path bars on";
    EXPECT_GT(brighter, 1000u) << "the path bars brighten too few pixels";
}

// ---- The same script, the same picture ----------------------------------------------------

TEST(ScenePicture, TwoRunsOfOneScriptGiveTheSameBytes) {
    Shot all;
    CAPTURE_OR_FAIL(first, all);
    Captured second = RunAndCapture(all, false);
    ASSERT_EQ(second.run.exitCode, kAutoKillExitStatus) << second.run.output;
    std::vector<uint8_t> a = e2e::ReadWholeFile(first.bmpPath), b = e2e::ReadWholeFile(second.bmpPath);
    ASSERT_GT(a.size(), 54u);
    EXPECT_TRUE(a == b) << "the two captures differ";
}

// ---- The rasterizer's general path --------------------------------------------------------

// ZIGGURAT_RASTER_FASTPATH=0 sends every triangle through the rasterizer's
// general row loop. The fast paths must only be faster: the route's frames,
// outside the maze and inside it, at both depths, are the same bytes.
TEST(ScenePicture, TheGeneralPathDrawsTheRouteFramesAsTheFastPathsDo) {
    struct Case {
        const char* screen;
        int frame;
    };
    const Case cases[] = {{"640x480x32", kBeforeJunctionFrame}, {"640x480x32", kFirstJunctionFrame},
                          {"640x480x16", kFirstJunctionFrame}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " frame " + std::to_string(c.frame));
        Shot fast;
        fast.screen = c.screen;
        fast.frame = c.frame;
        fast.env["ZIGGURAT_RENDERER"] = "software";
        Shot general = fast;
        general.env["ZIGGURAT_RASTER_FASTPATH"] = "0";
        CAPTURE_OR_FAIL(withFastPaths, fast);
        CAPTURE_OR_FAIL(generalOnly, general);
        std::vector<uint8_t> a = e2e::ReadWholeFile(withFastPaths.bmpPath);
        std::vector<uint8_t> b = e2e::ReadWholeFile(generalOnly.bmpPath);
        ASSERT_GT(a.size(), 54u);
        EXPECT_TRUE(a == b) << e2e::Count(e2e::DifferenceMask(withFastPaths.picture, generalOnly.picture))
                            << " pixels differ";
    }
}

// ---- Direction arrows -------------------------------------------------------------------

// Where the arrow of each code stands for a target W pixels wide, and the
// texture coordinates of its four corners (bottom-left, top-left,
// bottom-right, top-right), as the arrows are laid out.
struct ArrowLayout {
    int code;
    double left, top;  // offsets from b = W - 152
    double uv[4][2];
};

const double kA = 1.0 / 256.0, kE = 1.0 + 1.0 / 256.0;
const ArrowLayout kArrows[] = {
    {8, -64, -8, {{kA, kE}, {kA, kA}, {kE, kE}, {kE, kA}}},
    {2, -64, 184, {{kA, kA}, {kA, kE}, {kE, kA}, {kE, kE}}},
    {4, -160, 88, {{kA, kA}, {kE, kA}, {kA, kE}, {kE, kE}}},
    {6, 32, 88, {{kE, kE}, {kA, kE}, {kE, kA}, {kA, kA}}},
};

const ArrowLayout& Arrow(int code) {
    for (const ArrowLayout& a : kArrows)
        if (a.code == code) return a;
    return kArrows[0];
}

// The texel that point-sampling shows at pixel (dx, dy) of a 128 x 128
// screen quad: pixel centres lie on integer coordinates, the coordinates
// run linearly from the top-left corner along the top and left edges, and
// texel index = floor(u * 128) wrapped into the image.
void ArrowTexel(const ArrowLayout& a, int dx, int dy, int* tx, int* ty) {
    const double* bottomLeft = a.uv[0];
    const double* topLeft = a.uv[1];
    const double* topRight = a.uv[3];
    double u = topLeft[0] + (topRight[0] - topLeft[0]) * dx / 128.0 + (bottomLeft[0] - topLeft[0]) * dy / 128.0;
    double v = topLeft[1] + (topRight[1] - topLeft[1]) * dx / 128.0 + (bottomLeft[1] - topLeft[1]) * dy / 128.0;
    *tx = (static_cast<int>(std::floor(u * 128.0)) % 128 + 128) % 128;
    *ty = (static_cast<int>(std::floor(v * 128.0)) % 128 + 128) % 128;
}

// The picture expected with the arrows of `codes` drawn, in that order, over
// `background`: each black texel of UPARROW.BMP leaves the background, every
// other texel replaces it. `fromArrow` marks the pixels an arrow texel set.
e2e::Picture WithArrows(const e2e::Picture& background, const e2e::Picture& arrow, const std::vector<int>& codes,
                        std::vector<uint8_t>* fromArrow) {
    e2e::Picture out = background;
    fromArrow->assign(static_cast<size_t>(out.width) * out.height, 0);
    const double b = out.width - 152.0;
    for (int code : codes) {
        const ArrowLayout& a = Arrow(code);
        const int left = static_cast<int>(b + a.left), top = static_cast<int>(a.top);
        for (int dy = 0; dy < 128; ++dy)
            for (int dx = 0; dx < 128; ++dx) {
                if (!out.Inside(left + dx, top + dy)) continue;
                int tx, ty;
                ArrowTexel(a, dx, dy, &tx, &ty);
                e2e::Rgb texel = arrow.At(tx, ty);
                if (texel == e2e::Rgb{0, 0, 0}) continue;
                size_t i = static_cast<size_t>(top + dy) * out.width + left + dx;
                out.rgb[3 * i] = static_cast<uint8_t>(texel.r);
                out.rgb[3 * i + 1] = static_cast<uint8_t>(texel.g);
                out.rgb[3 * i + 2] = static_cast<uint8_t>(texel.b);
                (*fromArrow)[i] = 1;
            }
    }
    return out;
}

// Compares a capture with the expected picture: arrow texels within the
// loss of a 5-5-5 texture (a step of 8 levels), the background within
// `backgroundTolerance`. Returns the number of wrong pixels and describes
// the first few.
size_t WrongPixels(const e2e::Picture& got, const e2e::Picture& want, const std::vector<uint8_t>& fromArrow,
                   int backgroundTolerance, std::string* report) {
    size_t wrong = 0;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x) {
            const size_t i = static_cast<size_t>(y) * got.width + x;
            const int tolerance = fromArrow[i] ? 8 : backgroundTolerance;
            e2e::Rgb g = got.At(x, y), w = want.At(x, y);
            bool ok = true;
            for (int c = 0; c < 3; ++c) ok = ok && std::abs(g[c] - w[c]) <= tolerance;
            if (ok) continue;
            if (++wrong <= 5) {
                char line[160];
                std::snprintf(line, sizeof line, "(%d, %d): got %d %d %d, want %d %d %d (%s)\n", x, y, g.r, g.g, g.b,
                              w.r, w.g, w.b, fromArrow[i] ? "arrow" : "background");
                *report += line;
            }
        }
    return wrong;
}

e2e::Picture ArrowImage() {
    e2e::ResourceBytes bmp = e2e::FindProgramResource("UPARROW.BMP", RT_BITMAP);
    return bmp.data ? e2e::DecodeBmp24(bmp.data, bmp.size) : e2e::Picture{};
}

// On entering the maze the viewer is in cell (2, 2, 0) with its wall ahead
// solid: the ways out are back, right, left, up and down, so the arrows for
// right, left, up and down are drawn, in that order.
const std::vector<int> kEntranceArrows = {6, 4, 8, 2};

// A screen and the words that give the window a client area (the target)
// of the size wanted: the shell fits its window to the screen.
struct Target {
    const char* screen;
    std::vector<std::string> words;
    int width, height;
};

class ScenePictureArrows : public ::testing::TestWithParam<Target> {};

TEST_P(ScenePictureArrows, StandAtTheirPlacesOverAnEmptyScene) {
    e2e::Picture arrow = ArrowImage();
    ASSERT_EQ(arrow.width, 128);
    ASSERT_EQ(arrow.height, 128);
    Shot shot;
    shot.screen = GetParam().screen;
    shot.words = GetParam().words;
    shot.layers = Only(0);
    CAPTURE_OR_FAIL(junction, shot);
    ASSERT_EQ(junction.picture.width, GetParam().width);
    ASSERT_EQ(junction.picture.height, GetParam().height);
    // The same run a few frames earlier, in front of the maze where there
    // are no ways to choose: the empty scene without arrows. (The demo has
    // the shell clear only the depth buffer; what no layer draws keeps what
    // the target held before.)
    Shot earlier = shot;
    earlier.frame = kBeforeJunctionFrame;
    CAPTURE_OR_FAIL(empty, earlier);
    std::vector<uint8_t> fromArrow;
    e2e::Picture want = WithArrows(empty.picture, arrow, kEntranceArrows, &fromArrow);
    EXPECT_GT(e2e::Count(fromArrow), 4000u);
    std::string report;
    EXPECT_EQ(WrongPixels(junction.picture, want, fromArrow, 0, &report), 0u) << report;
}

INSTANTIATE_TEST_SUITE_P(ScenePicture, ScenePictureArrows,
                         ::testing::Values(Target{"1024x768x32", {}, 640, 480},
                                           Target{"1280x1024x32", {"WIDTH=1024", "HEIGHT=768"}, 1024, 768}),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(ScenePicture, ArrowsLetTheSkyShowThroughTheirTransparentTexels) {
    e2e::Picture arrow = ArrowImage();
    ASSERT_EQ(arrow.width, 128);
    Shot shot;
    shot.layers = Only('B');
    CAPTURE_OR_FAIL(junction, shot);
    // The same frame with the ride paused in front of the maze, where no
    // arrows are shown: the sky is drawn around the eye, so it depends only
    // on the direction of view, which the approach does not change.
    Shot before = shot;
    before.pauseFrame = kBeforeJunctionFrame;
    CAPTURE_OR_FAIL(outside, before);
    std::vector<uint8_t> fromArrow;
    e2e::Picture want = WithArrows(outside.picture, arrow, kEntranceArrows, &fromArrow);
    std::string report;
    EXPECT_EQ(WrongPixels(junction.picture, want, fromArrow, 0, &report), 0u) << report;
}

// ---- RGB wall textures --------------------------------------------------------------------

TEST(ScenePicture, RgbTexturesShowTheSameSceneCloselyButNotIdentically) {
    Shot dxt;
    CAPTURE_OR_FAIL(compressed, dxt);
    Shot rgb = dxt;
    rgb.words = {"RGBTEXTURES"};
    CAPTURE_OR_FAIL(converted, rgb);
    EXPECT_TRUE(Contains(converted.run.output, "Using RGB textures\n")) << converted.run.output;
    EXPECT_TRUE(Contains(converted.run.output, "Converting texture to 512x512 RGB format...\n"));
    const double meanDifference = e2e::MeanAbsoluteDifference(compressed.picture, converted.picture);
    EXPECT_LT(meanDifference, 6.0);
    EXPECT_GT(meanDifference, 0.0) << "the RGB textures give exactly the DXT1 picture";
    EXPECT_GT(e2e::Correlation(e2e::Grey(compressed.picture), e2e::Grey(converted.picture)), 0.95);
}

// ---- Too little video memory ---------------------------------------------------------------

int TexturesLoaded(const std::string& log) {
    const std::string tail = " textures loaded\n";
    size_t end = log.find(tail);
    if (end == std::string::npos) return -1;
    size_t start = log.rfind('\n', end);
    start = start == std::string::npos ? 0 : start + 1;
    return std::atoi(log.substr(start, end - start).c_str());
}

bool SanitizerSpoke(const std::string& log) {
    return Contains(log, "LeakSanitizer") || Contains(log, "AddressSanitizer") || Contains(log, "runtime error:");
}

// A DXT1 wall texture with its mipmap chain takes about 699 KB of video
// memory; the frame buffers, the sky and the bitmaps take about 2 MB first,
// so 12 MiB holds 15 wall textures of the 68.
const unsigned long kSomeWallTexturesBudget = 12ul << 20;
TEST(ScenePicture, WithRoomForSomeWallTexturesTheWallsReuseThem) {
    Shot shot;
    shot.env["ZIGGURAT_VIDMEM"] = std::to_string(kSomeWallTexturesBudget);
    CAPTURE_OR_FAIL(run, shot);
    const std::string& log = run.run.output;
    EXPECT_FALSE(SanitizerSpoke(log)) << log;
    const size_t failed = log.find("KovTextureLoadDDS() failed\n");
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_LT(failed, log.find(" textures loaded\n"));
    const int loaded = TexturesLoaded(log);
    EXPECT_GT(loaded, 0) << log;
    EXPECT_LT(loaded, 68) << log;
    EXPECT_TRUE(Contains(log, "Gantry AUTOKILL : " + std::to_string(shot.frame + 2) +
                                  " frames elapsed, quitting application\n"))
        << log;
    EXPECT_FALSE(Contains(log, "InitView() failed")) << log;

    // The walls past the last loaded texture show the first ones again: the
    // picture differs from the one with every texture, and only on the
    // textured walls.
    Shot everything;
    CAPTURE_OR_FAIL(full, everything);
    std::vector<uint8_t> changed = e2e::DifferenceMask(run.picture, full.picture);
    std::vector<uint8_t> near = e2e::Dilate(Coverage('T', everything), full.picture.width, full.picture.height, 2);
    ASSERT_EQ(near.size(), changed.size());
    size_t outside = 0;
    for (size_t i = 0; i < changed.size(); ++i) outside += changed[i] && !near[i];
    EXPECT_GT(e2e::Count(changed), 1000u) << "no wall shows another texture";
    EXPECT_EQ(outside, 0u) << "pixels changed away from the textured walls";
}

// At 512 x 384 the frame buffers and the text textures take about 1.18 MB
// before the sky's 699,064 bytes. With 1,600,000 bytes the sky does not fit;
// with 2,500,000 the sky and the three bitmaps fit but no wall texture does.
// Either way the view cannot start and the program ends at once.
struct NoViewCase {
    unsigned long budget;
    bool bitmapsLoaded;
};

TEST(ScenePicture, WithoutRoomForTheSkyOrAnyWallTextureTheViewCannotStart) {
    for (const NoViewCase& c : {NoViewCase{1600000ul, false}, NoViewCase{2500000ul, true}}) {
        SCOPED_TRACE("ZIGGURAT_VIDMEM=" + std::to_string(c.budget));
        e2e::RunOptions options;
        options.args = {"AUTOKILL_TIME=5"};
        options.env["ZIGGURAT_SCREEN"] = "640x480x32";
        options.env["ZIGGURAT_VIDMEM"] = std::to_string(c.budget);
        options.env["ZIGGURAT_MSGBOX"] = "ok";
        e2e::RunResult run = e2e::RunZiggurat(options);
        const std::string& log = run.output;
        EXPECT_EQ(run.exitCode, 0) << log;
        EXPECT_FALSE(SanitizerSpoke(log)) << log;
        EXPECT_EQ(Contains(log, "Loading PATH.BMP"), c.bitmapsLoaded) << log;
        const size_t loadFailed = log.find("KovTextureLoadDDS() failed\n");
        const size_t texturesFailed = log.find("Failed to load textures\n");
        const size_t viewFailed = log.find("Gantry *ERROR* : InitView() failed.\n");
        ASSERT_NE(loadFailed, std::string::npos) << log;
        ASSERT_NE(texturesFailed, std::string::npos) << log;
        ASSERT_NE(viewFailed, std::string::npos) << log;
        EXPECT_LT(loadFailed, texturesFailed);
        EXPECT_LT(texturesFailed, viewFailed);
        EXPECT_TRUE(Contains(log, "Gantry *ERROR* : GtyInitialiseDirect3D() failed in Winmain().\n")) << log;
        EXPECT_TRUE(Contains(log, "Gantry : End of program\n")) << log;
        EXPECT_FALSE(Contains(log, "textures loaded")) << log;
        EXPECT_FALSE(Contains(log, "AUTOKILL")) << log;
    }
}

}  // namespace
