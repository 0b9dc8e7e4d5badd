// The comparison view's parts that need no device: the error figures and
// heat map of a level, the reading of the carried DXT1 files, the sources
// made again by the generator, the cache's bound, the background thread, and
// which walls are in view and at its centre.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "demo/compare.h"
#include "demo/maze.h"
#include "demo/texture_set.h"
#include "demo/wall_sources.h"
#include "platform/dxt/dxt.h"
#include "platform/win32.h"

namespace {

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

TEST(CompareLevel, FiguresAndHeatMapOfHandMadeTexels) {
    // Four texels of a 2 x 2 level; the DXT1 side moves each by a known amount.
    const PictureLevel source{2, {Rgb(100, 100, 100), Rgb(10, 20, 30), Rgb(200, 0, 50), Rgb(0, 0, 0)}};
    const PictureLevel dxt1{2, {Rgb(100, 100, 100), Rgb(18, 20, 30), Rgb(200, 16, 47), Rgb(0, 0, 40)}};
    PictureLevel heat;
    const WallFigures f = CompareLevel(source, dxt1, &heat);
    ASSERT_TRUE(f.known);
    // Squared errors: 0; 64; 256 + 9; 1600, over 4 texels x 3 channels.
    const double mse = (64.0 + 256.0 + 9.0 + 1600.0) / 12.0;
    EXPECT_NEAR(f.psnr, 10.0 * std::log10(255.0 * 255.0 / mse), 1e-9);
    EXPECT_EQ(f.worstError, 40);
    EXPECT_EQ(f.worstX, 1);
    EXPECT_EQ(f.worstY, 1);
    ASSERT_EQ(heat.size, 2);
    // 0 black, 8 half red, 16 and 40 full red.
    EXPECT_EQ(heat.texels, (std::vector<uint32_t>{0x000000, 0x7F0000, 0xFF0000, 0xFF0000}));
}

TEST(CompareLevel, EqualLevelsHaveNoErrorAndMismatchedOnesNoFigures) {
    const PictureLevel a{2, {1, 2, 3, 4}};
    PictureLevel heat;
    WallFigures f = CompareLevel(a, a, &heat);
    EXPECT_TRUE(f.known);
    EXPECT_TRUE(std::isinf(f.psnr));
    EXPECT_EQ(f.worstError, 0);
    EXPECT_EQ(heat.texels, (std::vector<uint32_t>(4, 0)));
    EXPECT_FALSE(CompareLevel(a, PictureLevel{1, {1}}, nullptr).known);
}

// A DDS file of DXT1 levels from `size` down to 1, each block one solid
// colour (565 value `colours[level]`).
std::vector<uint8_t> SolidDxt1File(int size, const std::vector<uint16_t>& colours) {
    std::vector<uint8_t> file(128, 0);
    std::memcpy(file.data(), "DDS ", 4);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
    put(4, 124);
    put(12, static_cast<uint32_t>(size));
    put(16, static_cast<uint32_t>(size));
    put(28, static_cast<uint32_t>(colours.size()));
    std::memcpy(file.data() + 84, "DXT1", 4);
    int n = size;
    for (uint16_t colour : colours) {
        const size_t blocks = zg::dxt::LevelBytes(zg::dxt::Format::DXT1, n, n) / 8;
        for (size_t b = 0; b < blocks; ++b) {
            const uint8_t block[8] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 8), 0, 0, 0, 0};
            file.insert(file.end(), block, block + 8);
        }
        n /= 2;
    }
    return file;
}

TEST(DecodeDxt1File, ReadsEveryLevelAndRefusesWhatItCannotRead) {
    const std::vector<uint8_t> file = SolidDxt1File(8, {0xF800, 0x07E0, 0x001F, 0xFFFF});
    const std::vector<PictureLevel> levels = DecodeDxt1File(file.data(), file.size());
    ASSERT_EQ(levels.size(), 4u);
    const int sizes[4] = {8, 4, 2, 1};
    const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(levels[l].size, sizes[l]);
        EXPECT_EQ(levels[l].texels, std::vector<uint32_t>(size_t(sizes[l] * sizes[l]), colours[l])) << l;
    }

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> truncated(file.begin(), file.end() - 1);
    std::vector<uint8_t> dxt5 = file;
    dxt5[87] = '5';
    std::vector<uint8_t> notSquare = file;
    notSquare[12] = 4;
    std::vector<uint8_t> noMagic = file;
    noMagic[0] = 'X';
    for (const Case& c : {Case{"a level cut short", truncated}, Case{"DXT5", dxt5}, Case{"8 x 4", notSquare},
                          Case{"no magic", noMagic}, Case{"header only", std::vector<uint8_t>(file.begin(), file.begin() + 100)}})
        EXPECT_TRUE(DecodeDxt1File(c.bytes.data(), c.bytes.size()).empty()) << c.what;
}

