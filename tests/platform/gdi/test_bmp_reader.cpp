// The BMP reader behind LoadImageA: files written by ImageMagick load pixel
// for pixel as ImageMagick itself decodes them; malformed files are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi/bmp_reader.h"
#include "platform/gdi/canvas.h"
#include "tests/platform/gdi/bmp_builder.h"

namespace {

namespace fs = std::filesystem;
using zg::test::BmpSpec;
using zg::test::BuildBmp;

// The empty braces make the end iterator, so the range runs to the end of the stream. A file that
// cannot be opened gives an empty vector, not an exception; callers must make the file exist
// first.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// Collects the command's standard output. The exit status is dropped, so a command that fails
// shows up only as empty or short output, which the caller has to notice by its size.
std::string Run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    // Reading in blocks and appending with an explicit length keeps zero bytes, which raw pixel
    // output contains.
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// The picture as a 32-bit top-down RGB array, read back through GDI.
std::vector<uint32_t> PixelsThroughGdi(HBITMAP bitmap, int width, int height) {
    // Starts as all zeros, so pixels the blit failed to reach would read as black.
    std::vector<uint32_t> out((size_t)width * height, 0);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(mem, bitmap);
    // The canvas writes straight into `out`: the pitch is exactly `width * 4`, and the masks put
    // red in bits 16 to 23, the same packing PixelsThroughImageMagick builds, so the two arrays
    // compare index by index.
    HDC canvas = zg::gdi::CreateCanvasDC(
        zg::gdi::Canvas{out.data(), width, height, width * 4, 32, 0xFF0000, 0x00FF00, 0x0000FF});
    BitBlt(canvas, 0, 0, width, height, mem, 0, 0, SRCCOPY);
    zg::gdi::DestroyCanvasDC(canvas);
    // The bitmap has to leave the DC before the caller deletes it, since DeleteObject refuses a
    // bitmap that is still selected.
    SelectObject(mem, previous);
    DeleteDC(mem);
    return out;
}

// ImageMagick's own decoding of a file, top row first.
std::vector<uint32_t> PixelsThroughImageMagick(const fs::path& file) {
    // The `rgb:-` output has no header, just three bytes per pixel, and `-depth 8` fixes them at
    // one byte per channel. Error text is discarded so that it cannot mix with the test log.
    std::string rgb = Run("convert '" + file.string() + "' -depth 8 rgb:- 2>/dev/null");
    // The pixel count comes from the output length alone. If convert fails the vector is empty,
    // and the caller's size check reports it.
    std::vector<uint32_t> out(rgb.size() / 3);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (uint32_t)(uint8_t)rgb[3 * i] << 16 | (uint32_t)(uint8_t)rgb[3 * i + 1] << 8 | (uint8_t)rgb[3 * i + 2];
    return out;
}

// Byte offsets of a BMP file's header fields.
int HeaderBits(const std::vector<uint8_t>& f) {
    // Two bytes are enough to tell the header sizes apart. The 12-byte core header has 16-bit
    // width and height, so its bit count sits at offset 24; in the larger headers it sits at 28.
    uint32_t size = f[14] | f[15] << 8;
    return size == 12 ? (f[24] | f[25] << 8) : (f[28] | f[29] << 8);
}

// Turns a bottom-up BI_RGB file into the same picture stored top-down.
std::vector<uint8_t> MakeTopDown(const std::vector<uint8_t>& f) {
    // Starting from a full copy keeps the headers, the colour table and anything behind the
    // pixels; below, just the rows and the height change.
    std::vector<uint8_t> out = f;
    // The top byte is widened to unsigned before the shift, because shifting a promoted int by 24
    // could run into its sign bit.
    uint32_t off = f[10] | f[11] << 8 | f[12] << 16 | (uint32_t)f[13] << 24;
    int32_t width = (int32_t)(f[18] | f[19] << 8 | f[20] << 16 | (uint32_t)f[21] << 24);
    int32_t height = (int32_t)(f[22] | f[23] << 8 | f[24] << 16 | (uint32_t)f[25] << 24);
    int bpp = HeaderBits(f);
    // Rounds the row's bits up to whole 32-bit words. A row of 13 pixels at 24 bits has 312 bits:
    // (312 + 31) / 32 = 10 words, or 40 bytes; at 8 bits it is 104 bits, 4 words, 16 bytes.
    size_t stride = ((size_t)width * bpp + 31) / 32 * 4;
    // Row r lands in row height - 1 - r. Reading from `f` and writing to `out` means no row is
    // overwritten before it has been read. The stored height must be positive here, or the loop
    // does nothing.
    for (int32_t r = 0; r < height; ++r)
        std::copy_n(f.begin() + off + r * stride, stride, out.begin() + off + (height - 1 - r) * stride);
    // The negative height is what marks the rows as top-down; without it the file would show the
    // picture upside down. A height of 7 is stored as 0xFFFFFFF9.
    zg::test::Put32(out, 22, (uint32_t)-height);
    return out;
}

// Cuts a V5 header down to the V4 size.
std::vector<uint8_t> MakeV4(const std::vector<uint8_t>& f) {
    // Drops file bytes 122 to 137, the 16 bytes by which the 124-byte header exceeds the 108-byte
    // one. Everything behind them moves forward by 16, so the header size, pixel offset and file
    // size must all be patched to agree.
    std::vector<uint8_t> out;
    out.reserve(f.size());
    for (size_t i = 0; i < f.size(); ++i)
        if (i < 14 + 108 || i >= 14 + 124) out.push_back(f[i]);
    zg::test::Put32(out, 14, 108);
    // Read from the input, whose offset field still counts the longer header.
    uint32_t off = f[10] | f[11] << 8 | f[12] << 16 | (uint32_t)f[13] << 24;
    zg::test::Put32(out, 10, off - 16);
    zg::test::Put32(out, 2, (uint32_t)out.size());
    return out;
}

// Run-length encodes a 4-bit BI_RGB file as BI_RLE4: runs of equal pixel
// pairs where they pay off, literals elsewhere, an end-of-line per row.
std::vector<uint8_t> MakeRle4(const std::vector<uint8_t>& f) {
    // Reads just the low two bytes of the offset, width and height, which is enough for the small
    // fixtures. The input must be bottom-up, since a negative height would be misread as a large
    // positive one.
    uint32_t off = f[10] | f[11] << 8;
    int width = f[18] | f[19] << 8, height = f[22] | f[23] << 8;
    size_t stride = ((size_t)width * 4 + 31) / 32 * 4;
    std::vector<uint8_t> data;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = f.data() + off + y * stride;
        // Two pixels share a byte, and the even x is in the high nibble.
        auto px = [&](int x) { return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4; };
        int x = 0;
        while (x < width) {
            // Counts equal pixels from x on, up to the row's end and up to 255, because the count
            // has to fit in one byte.
            int run = 1;
            while (x + run < width && run < 255 && px(x + run) == px(x)) ++run;
            // A literal must hold at least 3 pixels, as the codes 0 1 and 0 2 mean end of picture
            // and move. The last one or two pixels of a row therefore go out as runs even when
            // they differ: a tail of 4, 9 becomes 1 0x44 1 0x99.
            if (run >= 3 || width - x < 3) {
                data.push_back((uint8_t)run);
                // An RLE4 run alternates between the two nibbles, so a run of a single colour
                // needs that colour in both.
                data.push_back((uint8_t)(px(x) << 4 | px(x)));
                x += run;
            } else {
                // At least 3 pixels remain here, so n lies between 3 and 8. The literal may
                // swallow the start of a later run, which costs space but still decodes to the
                // same pixels.
                int n = std::min(width - x, 8);
                data.push_back(0);
                data.push_back((uint8_t)n);
                // Rounds up to whole bytes: 5 pixels take 3 bytes, and the unused low nibble of
                // the last one is set to 0.
                size_t bytes = (size_t)(n + 1) / 2;
                for (size_t b = 0; b < bytes; ++b) {
                    int hi = px(x + 2 * (int)b), lo = 2 * (int)b + 1 < n ? px(x + 2 * (int)b + 1) : 0;
                    data.push_back((uint8_t)(hi << 4 | lo));
                }
                // Literal data has to fill an even number of bytes. With n = 5 the 3 data bytes
                // get one zero behind them; with n = 8 the 4 bytes need none. Without it the
                // decoder would read the next code one byte off.
                if (bytes & 1) data.push_back(0);
                x += n;
            }
        }
        // Each row gets its end-of-line, the last one included, so the end-of-picture code is met
        // with the position already past the last row.
        data.push_back(0);
        data.push_back(0);
    }
    data.push_back(0);
    data.push_back(1);
    // The headers and colour table are kept as they are, so the pixel offset stays right and only
    // the compression, the image size and the file size need new values.
    std::vector<uint8_t> out(f.begin(), f.begin() + off);
    out.insert(out.end(), data.begin(), data.end());
    zg::test::Put32(out, 30, BI_RLE4);
    zg::test::Put32(out, 34, (uint32_t)data.size());
    zg::test::Put32(out, 2, (uint32_t)out.size());
    return out;
}

