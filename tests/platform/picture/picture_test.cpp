// The picture readers against ImageMagick: files of every kind and variant
// are written by `convert` from one small picture, and each reader's texels
// must match what ImageMagick itself reads from the same file. Broken files
// are refused with a reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/picture/picture.h"

namespace {

using zg::picture::Picture;

std::string Folder() {
    const std::string folder = std::string(ZIGGURAT_BINARY_DIR) + "/tests/picture_files";
    std::system(("mkdir -p '" + folder + "'").c_str());
    return folder;
}

bool HaveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What ImageMagick reads from a file: 8-bit RGBA texels.
std::vector<uint8_t> MagickTexels(const std::string& path) {
    const std::string raw = path + ".rgba";
    const std::string command = "convert '" + path + "' -depth 8 rgba:'" + raw + "'";
    if (std::system(command.c_str()) != 0) return {};
    return ReadFile(raw);
}

// A 13 x 7 picture with a different colour in every texel, and a second one
// whose alpha runs from clear to opaque.
std::string SourcePicture(bool alpha) {
    const std::string path = Folder() + (alpha ? "/source_alpha.png" : "/source.png");
    std::string command = "convert -size 13x7 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '(i+2*j)%5/4' ";
    command += alpha ? "-alpha set -channel A -fx '(i+1)/w' +channel PNG32:'" : "+channel PNG24:'";
    command += path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

struct Variant {
    const char* file;     // name of the file written
    const char* options;  // convert options written before the output name
    bool alpha;           // made from the picture with alpha
    int tolerance;        // largest channel difference allowed
};

TEST(PictureReaders, EveryKindReadsAsImageMagickReadsIt) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const Variant variants[] = {
        {"rgb8.png", "PNG24:", false, 0},
        {"grey8.png", "-colorspace Gray -type Grayscale PNG8:", false, 0},
        {"grey16.png", "-colorspace Gray -depth 16 PNG:", false, 1},
        {"rgb16.png", "-depth 16 PNG48:", false, 1},
        {"palette.png", "-colors 16 PNG8:", false, 0},
        {"rgba8.png", "PNG32:", true, 0},
        {"rgba16.png", "-depth 16 PNG64:", true, 1},
        {"colour.jpg", "-quality 90 JPEG:", false, 2},
        {"grey.jpg", "-colorspace Gray -quality 90 JPEG:", false, 2},
        {"progressive.jpg", "-interlace Plane -quality 85 JPEG:", false, 2},
        {"rgb24.bmp", "-type TrueColor BMP3:", false, 0},
        {"palette.bmp", "-colors 16 -type Palette BMP3:", false, 0},
    };
    const std::string plain = SourcePicture(false), withAlpha = SourcePicture(true);
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.file);
        const std::string path = Folder() + "/" + v.file;
        const std::string command = "convert '" + (v.alpha ? withAlpha : plain) + "' " + v.options + "'" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::vector<uint8_t> bytes = ReadFile(path), expected = MagickTexels(path);
        Picture picture;
        std::string why;
        ASSERT_TRUE(zg::picture::DecodePicture(bytes.data(), bytes.size(), v.file, &picture, &why)) << why;
        ASSERT_EQ(picture.width, 13);
        ASSERT_EQ(picture.height, 7);
        ASSERT_EQ(picture.rgba.size(), expected.size());
        int worst = 0;
        for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(int(picture.rgba[i]) - int(expected[i])));
        EXPECT_LE(worst, v.tolerance);
        EXPECT_EQ(picture.hasAlpha, v.alpha);
    }
}

// TGA files are made byte by byte here: the ImageMagick of Debian 12 writes
// its rows in the opposite order to the one its header states (and reads
// them back the same way), so it cannot be the judge of row order.
struct TgaCase {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<uint8_t> rgba;  // 3 x 2 texels expected, rows top first
};