TEST(WallSources, TheSourceMadeAtRunTimeIsWhatTheBuildCompressed) {
    const auto [dds, size] = CarriedWallFile(5);
    ASSERT_NE(dds, nullptr);
    const WallComparison made = MakeWallComparison(5, dds, size);
    ASSERT_TRUE(made.ok);
    ASSERT_EQ(made.source.size(), 11u);
    ASSERT_EQ(made.heat.size(), 11u);
    EXPECT_EQ(made.source[0].size, 1024);
    EXPECT_EQ(made.source[10].size, 1);

    // Compressing the source's top level again gives the carried blocks byte
    // for byte: it is the very picture the build made the texture from.
    std::vector<uint8_t> rgba(1024 * 1024 * 4);
    for (size_t i = 0; i < made.source[0].texels.size(); ++i) {
        const uint32_t t = made.source[0].texels[i];
        rgba[i * 4 + 0] = uint8_t(t >> 16);
        rgba[i * 4 + 1] = uint8_t(t >> 8);
        rgba[i * 4 + 2] = uint8_t(t);
        rgba[i * 4 + 3] = 255;
    }
    std::vector<uint8_t> blocks(zg::dxt::LevelBytes(zg::dxt::Format::DXT1, 1024, 1024));
    zg::dxt::EncodeImage(zg::dxt::Format::DXT1, rgba.data(), 1024, 1024, 1024 * 4, blocks.data());
    ASSERT_GE(size, 128 + blocks.size());
    EXPECT_EQ(std::memcmp(blocks.data(), dds + 128, blocks.size()), 0);

    // DXT1 of a detailed material: a loss, but a small one.
    EXPECT_TRUE(made.figures.known);
    EXPECT_GT(made.figures.psnr, 25.0);
    EXPECT_LT(made.figures.psnr, 60.0);
    EXPECT_GT(made.figures.worstError, 0);
}

TEST(WallSources, AFileThatIsNotDxt1GivesNoSource) {
    const uint8_t junk[200] = {'D', 'D', 'S', ' '};
    const WallComparison made = MakeWallComparison(5, junk, sizeof junk);
    EXPECT_FALSE(made.ok);
    EXPECT_TRUE(made.source.empty());
    EXPECT_FALSE(made.figures.known);
}

TEST(WallSourceWorker, MakesWhatIsWantedInTheBackgroundOnce) {
    const auto [dds, size] = CarriedWallFile(7);
    ASSERT_NE(dds, nullptr);
    WallSourceWorker worker;
    EXPECT_FALSE(worker.Busy());
    worker.Want({{7, dds, size}});
    EXPECT_TRUE(worker.Busy());
    std::vector<WallComparison> finished;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (finished.empty() && std::chrono::steady_clock::now() < deadline) {
        // Asking again while it is being made does not queue it twice.
        worker.Want({{7, dds, size}});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished = worker.TakeFinished();
    }
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].textureIndex, 7);
    EXPECT_TRUE(finished[0].ok);
    EXPECT_GT(finished[0].seconds, 0.0);
    worker.Want({});
    EXPECT_FALSE(worker.Busy());
}

WallSourceCache::Entry Entry(int textureIndex, uint64_t lastUse) {
    WallSourceCache::Entry e;
    e.textureIndex = textureIndex;
    e.lastUse = lastUse;
    return e;
}