// One parameter of the suite. The name serves as the file's stem, the key into kRecipes and the
// suffix of the test's name, so it has to match a recipe and contain only characters GoogleTest
// accepts.
struct Fixture {
    std::string name;
    int bpp;        // the depth the DIB section keeps
    int tolerance;  // channel difference allowed (ImageMagick rounds 5- and 6-bit channels)
};

// How each file is made: ImageMagick arguments after the source picture, or
// a rewrite of another fixture by the functions above.
struct Recipe {
    // One of `convertArgs` and `rewrite` is null in each entry, and Ensure picks the branch by
    // testing `rewrite`.
    const char* name;
    const char* source;  // "src" (13 x 7) or "tiny" (2 x 3) picture, or the fixture rewritten
    // Ends with a format prefix such as BMP3: because the quoted output path is appended directly
    // to it.
    const char* convertArgs;
    std::vector<uint8_t> (*rewrite)(const std::vector<uint8_t>&);
};

// The source of a rewrite is the name of another entry, which Ensure makes first by calling
// itself. Entries must therefore not refer to each other in a circle.
const Recipe kRecipes[] = {
    {"rgb24", "src", "-type TrueColor BMP3:", nullptr},
    {"tiny24", "tiny", "-type TrueColor BMP3:", nullptr},
    {"pal8", "src", "-colors 200 -type Palette -compress None BMP3:", nullptr},
    {"rle8", "src", "-colors 200 -type Palette -compress RLE BMP3:", nullptr},
    {"pal4", "src", "-colors 12 -type Palette BMP3:", nullptr},
    {"tiny4", "tiny", "-colors 5 -type Palette BMP3:", nullptr},
    {"mono1", "src", "-monochrome BMP3:", nullptr},
    {"core8", "src", "-colors 100 -type Palette BMP2:", nullptr},
    {"core24", "src", "-type TrueColor BMP2:", nullptr},
    {"v5rgb24", "src", "-type TrueColor BMP:", nullptr},
    {"v5argb32", "src", "-alpha set -channel A -evaluate set 50% +channel BMP:", nullptr},
    {"v5rgb565", "src", "-define bmp:subtype=RGB565 BMP:", nullptr},
    {"v5rgb555", "src", "-define bmp:subtype=RGB555 BMP:", nullptr},
    {"topdown24", "rgb24", nullptr, MakeTopDown},
    {"topdown8", "pal8", nullptr, MakeTopDown},
    {"v4rgb24", "v5rgb24", nullptr, MakeV4},
    {"rle4", "pal4", nullptr, MakeRle4},
};

