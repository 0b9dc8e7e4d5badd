// The user's own wall textures without a device: scaling in linear light
// against worked-out values, the DXT1 file made of a picture, DDS files taken
// as they are, the folder listing, and the cache (reuse, a corrupt entry
// written anew, no temporary file left behind).
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo/own_textures.h"
#include "demo/picture_texture.h"
#include "demo/texture_cache.h"
#include "platform/dxt/dxt.h"

namespace {

using zg::picture::Picture;

// Deletes what an earlier run left before making the folder, as old cache entries would turn a
// first making into a cache hit. The quotes keep a build path with spaces in one piece.
std::string Folder(const std::string& name) {
    const std::string folder = std::string(ZIGGURAT_BINARY_DIR) + "/tests/own_textures/" + name;
    std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());
    return folder;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before the caller reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names that begin with a dot are listed too, except the two entries for the folder itself and its
// parent, so a hidden leftover would be counted. A missing folder gives an empty list.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir))
            if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
                names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

// Both directions work on values from 0 to 1 and have a short straight piece near black. They give
// expected values that do not depend on the tested scaling code.
double SrgbToLinear(double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); }
double LinearToSrgb(double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055; }

Picture Flat(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    Picture p;
    p.width = w, p.height = h;
    for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, a});
    p.hasAlpha = a != 255;
    return p;
}

// A 24-bit BMP file of one colour, written byte by byte here.
std::vector<uint8_t> FlatBmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    // BMP rows are padded to a multiple of 4 bytes: 30 texels take 90 bytes and are stored in 92.
    const int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> f(54 + static_cast<size_t>(stride) * h, 0);
    // Writes the low n bytes of v with the lowest first, the byte order of BMP headers.
    auto put = [&](size_t at, uint32_t v, int n) { for (int i = 0; i < n; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i)); };
    f[0] = 'B', f[1] = 'M';
    // The pixels begin at 54, after 14 bytes of file header and 40 bytes of picture header.
    put(2, static_cast<uint32_t>(f.size()), 4), put(10, 54, 4), put(14, 40, 4), put(18, static_cast<uint32_t>(w), 4);
    put(22, static_cast<uint32_t>(h), 4), put(26, 1, 2), put(28, 24, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* t = &f[54 + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x)];
            // BMP stores blue first. Rows run from the bottom up, which makes no difference with a
            // single colour.
            t[0] = b, t[1] = g, t[2] = r;
        }
    return f;
}