std::vector<uint8_t> Header(int type, int depth, int descriptor, int mapFirst = 0, int mapLength = 0, int mapBits = 0) {
    return {0, static_cast<uint8_t>(mapLength ? 1 : 0), static_cast<uint8_t>(type),
            static_cast<uint8_t>(mapFirst), 0, static_cast<uint8_t>(mapLength), 0, static_cast<uint8_t>(mapBits),
            0, 0, 0, 0, 3, 0, 2, 0, static_cast<uint8_t>(depth), static_cast<uint8_t>(descriptor)};
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PictureReaders, TgaFilesOfEveryLayout) {
    // The picture: top row red, green, blue; bottom row white, grey, black.
    const std::vector<uint8_t> picture = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                          255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0, 255};
    // Texels as blue, green, red: bottom row first unless the descriptor's
    // bit 5 says top first; right to left with bit 4.
    const std::vector<uint8_t> top = {0, 0, 255, 0, 255, 0, 255, 0, 0};
    const std::vector<uint8_t> bottom = {255, 255, 255, 128, 128, 128, 0, 0, 0};
    const std::vector<uint8_t> topReversed = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    const std::vector<uint8_t> bottomReversed = {0, 0, 0, 128, 128, 128, 255, 255, 255};
    // 1-5-5-5: red 31 = 0x7C00, green 0x03E0, blue 0x001F, white 0x7FFF,
    // grey 16 = 0x4210 (16 of 31 widens to 132), black 0.
    const std::vector<uint8_t> picture15 = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                            255, 255, 255, 255, 132, 132, 132, 255, 0, 0, 0, 255};
    std::vector<uint8_t> withAlpha = picture;
    withAlpha[3] = 0, withAlpha[7] = 64;
    const TgaCase cases[] = {
        {"bottom first", Join(Join(Header(2, 24, 0), bottom), top), picture},
        {"top first", Join(Join(Header(2, 24, 0x20), top), bottom), picture},
        {"bottom first, right to left", Join(Join(Header(2, 24, 0x10), bottomReversed), topReversed), picture},
        {"top first, right to left", Join(Join(Header(2, 24, 0x30), topReversed), bottomReversed), picture},
        {"32 bits with alpha", Join(Header(2, 32, 0x28), {0, 0, 255, 0, 0, 255, 0, 64, 255, 0, 0, 255,
                                                           255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0, 255}), withAlpha},
        {"32 bits, alpha not in use", Join(Header(2, 32, 0x20), {0, 0, 255, 0, 0, 255, 0, 64, 255, 0, 0, 7,
                                                                  255, 255, 255, 9, 128, 128, 128, 1, 0, 0, 0, 0}), picture},
        {"15 bits", Join(Header(2, 15, 0x20), {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F, 0x10, 0x42, 0, 0}), picture15},
        // Run-length: a run of red crossing nothing, raw green and blue,
        // then one raw packet crossing into the next row.
        {"run-length, packets crossing rows", Join(Header(10, 24, 0x20), {0x80, 0, 0, 255, 0x03, 0, 255, 0, 255, 0, 0, 255, 255, 255,
                                                                         128, 128, 128, 0x80, 0, 0, 0}), {}},
        {"grey", Join(Header(3, 8, 0x20), {76, 150, 29, 255, 128, 0}),
         {76, 76, 76, 255, 150, 150, 150, 255, 29, 29, 29, 255, 255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0, 255}},
        {"colour map from entry 2", Join(Join(Header(1, 8, 0x20, 2, 4, 24), {0, 0, 255, 0, 255, 0, 255, 0, 0, 128, 128, 128}),
                                         {2, 3, 4, 4, 5, 2}),
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 128, 128, 128, 255, 255, 0, 0, 255}},
    };
    for (const TgaCase& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        std::string why;
        ASSERT_TRUE(zg::picture::DecodeTga(c.file.data(), c.file.size(), &p, &why)) << why;
        ASSERT_EQ(p.width, 3);
        ASSERT_EQ(p.height, 2);
        std::vector<uint8_t> expected = c.rgba;
        if (expected.empty())  // the run-length case: red, green, blue over white, grey, black
            expected = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0, 255};
        EXPECT_EQ(p.rgba, expected);
    }
}