// Fixtures live in the build tree and are made once: each test runs in its
// own process, several at a time, so files are written under a temporary
// name and renamed into place.
class BmpFromImageMagick : public ::testing::TestWithParam<Fixture> {
public:
    // Creates the directory on each call if needed; one that already exists is not an error, so no
    // setup step has to run before the other helpers.
    static fs::path Dir() {
        fs::path dir = fs::path(ZIGGURAT_BINARY_DIR) / "tests" / "bmp_fixtures";
        fs::create_directories(dir);
        return dir;
    }
    // The process id keeps two tests that make the same fixture at once from writing into one
    // temporary file.
    static std::string Temporary(const std::string& name) {
        return name + ".tmp" + std::to_string(::getpid());
    }
    // The fixed seeds make the random plasma picture repeatable for a given ImageMagick. A picture
    // that already exists is reused as it is, so a change to the seed or size takes effect only
    // after the old file is removed.
    static bool EnsurePicture(const std::string& which) {
        fs::path target = Dir() / (which + ".ppm");
        if (fs::exists(target)) return true;
        std::string size = which == "tiny" ? "2x3" : "13x7";
        std::string seed = which == "tiny" ? "5" : "11";
        std::string tmp = (Dir() / Temporary(which + ".ppm")).string();
        // The PPM: prefix is needed because the temporary name ends in a process id, leaving no
        // extension to tell convert the format.
        std::string command = "convert -seed " + seed + " -size " + size + " plasma:fractal 'PPM:" + tmp + "'";
        if (std::system(command.c_str()) != 0) return false;
        // On POSIX a rename within one directory is atomic, so other processes see either no
        // fixture or a complete one. If two processes finish together, the later one just replaces
        // the file.
        fs::rename(tmp, target);
        return true;
    }
    // Returns false for a name without a recipe and when convert fails at any step. For v4rgb24
    // the chain is: make src.ppm, convert it to v5rgb24.bmp, then rewrite that file. As with the
    // pictures, an existing file is not remade after its recipe changes.
    static bool Ensure(const std::string& name) {
        fs::path target = Dir() / (name + ".bmp");
        if (fs::exists(target)) return true;
        for (const Recipe& r : kRecipes) {
            if (name != r.name) continue;
            fs::path tmp = Dir() / Temporary(name + ".bmp");
            if (r.rewrite) {
                if (!Ensure(r.source)) return false;
                WriteFile(tmp, r.rewrite(ReadFile(Dir() / (std::string(r.source) + ".bmp"))));
            } else {
                if (!EnsurePicture(r.source)) return false;
                std::string command = "convert '" + (Dir() / (std::string(r.source) + ".ppm")).string() + "' " +
                                      r.convertArgs + "'" + tmp.string() + "'";
                if (std::system(command.c_str()) != 0) return false;
            }
            fs::rename(tmp, target);
            return true;
        }
        return false;
    }
    // The expectation records a failure but does not stop the test, so the returned path may name
    // a missing file; the caller's own check on the loaded bitmap ends the test then.
    static fs::path Path(const std::string& name) {
        EXPECT_TRUE(Ensure(name)) << "ImageMagick's convert is needed (scripts/install-deps.sh) for " << name;
        return Dir() / (name + ".bmp");
    }
};