TEST(WallSourceCache, KeepsAtMostItsSizeGivingUpTheLeastRecentlyUsed) {
    WallSourceCache cache(WALL_SOURCE_CACHE_SIZE);
    uint64_t now = 0;
    for (int index = 0; index < 16; ++index) {
        EXPECT_TRUE(cache.Add(Entry(index, ++now)).empty());
    }
    EXPECT_EQ(cache.Size(), 16u);
    // Texture 0 is used again, so 1 is now the oldest.
    ASSERT_NE(cache.Find(0, ++now), nullptr);
    std::vector<WallSourceCache::Entry> out = cache.Add(Entry(40, ++now));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].textureIndex, 1);
    for (int index = 41; index < 68; ++index) {
        cache.Find(0, ++now);
        EXPECT_EQ(cache.Add(Entry(index, ++now)).size(), 1u);
        EXPECT_EQ(cache.Size(), 16u);
    }
    EXPECT_TRUE(cache.Contains(0));
    EXPECT_FALSE(cache.Contains(1));
    EXPECT_TRUE(cache.Contains(67));
    EXPECT_EQ(cache.TakeAll().size(), 16u);
    EXPECT_EQ(cache.Size(), 0u);
}

// The maze's walls with all 68 textures handed out, as InitView leaves them.
class WallsInView : public ::testing::Test {
protected:
    void SetUp() override {
        WallPlane* const planes[3] = {ZWalls, YWalls, XWalls};
        const unsigned char (*const layouts[3])[25] = {ZWallLayout, YWallLayout, XWallLayout};
        for (int o = 0; o < 3; ++o)
            for (int p = 0; p < 6; ++p) SetWallPlaneLayout(layouts[o][p], &planes[o][p]);
        saved = NumWallTextures;
        NumWallTextures = WALL_TEXTURE_COUNT;
        AssignWallTextures();
    }
    void TearDown() override { NumWallTextures = saved; }

    // The first textured wall of a z plane inside the maze, and its centre.
    const WallRecord* FirstTexturedZWall(Vec3* centre) {
        for (int p = 1; p <= 4; ++p)
            for (int q = 0; q < 25; ++q)
                if (ZWalls[p].walls[q].textureIndex >= 0) {
                    MazeVertex v[18];
                    WallVertices(ORIENT_Z, p, q / 5, q % 5, 0, v);
                    *centre = Vec3{(v[0].x + v[3].x) / 2, (v[0].y + v[3].y) / 2, (v[0].z + v[3].z) / 2};
                    return &ZWalls[p].walls[q];
                }
        return nullptr;
    }
    int saved = 0;
    const float fov = 1.0471967f;
    const Vec3 up{0, 1, 0};
};

TEST_F(WallsInView, TheWallInFrontIsAtTheCentreAndNearestAndAWallBehindIsNeither) {
    Vec3 c;
    const WallRecord* wall = FirstTexturedZWall(&c);
    ASSERT_NE(wall, nullptr);
    for (float side : {-100.0f, 100.0f}) {
        SCOPED_TRACE(side);
        const Vec3 eye{c.x, c.y, c.z + side};
        EXPECT_EQ(WallAtViewCentre(eye, c), wall);
        const std::vector<ViewedWall> seen = TexturedWallsInView(eye, c, up, fov, fov * 0.75f);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].wall, wall);
        EXPECT_FLOAT_EQ(seen[0].distance, 100.0f);
        for (size_t n = 1; n < seen.size(); ++n) EXPECT_LE(seen[n - 1].distance, seen[n].distance);

        // Turned around, the wall is behind the eye.
        const Vec3 away{c.x, c.y, c.z + 2 * side};
        EXPECT_NE(WallAtViewCentre(eye, away), wall);
        for (const ViewedWall& v : TexturedWallsInView(eye, away, up, fov, fov * 0.75f)) EXPECT_NE(v.wall, wall);
    }
}

TEST_F(WallsInView, FromOutsideTheMazeLookingAwayNothingIsInView) {
    const Vec3 eye{0, 0, -2000}, away{0, 0, -3000};
    EXPECT_EQ(WallAtViewCentre(eye, away), nullptr);
    EXPECT_TRUE(TexturedWallsInView(eye, away, up, fov, fov).empty());
    // Looking at the maze from there, walls are in view.
    EXPECT_FALSE(TexturedWallsInView(eye, Vec3{0, 0, 0}, up, fov, fov).empty());
}

}  // namespace