// The picture's bytes with changes made by `spoil`, named `name`.
struct Broken {
    const char* name;
    const char* source;  // a good file of the test above, or "" for none
    size_t keep;         // bytes kept of it (0: all)
    std::vector<uint8_t> bytes;  // used when there is no source
    const char* reason;  // a word the refusal must contain
};

std::vector<uint8_t> TgaHeader(int type, int width, int height, int depth) {
    std::vector<uint8_t> h(18, 0);
    h[2] = static_cast<uint8_t>(type);
    h[12] = static_cast<uint8_t>(width), h[13] = static_cast<uint8_t>(width >> 8);
    h[14] = static_cast<uint8_t>(height), h[15] = static_cast<uint8_t>(height >> 8);
    h[16] = static_cast<uint8_t>(depth);
    return h;
}

TEST(PictureReaders, BrokenFilesAreRefusedWithAReason) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // The good files this test cuts short are made by the test above; make
    // them again in case it ran alone.
    const std::string plain = SourcePicture(false);
    for (const char* made : {"rgb8.png", "colour.jpg", "rle.tga"}) {
        const std::string options = std::string(made).find(".tga") != std::string::npos ? "-compress RLE " : "";
        ASSERT_EQ(std::system(("convert '" + plain + "' " + options + "'" + Folder() + "/" + made + "'").c_str()), 0);
    }
    std::vector<uint8_t> pngHeaderOnly(8);
    const Broken cases[] = {
        {"empty.png", "", 0, {}, "empty"},
        {"cut.png", "rgb8.png", 60, {}, "PNG"},
        {"cut.jpg", "colour.jpg", 300, {}, "JPEG"},
        {"cut.tga", "rle.tga", 40, {}, "truncated"},
        {"garbage.png", "", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "not a PNG"},
        {"zero.tga", "", 0, TgaHeader(2, 0, 5, 24), "empty"},
        {"huge.tga", "", 0, TgaHeader(2, 65535, 65535, 24), "too large"},
        {"depth.tga", "", 0, TgaHeader(2, 4, 4, 12), "depth"},
        {"type.tga", "", 0, TgaHeader(7, 4, 4, 24), "unsupported"},
        {"nothing.tga", "", 0, TgaHeader(0, 4, 4, 24), "no picture"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        if (c.source[0] != '\0') {
            bytes = ReadFile(Folder() + "/" + c.source);
            ASSERT_GT(bytes.size(), c.keep);
            bytes.resize(c.keep);
        }
        Picture picture;
        std::string why;
        EXPECT_FALSE(zg::picture::DecodePicture(bytes.data(), bytes.size(), c.name, &picture, &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }
}

TEST(PictureReaders, PngWrittenReadsBackAsWritten) {
    std::vector<uint32_t> texels;
    for (int i = 0; i < 5 * 3; ++i) texels.push_back(0x010203u * static_cast<uint32_t>(i * 17) ^ 0x00A05000u);
    std::vector<uint8_t> file;
    std::string why;
    ASSERT_TRUE(zg::picture::EncodePngRgb(5, 3, texels, &file, &why)) << why;
    const std::string path = Folder() + "/written.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::vector<uint8_t> read = MagickTexels(path);
    ASSERT_EQ(read.size(), texels.size() * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
        EXPECT_EQ(read[4 * i + 0], (texels[i] >> 16) & 0xFF);
        EXPECT_EQ(read[4 * i + 1], (texels[i] >> 8) & 0xFF);
        EXPECT_EQ(read[4 * i + 2], texels[i] & 0xFF);
    }
}

}  // namespace