// Loads one fixture with LoadImageA, checks what GetObjectA reports, then compares the pixels
// drawn by GDI with those convert decodes from the same file.
TEST_P(BmpFromImageMagick, LoadsAsImageMagickDecodesIt) {
    const Fixture& fx = GetParam();
    fs::path path = Path(fx.name);
    HBITMAP bitmap = (HBITMAP)LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                         LR_CREATEDIBSECTION | LR_LOADFROMFILE);
    ASSERT_NE(bitmap, nullptr) << path;
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectA(bitmap, sizeof ds, &ds), (int)sizeof ds);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, fx.bpp);
    // Holds for the top-down fixtures too: the sign of the stored height does not appear in this
    // field.
    EXPECT_GT(ds.dsBm.bmHeight, 0);
    EXPECT_EQ(ds.dsBm.bmWidthBytes % 4, 0);

    std::vector<uint32_t> expected = PixelsThroughImageMagick(path);
    // Must be an assertion that stops the test, because the loop below runs over our pixels and
    // indexes `expected` with the same i.
    ASSERT_EQ(expected.size(), (size_t)ds.dsBm.bmWidth * ds.dsBm.bmHeight);
    std::vector<uint32_t> ours = PixelsThroughGdi(bitmap, ds.dsBm.bmWidth, ds.dsBm.bmHeight);
    for (size_t i = 0; i < ours.size(); ++i) {
        // Compares blue, green and red one at a time, so a tolerance of 1 applies to each channel;
        // the top byte is not compared, and the alpha of v5argb32 plays no part.
        for (int shift : {0, 8, 16}) {
            int a = (int)(ours[i] >> shift & 0xFF), b = (int)(expected[i] >> shift & 0xFF);
            ASSERT_LE(std::abs(a - b), fx.tolerance)
                << fx.name << " pixel " << i % ds.dsBm.bmWidth << "," << i / ds.dsBm.bmWidth << " ours "
                << std::hex << ours[i] << " ImageMagick " << expected[i];
        }
    }
    EXPECT_TRUE(DeleteObject(bitmap));
}