TEST(OwnTextureScaling, FlatPicturesStayFlatAtEverySize) {
    // The sizes cover enlarging, the same size and shrinking, as well as pictures that are not
    // square. Weights that do not add up to 1 would shift the colour in at least one of them.
    for (auto [w, h] : {std::pair{1, 1}, {3, 5}, {64, 64}, {1024, 1024}, {1500, 700}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const materials::Image image = ScaleToSquare(Flat(w, h, 200, 100, 30), 64);
        ASSERT_EQ(image.width, 64);
        for (const materials::Rgb& c : image.px) {
            ASSERT_NEAR(c.r * 255, 200, 0.5);
            ASSERT_NEAR(c.g * 255, 100, 0.5);
            ASSERT_NEAR(c.b * 255, 30, 0.5);
        }
    }
}

TEST(OwnTextureScaling, ShrinkingAveragesLightNotSrgbValues) {
    // Black and white stripes one texel wide, 256 across, shrunk to 16: every
    // texel is the mean of the light, sRGB(0.5) = 0.7354, not 0.5.
    Picture stripes = Flat(256, 256, 0, 0, 0);
    // Every odd column is made white, so any 16 neighbouring columns hold as many white texels as
    // black ones.
    for (int y = 0; y < 256; ++y)
        for (int x = 1; x < 256; x += 2)
            for (int c = 0; c < 3; ++c) stripes.rgba[(static_cast<size_t>(y) * 256 + x) * 4 + c] = 255;
    const materials::Image image = ScaleToSquare(stripes, 16);
    const double expected = LinearToSrgb(0.5);
    // The two columns at either edge are left out; the mean is only expected of the inner ones.
    for (int y = 0; y < 16; ++y)
        for (int x = 2; x < 14; ++x) EXPECT_NEAR(image.at(x, y).g, expected, 0.01) << x << "," << y;
}

TEST(OwnTextureScaling, AlphaLetsBlackThroughInLinearLight) {
    const double a = 128 / 255.0;
    // The size stays 8, so alpha is the only thing that changes the colour. Full red at 128 / 255
    // of the light becomes about 0.737; scaling the sRGB value itself would give 0.502.
    const materials::Image image = ScaleToSquare(Flat(8, 8, 255, 100, 0, 128), 8);
    EXPECT_NEAR(image.at(3, 3).r, LinearToSrgb(1.0 * a), 0.002);
    EXPECT_NEAR(image.at(3, 3).g, LinearToSrgb(SrgbToLinear(100 / 255.0) * a), 0.002);
    EXPECT_NEAR(image.at(3, 3).b, 0.0, 0.002);
}

TEST(OwnTextureFile, APictureBecomesA1024Dxt1TextureOfItsColour) {
    const std::vector<uint8_t> bmp = FlatBmp(20, 12, 40, 160, 220);
    std::vector<uint8_t> dds;
    std::string why;
    ASSERT_TRUE(MakeWallTextureFile(bmp.data(), bmp.size(), "flat.bmp", &dds, &why)) << why;
    ASSERT_TRUE(IsWallTextureFile(dds.data(), dds.size()));
    // Every level decodes to the colour, within what 5-6-5 end points allow.
    size_t at = 128;
    // The levels follow each other without gaps after 128 bytes, which are 4 bytes of magic and
    // the 124-byte DDS header.
    for (int n = 1024; n >= 1; n /= 2) {
        std::vector<uint8_t> rgba(static_cast<size_t>(n) * n * 4);
        zg::dxt::DecodeImage(zg::dxt::Format::DXT1, dds.data() + at, n, n, rgba.data(), static_cast<size_t>(n) * 4);
        // DXT1 takes 8 bytes for each block of 4 by 4 texels, so the first level has 524288 bytes.
        // The levels of 2 and 1 texels still take a whole block each.
        at += zg::dxt::LevelBytes(zg::dxt::Format::DXT1, n, n);
        // Checks every 97th texel to save time. The first one is always among them, so even the
        // level with a single texel is checked.
        for (size_t i = 0; i < rgba.size(); i += 4 * 97) {
            // Red and blue have 5 bits, with steps of about 8, and green has 6, with steps of
            // about 4. Half a step is the allowed error.
            ASSERT_NEAR(rgba[i], 40, 4) << n;
            ASSERT_NEAR(rgba[i + 1], 160, 2) << n;
            ASSERT_NEAR(rgba[i + 2], 220, 4) << n;
        }
    }
    // The file must end with the last level, with nothing missing and nothing after it.
    EXPECT_EQ(at, dds.size());
}

TEST(OwnTextureFile, AReadyDxt1TextureIsTakenAsItIsAndOthersAreRefusedWithAReason) {
    const std::vector<uint8_t> bmp = FlatBmp(4, 4, 1, 2, 3);
    std::vector<uint8_t> ready, again;
    std::string why;
    ASSERT_TRUE(MakeWallTextureFile(bmp.data(), bmp.size(), "x.bmp", &ready, &why));
    // Byte 200 lies 72 bytes into the first level, so the header stays valid and only block 9
    // changes.
    ready[200] ^= 0x5A;  // a texel no encoder would make: it must come through unchanged
    ASSERT_TRUE(MakeWallTextureFile(ready.data(), ready.size(), "ready.dds", &again, &why)) << why;
    EXPECT_EQ(again, ready);
    // The same texture cut short is no longer ready, and as a picture it
    // still has its top level: it is re-encoded, not refused.
    std::vector<uint8_t> cut(ready.begin(), ready.begin() + 600000);
    // The first level ends at 128 + 524288 = 524416, so 600000 bytes hold it completely, but the
    // next level is cut off.
    EXPECT_FALSE(IsWallTextureFile(cut.data(), cut.size()));
    ASSERT_TRUE(MakeWallTextureFile(cut.data(), cut.size(), "cut.dds", &again, &why)) << why;
    // Only 72 bytes of texels are left here, so not even the first level can be decoded.
    std::vector<uint8_t> headerOnly(ready.begin(), ready.begin() + 200);
    EXPECT_FALSE(MakeWallTextureFile(headerOnly.data(), headerOnly.size(), "short.dds", &again, &why));
    EXPECT_NE(why.find("truncated"), std::string::npos) << why;
}

TEST(OwnTextureFile, TheSourceIsThePictureScaledWithItsLevels) {
    const std::vector<uint8_t> bmp = FlatBmp(30, 50, 40, 160, 220);
    std::vector<std::vector<uint8_t>> levels;
    std::string why;
    ASSERT_TRUE(MakeWallTextureSource(bmp.data(), bmp.size(), "flat.bmp", &levels, &why)) << why;
    // Halving from 1024 = 2^10 down to 1 gives 11 levels.
    ASSERT_EQ(levels.size(), 11u);
    for (size_t l = 0; l < levels.size(); ++l) {
        const size_t n = size_t{1024} >> l;
        ASSERT_EQ(levels[l].size(), n * n * 4);
        // A flat picture stays exactly its colour at every level.
        for (size_t i = 0; i < levels[l].size(); i += 4 * 131) {
            // These levels are not compressed, so unlike the DXT1 test this one allows no error.
            ASSERT_EQ(levels[l][i], 40);
            ASSERT_EQ(levels[l][i + 1], 160);
            ASSERT_EQ(levels[l][i + 2], 220);
        }
    }
}

TEST(OwnTextureFolder, ListsPictureFilesByNameOnly) {
    const std::string folder = Folder("listing");
    // The ending counts in any mix of upper and lower case. The text file and the hidden picture
    // must be left out.
    for (const char* name : {"b.PNG", "a.jpeg", "c.tga", "readme.txt", ".hidden.png", "z.dds", "m.Bmp", "k.jpg"})
        WriteFile(folder + "/" + name, {1});
    // A folder whose name ends like a picture must not be listed, nor may the search go down into
    // it.
    std::system(("mkdir -p '" + folder + "/sub.png' && touch '" + folder + "/sub.png/inner.png'").c_str());
    std::vector<std::string> names;
    std::string why;
    ASSERT_TRUE(ListPictureFiles(folder, &names, &why));
    // The names come back sorted, while the files were written in another order.
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpeg", "b.PNG", "c.tga", "k.jpg", "m.Bmp", "z.dds"}));
    EXPECT_FALSE(ListPictureFiles(folder + "/missing", &names, &why));
    EXPECT_FALSE(why.empty());
}

TEST(OwnTextureCache, SecondMakingComesFromTheCacheAndACorruptEntryIsWrittenAnew) {
    // The ziggurat folder inside the cache folder does not exist yet, so the first making has to
    // create it.
    const std::string pictures = Folder("cache_pictures"), cache = Folder("cache") + "/ziggurat";
    const std::vector<std::string> paths = {pictures + "/one.bmp", pictures + "/two.bmp", pictures + "/bad.png"};
    WriteFile(paths[0], FlatBmp(8, 8, 255, 0, 0));
    WriteFile(paths[1], FlatBmp(8, 8, 0, 0, 255));
    // These are the eight signature bytes of a PNG and two more. The file is recognised by its
    // content but has nothing to decode.
    WriteFile(paths[2], {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    const std::vector<OwnTextureResult> first = MakeOwnTextures(paths, 2, cache, nullptr, nullptr);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_FALSE(first[0].fromCache);
    // A picture that fails gives an empty result with a reason and does not stop the others.
    // Results keep the order of the paths.
    EXPECT_TRUE(first[2].dds.empty());
    EXPECT_NE(first[2].why.find("PNG"), std::string::npos) << first[2].why;
    // Two entries and nothing else: no temporary file is left.
    EXPECT_EQ(FolderNames(cache).size(), 2u);

    const std::vector<OwnTextureResult> second = MakeOwnTextures(paths, 2, cache, nullptr, nullptr);
    EXPECT_TRUE(second[0].fromCache);
    EXPECT_TRUE(second[1].fromCache);
    EXPECT_EQ(second[0].dds, first[0].dds);
    EXPECT_EQ(second[1].dds, first[1].dds);

    // One entry spoiled in its payload, the other cut short: both are made
    // again and written anew.
    const std::vector<uint8_t> one = ReadFile(paths[0]), two = ReadFile(paths[1]);
    // The key is computed from the picture's bytes and the settings, in the same way as in the
    // cache, to find the entry that belongs to each file.
    const std::string entryOne = TextureCacheEntryPath(cache, TextureCacheKey(one.data(), one.size(), OWN_TEXTURE_SETTINGS));
    const std::string entryTwo = TextureCacheEntryPath(cache, TextureCacheKey(two.data(), two.size(), OWN_TEXTURE_SETTINGS));
    std::vector<uint8_t> spoiled = ReadFile(entryOne);
    // Makes sure that byte 1000 exists before it is changed.
    ASSERT_GT(spoiled.size(), 1000u);
    // Changing one bit leaves the length as it was, so only a check of the content can find this
    // damage. The other entry, cut in half, tests the length.
    spoiled[1000] ^= 1;
    WriteFile(entryOne, spoiled);
    std::vector<uint8_t> cut = ReadFile(entryTwo);
    cut.resize(cut.size() / 2);
    WriteFile(entryTwo, cut);
    const std::vector<OwnTextureResult> third = MakeOwnTextures(paths, 2, cache, nullptr, nullptr);
    EXPECT_FALSE(third[0].fromCache);
    EXPECT_FALSE(third[1].fromCache);
    EXPECT_EQ(third[0].dds, first[0].dds);
    std::vector<uint8_t> payload;
    // Reading the entry directly shows that the spoiled file was replaced on disk and not merely
    // passed over.
    EXPECT_TRUE(ReadTextureCacheEntry(cache, TextureCacheKey(one.data(), one.size(), OWN_TEXTURE_SETTINGS), &payload));
    EXPECT_EQ(payload, first[0].dds);
    // Still two files: the new entries took the places of the old ones.
    EXPECT_EQ(FolderNames(cache).size(), 2u);
}

TEST(OwnTextureCache, KeysDependOnTheBytesAndTheSettings) {
    // The arrays differ in their last byte only, which must be enough for another key.
    const std::vector<uint8_t> a = {1, 2, 3}, b = {1, 2, 4};
    const std::string key = TextureCacheKey(a.data(), a.size(), "s");
    EXPECT_EQ(key.size(), 32u);
    // The same input must give the same key each time, or an entry could never be found again.
    EXPECT_EQ(key, TextureCacheKey(a.data(), a.size(), "s"));
    EXPECT_NE(key, TextureCacheKey(b.data(), b.size(), "s"));
    EXPECT_NE(key, TextureCacheKey(a.data(), a.size(), "t"));
}

TEST(OwnTextureCache, FolderFollowsXdgCacheHomeThenHome) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // The values are copied into strings before the environment changes, since the pointers from
    // getenv may not outlast that. Later xdg only tells whether the variable was set.
    const std::string savedXdg = xdg ? xdg : "", savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_CACHE_HOME", "/some/cache", 1);
    EXPECT_EQ(TextureCacheFolder(), "/some/cache/ziggurat");
    // Only without XDG_CACHE_HOME does HOME decide, and then .cache is put in between.
    unsetenv("XDG_CACHE_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(TextureCacheFolder(), "/home/someone/.cache/ziggurat");
    // The environment belongs to the whole process, so later tests would see the made-up folder. A
    // variable that was not set before stays unset.
    if (xdg) setenv("XDG_CACHE_HOME", savedXdg.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