// The RLE fixtures expect depths 8 and 4 because decoding keeps the indexed depth. Just the two
// 16-bit fixtures have a tolerance; all others must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Variants, BmpFromImageMagick,
    ::testing::Values(Fixture{"rgb24", 24, 0}, Fixture{"tiny24", 24, 0}, Fixture{"pal8", 8, 0},
                      Fixture{"rle8", 8, 0}, Fixture{"pal4", 4, 0}, Fixture{"tiny4", 4, 0},
                      Fixture{"rle4", 4, 0}, Fixture{"mono1", 1, 0}, Fixture{"core8", 8, 0},
                      Fixture{"core24", 24, 0}, Fixture{"v5rgb24", 24, 0}, Fixture{"v4rgb24", 24, 0},
                      Fixture{"v5argb32", 32, 0}, Fixture{"v5rgb565", 16, 1}, Fixture{"v5rgb555", 16, 1},
                      Fixture{"topdown24", 24, 0}, Fixture{"topdown8", 8, 0}),
    [](const auto& info) { return info.param.name; });

// A plain TEST_F on the parameterised class, used to reach its static helpers. It has no
// parameter, so GetParam must not be called here.
TEST_F(BmpFromImageMagick, TopDownKeepsItsRowOrderAndReportsPositiveHeight) {
    fs::path path = Path("topdown24");
    HBITMAP bitmap = (HBITMAP)LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                         LR_CREATEDIBSECTION | LR_LOADFROMFILE);
    ASSERT_NE(bitmap, nullptr);
    std::vector<uint8_t> file = ReadFile(path);
    DIBSECTION ds{};
    GetObjectA(bitmap, sizeof ds, &ds);
    EXPECT_EQ(ds.dsBm.bmHeight, 7);
    // The two heights differ in sign on purpose: the BITMAP part gives the size, while the header
    // part keeps the file's row order.
    EXPECT_EQ(ds.dsBmih.biHeight, -7);
    // The pixels start at 14 + 40 = 54, as a 24-bit fixture of this kind has no colour table.
    // Comparing all 7 rows as one block shows that the loader neither flips nor repacks them.
    EXPECT_EQ(std::memcmp(ds.dsBm.bmBits, file.data() + 54, 7 * ds.dsBm.bmWidthBytes), 0);
    DeleteObject(bitmap);
}

// Covers a missing file, a null name, a name that is not to be loaded from a file, and a
// directory, which may open but holds no bitmap.
TEST(BmpLoadImage, RefusesWhatItCannotServe) {
    EXPECT_EQ(LoadImageA(nullptr, "/nonexistent/none.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(LoadImageA(nullptr, nullptr, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(LoadImageA(nullptr, "NOSUCHBITMAP", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION), nullptr);
    EXPECT_EQ(LoadImageA(nullptr, "/", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

// ---- hand-made files ---------------------------------------------------------

BmpSpec Small8() {
    // A valid base for the cases below. The colour table starts at 54 and takes 64 bytes, the
    // pixels start at 118, and the file is 126 bytes long. Rows of 4 pixels at 8 bits need no
    // padding.
    BmpSpec s;
    s.width = 4;
    s.height = 2;
    s.bpp = 8;
    s.palette.assign(16 * 4, 0);
    s.colorsUsed = 16;
    s.pixels.assign(8, 1);
    return s;
}

// Here `pixels` holds RLE codes, not rows; BuildBmp stores their length as the image size.
BmpSpec Rle8(std::vector<uint8_t> data) {
    BmpSpec s = Small8();
    s.compression = BI_RLE8;
    s.pixels = std::move(data);
    return s;
}

// Reads the indices row by row as stored, without flipping, and skips the padding behind each row.
// Any depth other than 8 is taken to be 4.
std::vector<uint8_t> Indices(const zg::gdi::Bitmap& b) {
    std::vector<uint8_t> out;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const uint8_t* row = b.bits.data() + (size_t)y * b.pitch;
            out.push_back(b.bpp == 8 ? row[x] : ((x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4));
        }
    return out;
}

TEST(BmpRle, RunsLiteralsMovesAndEndsDecodeInFileRowOrder) {
    BmpSpec s = Small8();
    s.compression = BI_RLE8;
    s.height = 3;
    // Row 0: two 5s, a move of 1 right and 1 up; row 1 from x = 3: literal 7;
    // end of line; row 2: literal 1 2 3 (padded), end of picture.
    s.pixels = {2, 5, 0, 2, 1, 1, 1, 7, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1};
    auto file = BuildBmp(s);
    auto result = zg::gdi::DecodeBmp(file.data(), file.size());
    ASSERT_NE(result.bitmap, nullptr) << result.error;
    // The decoder expands RLE, so the result has to describe itself as uncompressed. The pixels
    // jumped over by the move and those after the last literal come out as index 0.
    EXPECT_EQ(result.bitmap->compression, (DWORD)BI_RGB);
    EXPECT_EQ(Indices(*result.bitmap), (std::vector<uint8_t>{5, 5, 0, 0, 0, 0, 0, 7, 1, 2, 3, 0}));
}

TEST(BmpRle, RunsPastTheRowEndAreCutThere) {
    // A run of 6 and a literal of 5 in rows 4 wide, each followed by an end of line.
    auto file = BuildBmp(Rle8({6, 3, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 0, 1}));
    auto result = zg::gdi::DecodeBmp(file.data(), file.size());
    ASSERT_NE(result.bitmap, nullptr) << result.error;
    // The fifth literal pixel is dropped, but its byte and the padding byte must still be
    // consumed, or the end-of-line after them would be misread.
    EXPECT_EQ(Indices(*result.bitmap), (std::vector<uint8_t>{3, 3, 3, 3, 1, 2, 3, 4}));
}

TEST(BmpRle, Rle4RunsAlternateNibbles) {
    BmpSpec s = Small8();
    s.bpp = 4;
    s.compression = BI_RLE4;
    s.height = 1;
    s.width = 5;
    // Five pixels from 0x9A give 9, 10, 9, 10, 9: an odd run ends on the high nibble. There is no
    // end-of-line before the end of picture, which is accepted too.
    s.pixels = {5, 0x9A, 0, 1};
    auto file = BuildBmp(s);
    auto result = zg::gdi::DecodeBmp(file.data(), file.size());
    ASSERT_NE(result.bitmap, nullptr) << result.error;
    EXPECT_EQ(result.bitmap->bpp, 4);
    EXPECT_EQ(Indices(*result.bitmap), (std::vector<uint8_t>{9, 10, 9, 10, 9}));
}

// `make` is a plain function pointer, so the lambdas in the table must not capture anything.
struct Malformed {
    const char* name;
    std::vector<uint8_t> (*make)();
};

// Patches the finished file rather than the spec, so that one field disagrees with the rest, whose
// layout stays as built. The patch must fit inside the file.
std::vector<uint8_t> WithPatch(BmpSpec s, size_t at, std::vector<uint8_t> bytes) {
    auto f = BuildBmp(s);
    std::copy(bytes.begin(), bytes.end(), f.begin() + at);
    return f;
}

std::vector<uint8_t> Le32(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; }

// Offsets refer to the 40-byte header: width at 18, height at 22, planes at 26, bits at 28,
// compression at 30. A four-byte patch at 28 thus sets the bits and the low half of the
// compression. RowsBeyondTheFile asks for 3 rows, 12 bytes, where 8 are stored. In
// PaletteBeyondTheFile a colour count of 0 means 256 entries, 1024 bytes, in a file of 70. The
// height 0x80000000 has no positive counterpart in 32 bits. OverlappingMasks shares bit 0x0800
// between red and green.
const Malformed kMalformed[] = {
    {"Empty", [] { return std::vector<uint8_t>{}; }},
    {"TruncatedFileHeader", [] { auto f = BuildBmp(Small8()); f.resize(12); return f; }},
    {"TruncatedInfoHeader", [] { auto f = BuildBmp(Small8()); f.resize(30); return f; }},
    {"TruncatedPixels", [] { auto f = BuildBmp(Small8()); f.resize(f.size() - 1); return f; }},
    {"BadMagic", [] { return WithPatch(Small8(), 0, {'M', 'B'}); }},
    {"UnknownHeaderSize", [] { return WithPatch(Small8(), 14, Le32(41)); }},
    {"ZeroWidth", [] { return WithPatch(Small8(), 18, Le32(0)); }},
    {"NegativeWidth", [] { return WithPatch(Small8(), 18, Le32((uint32_t)-4)); }},
    {"ZeroHeight", [] { return WithPatch(Small8(), 22, Le32(0)); }},
    {"MostNegativeHeight", [] { return WithPatch(Small8(), 22, Le32(0x80000000u)); }},
    {"TwoPlanes", [] { return WithPatch(Small8(), 26, {2, 0}); }},
    {"ThreeBits", [] { return WithPatch(Small8(), 28, {3, 0}); }},
    {"Rle8WithFourBits", [] { return WithPatch(Small8(), 28, {4, 0, BI_RLE8, 0}); }},
    {"BitfieldsWith24Bits", [] { return WithPatch(Small8(), 28, {24, 0, BI_BITFIELDS, 0}); }},
    {"Jpeg", [] { return WithPatch(Small8(), 30, Le32(BI_JPEG)); }},
    {"AbsurdWidth", [] { return WithPatch(Small8(), 18, Le32(1u << 20)); }},
    {"OverflowingSize", [] { auto f = WithPatch(Small8(), 18, Le32(0x7FFFFFFF)); std::copy_n(Le32(0x7FFFFFFF).begin(), 4, f.begin() + 22); return f; }},
    {"RowsBeyondTheFile", [] { return WithPatch(Small8(), 22, Le32(3)); }},
    {"TooManyColours", [] { return WithPatch(Small8(), 46, Le32(257)); }},
    {"PaletteBeyondTheFile", [] { BmpSpec s = Small8(); s.colorsUsed = 0; s.palette.resize(16); s.pixels.clear(); auto f = BuildBmp(s); zg::test::Put32(f, 10, 54); return f; }},
    {"OffsetInsideTheHeader", [] { return WithPatch(Small8(), 10, Le32(20)); }},
    {"OffsetBeyondTheFile", [] { return WithPatch(Small8(), 10, Le32(100000)); }},
    {"TopDownRle", [] { auto s = Rle8({0, 1}); s.height = -2; return BuildBmp(s); }},
    {"OverlappingMasks", [] { BmpSpec s; s.bpp = 16; s.compression = BI_BITFIELDS; s.masks = {0xF800, 0x0FE0, 0x1F}; s.pixels.assign(4, 0); return BuildBmp(s); }},
    {"SplitMask", [] { BmpSpec s; s.bpp = 32; s.compression = BI_BITFIELDS; s.masks = {0xFF0000, 0xF00F, 0xF0}; s.pixels.assign(4, 0); return BuildBmp(s); }},
    {"MaskWiderThanThePixel", [] { BmpSpec s; s.bpp = 16; s.compression = BI_BITFIELDS; s.masks = {0xF0000, 0xFF00, 0xFF}; s.pixels.assign(4, 0); return BuildBmp(s); }},
    {"MasksBeyondTheFile", [] { BmpSpec s; s.bpp = 16; s.compression = BI_BITFIELDS; auto f = BuildBmp(s); f.resize(56); return f; }},
    {"RunBelowTheLastRow", [] { return BuildBmp(Rle8({0, 0, 0, 0, 1, 1, 0, 1})); }},
    {"LiteralBeyondTheData", [] { return BuildBmp(Rle8({0, 4, 1, 2})); }},
    {"MoveBeyondThePicture", [] { return BuildBmp(Rle8({0, 2, 9, 0, 0, 1})); }},
    {"MoveCutShort", [] { return BuildBmp(Rle8({0, 2, 1})); }},
    {"DataEndsEarly", [] { return BuildBmp(Rle8({2, 1, 0, 0})); }},
};

class BmpMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(BmpMalformed, IsRefusedWithAReason) {
    // Entries that shorten a file with resize leave the old, larger allocation behind the vector,
    // where a read past the end could go unnoticed.
    std::vector<uint8_t> file = GetParam().make();
    // An exact-size copy, so that any read past the end is caught by ASan.
    std::vector<uint8_t> exact(file);
    auto result = zg::gdi::DecodeBmp(exact.data(), exact.size());
    // A refusal has two halves: no bitmap, and a message saying why.
    EXPECT_EQ(result.bitmap, nullptr);
    EXPECT_FALSE(result.error.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, BmpMalformed, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the table above: if a base file were itself invalid, the patched ones would
// be refused for the wrong reason and prove nothing.
TEST(BmpMalformed, TheHandMadeBaseFilesAreValid) {
    for (auto s : {Small8(), Rle8({4, 1, 0, 0, 4, 2, 0, 1})}) {
        auto f = BuildBmp(s);
        auto result = zg::gdi::DecodeBmp(f.data(), f.size());
        EXPECT_NE(result.bitmap, nullptr) << result.error;
    }
}

TEST(BmpReader, IndicesPastTheTableReadAsItsLastEntry) {
    BmpSpec s = Small8();
    s.bpp = 4;
    s.width = 3;
    s.height = 1;
    s.colorsUsed = 2;
    s.palette.assign(8, 0);
    // The indices are 1, 15 and 2, with a table of two entries, so the last two become 1. Indices
    // reads the decoded bits without the colour table, so the limit must have been applied while
    // decoding, not when drawing.
    s.pixels = {0x1F, 0x20, 0, 0};
    auto f = BuildBmp(s);
    auto result = zg::gdi::DecodeBmp(f.data(), f.size());
    ASSERT_NE(result.bitmap, nullptr) << result.error;
    EXPECT_EQ(Indices(*result.bitmap), (std::vector<uint8_t>{1, 1, 1}));
}

// Random corruptions of valid files: each is decoded or refused, never read
// beyond its end (run under ASan).
TEST(BmpFuzz, RandomCorruptionsNeverCrash) {
    // Each seed leads into a different part of the decoder: plain 8-bit rows, RLE8, bit masks, the
    // core header and RLE4.
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(BuildBmp(Small8()));
    seeds.push_back(BuildBmp(Rle8({2, 1, 0, 3, 4, 5, 6, 0, 0, 0, 0, 2, 1, 0, 2, 7, 0, 1})));
    {
        // Top-down with masks inside a 124-byte header, the fourth being zero. A row of 5 pixels
        // at 16 bits is 10 bytes, padded to 12.
        BmpSpec s;
        s.width = 5;
        s.height = -3;
        s.bpp = 16;
        s.compression = BI_BITFIELDS;
        s.headerSize = 124;
        s.masks = {0xF800, 0x07E0, 0x001F, 0};
        s.pixels.assign(12 * 3, 0x5A);
        seeds.push_back(BuildBmp(s));
    }
    {
        // The core header has colour entries of 3 bytes, and 7 pixels at 4 bits fit in a 4-byte
        // row.
        BmpSpec s;
        s.headerSize = 12;
        s.bpp = 4;
        s.width = 7;
        s.height = 2;
        s.palette.assign(16 * 3, 0x33);
        s.pixels.assign(8, 0x12);
        seeds.push_back(BuildBmp(s));
    }
    {
        BmpSpec s = Small8();
        s.bpp = 4;
        s.compression = BI_RLE4;
        s.pixels = {3, 0x12, 0, 0, 0, 3, 0x45, 0x60, 0, 1};
        seeds.push_back(BuildBmp(s));
    }
    // The fixed seed repeats the same corruptions on each run, so a failure can be reproduced.
    std::mt19937 random(1234);
    int decoded = 0, refused = 0;
    for (int round = 0; round < 4000; ++round) {
        // Takes the five seeds in turn, 800 rounds each, and starts from a fresh copy so that
        // damage does not build up between rounds.
        std::vector<uint8_t> f = seeds[round % seeds.size()];
        int edits = 1 + (int)(random() % 6);
        for (int e = 0; e < edits; ++e) {
            // Overwrites a byte, flips one bit, cuts the file at a random length, possibly to
            // nothing, or appends a byte.
            switch (random() % 4) {
                case 0: f[random() % f.size()] = (uint8_t)random(); break;
                case 1: f[random() % f.size()] ^= (uint8_t)(1u << (random() % 8)); break;
                case 2: f.resize(random() % (f.size() + 1)); break;
                default: f.push_back((uint8_t)random()); break;
            }
            // The next edit computes a remainder by the size, which must not be zero.
            if (f.empty()) f.push_back(0);
        }
        std::vector<uint8_t> exact(f);
        auto result = zg::gdi::DecodeBmp(exact.data(), exact.size());
        (result.bitmap ? decoded : refused)++;
        // What the drawing code can rely on in any bitmap the decoder returns: storage of exactly
        // pitch times height, and a colour table for indexed depths.
        if (result.bitmap) {
            const auto& b = *result.bitmap;
            ASSERT_EQ(b.bits.size(), (size_t)b.pitch * b.height);
            if (b.bpp <= 8) {
                ASSERT_FALSE(b.colours.empty());
            }
        }
    }
    // Guards the test itself: if nearly all files were refused, or nearly none, the rounds would
    // exercise just one side of the decoder.
    EXPECT_GT(decoded, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
