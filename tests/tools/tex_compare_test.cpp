// ziggurat-tex compare run as a child process on pictures the tests write
// themselves, its figures checked against sums done here; and the heat scale.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dxt/dxt.h"
#include "platform/dxt/heat_map.h"

#include "tool_run.h"

namespace {

// A picture of 0x00RRGGBB texels, rows top first.
struct Picture {
    // The zero defaults matter: a default Picture is what ReadBmp returns on failure, so the size
    // checks of the heat map tests catch an unreadable file.
    int width = 0, height = 0;
    std::vector<unsigned> rgb;
    // Row-major index without a bounds check; in an 8-wide picture (3, 2) is element 2 * 8 + 3 =
    // 19. The cast makes the product size_t rather than int.
    unsigned& at(int x, int y) { return rgb[static_cast<size_t>(y) * width + x]; }
};

Picture Blank(int width, int height, unsigned colour = 0) {
    return Picture{width, height, std::vector<unsigned>(static_cast<size_t>(width) * height, colour)};
}

// Channel 0 is red, 1 green and 2 blue: the shifts are 16, 8 and 0, so 0x848242 gives 0x84, 0x82,
// 0x42. The result is signed so that two channels can be subtracted.
int Channel(unsigned texel, int c) { return static_cast<int>((texel >> (16 - 8 * c)) & 0xFF); }

// Nothing is masked, so each argument must lie in 0..255; a larger or negative value would spill
// into the neighbouring channels.
unsigned Rgb(int r, int g, int b) { return static_cast<unsigned>(r << 16 | g << 8 | b); }

// A 24-bit BMP with a 40-byte header, rows bottom first, written byte by byte.
void WriteBmp(const std::string& path, const Picture& p) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 3 needs 9 bytes and takes 12, while
    // a width of 8 fills its 24 exactly.
    const size_t stride = (static_cast<size_t>(p.width) * 3 + 3) / 4 * 4;
    // The zero fill also supplies the row padding and the header fields that are not set below.
    std::vector<unsigned char> file(54 + stride * p.height, 0);
    // BMP numbers are little-endian, so the lowest byte goes first whatever the byte order of the
    // host.
    auto put = [&](size_t at, unsigned value, int bytes) {
        for (int b = 0; b < bytes; ++b) file[at + b] = static_cast<unsigned char>(value >> (8 * b));
    };
    file[0] = 'B', file[1] = 'M';
    put(2, static_cast<unsigned>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<unsigned>(p.width), 4);
    put(22, static_cast<unsigned>(p.height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Picture row 0 lands in the last row of the file, because a positive BMP height means
            // bottom row first.
            unsigned char* texel = file.data() + 54 + stride * (p.height - 1 - y) + 3 * x;
            const unsigned v = p.rgb[static_cast<size_t>(y) * p.width + x];
            // BMP stores a texel as blue, green, red, the reverse of the order in 0x00RRGGBB.
            texel[0] = v & 0xFF, texel[1] = (v >> 8) & 0xFF, texel[2] = (v >> 16) & 0xFF;
        }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool is started on it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                 static_cast<std::streamsize>(file.size()));
}

// Reads back a 24-bit BMP as the tool writes it (positive height: rows bottom first).
Picture ReadBmp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), {}};
    // A missing file reads as zero bytes and ends here too. The size test comes first so that the
    // header bytes looked at afterwards exist.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || file[28] != 24) return {};
    auto get = [&](size_t at) {
        return static_cast<int>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
    };
    // The size has to be known before the texels can be bounded; the length check below then
    // covers all rows from the pixel offset that the header itself states.
    Picture p = Blank(get(18), get(22));
    const size_t stride = (static_cast<size_t>(p.width) * 3 + 3) / 4 * 4;
    if (file.size() < static_cast<size_t>(get(10)) + stride * p.height) return {};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // The same flip as in WriteBmp, but starting at the offset in the header instead of a
            // fixed 54, so a longer header is read correctly.
            const unsigned char* texel = file.data() + get(10) + stride * (p.height - 1 - y) + 3 * x;
            p.at(x, y) = Rgb(texel[2], texel[1], texel[0]);
        }
    return p;
}

// What compare should print, worked out with plain sums.
struct Expected {
    double psnr[4];  // r, g, b, rgb; infinity when equal
    double mse;
    int worst, worstX, worstY;
    unsigned worstA, worstB;
    Picture heat;
};

// Walks both pictures in reading order, with the loops bounded by a's size, so b must have the
// same dimensions. ExpectFigures compares the result with the printed text, and the tests compare
// heat with the file the tool wrote.
Expected Figures(const Picture& a, const Picture& b) {
    Expected e{};
    // Starting below zero lets the first texel win even with no difference, so equal pictures
    // report 0 at 0,0 with that texel's colours.
    e.worst = -1;
    e.heat = Blank(a.width, a.height);
    double squares[3] = {};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned ta = a.rgb[static_cast<size_t>(y) * a.width + x];
            const unsigned tb = b.rgb[static_cast<size_t>(y) * b.width + x];
            int largest = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = Channel(ta, c) - Channel(tb, c);
                squares[c] += d * d;
                // A texel's error is its largest single channel difference, not a sum: a change of
                // (0, -23, 7) counts as 23.
                largest = std::max(largest, std::abs(d));
            }
            // The strict comparison keeps the first of several equal errors in reading order.
            if (largest > e.worst) e.worst = largest, e.worstX = x, e.worstY = y, e.worstA = ta, e.worstB = tb;
            // Integer scale that reaches full red at 16: an error of 5 gives 1275 / 16 = 79, or
            // 0x4F, and 23 gives 366, which is capped at 255. The shift puts it in the red
            // channel.
            e.heat.at(x, y) = static_cast<unsigned>(std::min(255, largest * 255 / 16)) << 16;
        }
    const double n = static_cast<double>(a.width) * a.height;
    // Equal channels have a mean square error of 0, which would divide by zero, so they are given
    // infinity outright. An error of 1 gives about 48.13 dB.
    auto psnr = [](double mse) { return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255 / mse); };
    for (int c = 0; c < 3; ++c) e.psnr[c] = psnr(squares[c] / n);
    // The combined figure averages the squares over all three channels and is not a mean of the
    // three decibel values. One level of green everywhere gives 1 / 3, or about 52.90 dB, though
    // green alone stands at 48.13.
    e.mse = (squares[0] + squares[1] + squares[2]) / (3 * n);
    e.psnr[3] = psnr(e.mse);
    return e;
}

// The rest of the output line that starts with `label`, or "" when none does.
std::string Line(const std::string& output, const std::string& label) {
    std::istringstream lines(output);
    // Labels are passed with their trailing space, which keeps "psnr r " from matching the line of
    // "psnr rgb ".
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(label, 0) == 0) return line.substr(label.size());
    return "";
}

std::string Hex(unsigned colour) {
    // Six digits and the terminator take 7 bytes, enough as long as the colour stays within
    // 0xFFFFFF.
    char text[8];
    std::snprintf(text, sizeof text, "%06X", colour);
    return text;
}

// Checks every figure of a compare run against the expected ones, to the printed precision.
void ExpectFigures(const std::string& output, const Picture& a, const Expected& e) {
    EXPECT_EQ(Line(output, "size "), std::to_string(a.width) + "x" + std::to_string(a.height)) << output;
    const char* labels[4] = {"psnr r ", "psnr g ", "psnr b ", "psnr rgb "};
    for (int c = 0; c < 4; ++c) {
        const std::string figure = Line(output, labels[c]);
        // Infinity needs a comparison of text, since the difference of two infinities is not a
        // number and EXPECT_NEAR could not pass.
        if (std::isinf(e.psnr[c])) {
            EXPECT_EQ(figure, "inf dB") << labels[c] << output;
        } else {
            // A failed ASSERT leaves this helper alone; the calling test carries on after it.
            ASSERT_EQ(figure.substr(figure.size() - 3), " dB") << labels[c] << output;
            // The tolerance is half a unit of the second decimal plus a little slack for rounding;
            // the mean square error below gets the same for three decimals.
            EXPECT_NEAR(std::stod(figure), e.psnr[c], 0.0051) << labels[c] << output;
        }
    }
    EXPECT_NEAR(std::stod(Line(output, "mse rgb ")), e.mse, 0.00051) << output;
    // For the first hand-made case the line reads "23 at 6,5 (a #C2AC77, b #C2957E)".
    EXPECT_EQ(Line(output, "worst "), std::to_string(e.worst) + " at " + std::to_string(e.worstX) + "," +
                                          std::to_string(e.worstY) + " (a #" + Hex(e.worstA) + ", b #" +
                                          Hex(e.worstB) + ")")
        << output;
}

// Gives each test a scratch directory of its own process, made before the body and removed after
// it, also when an assertion has failed.
class TexCompare : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = "/tmp/zg_texcompare_" + std::to_string(getpid());
        // A fatal failure here keeps the test body from running without its directory.
        ASSERT_EQ(std::system(("mkdir -p " + dir_).c_str()), 0);
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

// An 8x8 picture with every channel varying, so that no two texels match.
Picture Pattern() {
    // Red spans 20 to 223, green 17 to 234 and blue 51 to 163. This leaves room for the changes
    // the tests add; new ones must keep each channel within 0..255.
    Picture p = Blank(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) p.at(x, y) = Rgb(20 + 29 * x, 17 + 31 * y, 100 + 9 * x - 7 * y);
    return p;
}

// A smooth picture DXT1 cannot keep exactly.
Picture Gradient(int size) {
    // The size must be at least 2, since red and green divide by size - 1. They reach 255 at the
    // far edge, while blue follows the bits of x and y and jumps, from 189 at (31, 32) to 0 at
    // (32, 32) in the 64-wide picture.
    Picture p = Blank(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            p.at(x, y) = Rgb(x * 255 / (size - 1), y * 255 / (size - 1), ((x ^ y) * 3) & 0xFF);
    return p;
}

TEST(HeatColour, BlackAtZeroFullRedFromSixteenLinearBetween) {
    struct Case {
        int error;
        uint32_t colour;
    };
    // Spelling out Case once lets the compiler deduce the type of the whole list. The values are
    // error * 255 / 16 rounded down: 1 gives 15 (0x0F), 4 gives 63 (0x3F) and 15 gives 239 (0xEF).
    for (const Case& c : {Case{-4, 0x000000}, {0, 0x000000}, {1, 0x0F0000}, {4, 0x3F0000}, {8, 0x7F0000},
                          {15, 0xEF0000}, {16, 0xFF0000}, {17, 0xFF0000}, {255, 0xFF0000}, {100000, 0xFF0000}})
        EXPECT_EQ(zg::dxt::HeatColour(c.error), c.colour) << c.error;
    // The sweep goes past the cap at 16 and the largest possible channel difference of 255. Green
    // and blue must stay empty, and a larger error may never look darker.
    for (int error = 0; error < 300; ++error) {
        EXPECT_EQ(zg::dxt::HeatColour(error) & 0xFFFF, 0u) << error;
        EXPECT_LE(zg::dxt::HeatColour(error), zg::dxt::HeatColour(error + 1)) << error;
    }
}

// Differences placed by hand, in one channel or several, with ties for the
// worst texel (the first in reading order is named) and a picture unchanged.
TEST_F(TexCompare, FiguresAndHeatMapMatchSumsDoneHere) {
    struct Change {
        int x, y, dr, dg, db;
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;
        int greenEverywhere;  // added to every texel's green
    };
    // In the first case the errors are 5, 23, 23 and 1. The tie goes to (6, 5), because row 5 is
    // read before row 7 even though (1, 7) lies further left.
    const Case cases[] = {
        {"several channels, tie for the worst",
         {{3, 2, 5, 0, 0}, {6, 5, 0, -23, 7}, {1, 7, 0, 0, 23}, {0, 0, 1, 1, 1}},
         0},
        {"red only", {{7, 7, -40, 0, 0}, {2, 4, 3, 0, 0}}, 0},
        {"every texel one level greener", {}, 1},
        {"unchanged", {}, 0},
    };
    const Picture a = Pattern();
    WriteBmp(Path("a.bmp"), a);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture b = a;
        for (const Change& d : c.changes) {
            unsigned& texel = b.at(d.x, d.y);
            texel = Rgb(Channel(texel, 0) + d.dr, Channel(texel, 1) + d.dg, Channel(texel, 2) + d.db);
        }
        // This adds to the green byte without a carry into red, as Pattern's green is at most 234.
        for (unsigned& texel : b.rgb) texel += static_cast<unsigned>(c.greenEverywhere) << 8;
        WriteBmp(Path("b.bmp"), b);
        const Expected e = Figures(a, b);
        ToolRun run = Tool("compare " + Path("a.bmp") + " " + Path("b.bmp") + " --heat " + Path("heat.bmp"));
        ASSERT_EQ(run.code, 0) << run.output;
        ExpectFigures(run.output, a, e);
        const Picture heat = ReadBmp(Path("heat.bmp"));
        // The size is asserted first, so a heat map that could not be read shows up as 0 wide
        // rather than as a long mismatch of texels.
        ASSERT_EQ(heat.width, 8);
        ASSERT_EQ(heat.height, 8);
        EXPECT_EQ(heat.rgb, e.heat.rgb);
    }
}

TEST_F(TexCompare, EncodeKeepsA565ColourExactlyAndLosesALittleOfAGradient) {
    // 0x84, 0x82, 0x42 are 16, 32 and 8 in 5, 6 and 5 bits, widened as a decoder widens them.
    const Picture flat = Blank(16, 16, 0x848242);
    WriteBmp(Path("flat.bmp"), flat);
    // Here --encode stands before the file names and in the next run after them; both orders must
    // be accepted.
    ToolRun same = Tool("compare --encode " + Path("flat.bmp") + " " + Path("flat.bmp"));
    ASSERT_EQ(same.code, 0) << same.output;
    ExpectFigures(same.output, flat, Figures(flat, flat));

    const Picture gradient = Gradient(64);
    WriteBmp(Path("gradient.bmp"), gradient);
    ToolRun run = Tool("compare " + Path("gradient.bmp") + " " + Path("gradient.bmp") + " --encode --heat " +
                       Path("heat.bmp"));
    ASSERT_EQ(run.code, 0) << run.output;
    // The same round trip done here with the library.
    std::vector<uint8_t> rgba(64 * 64 * 4);
    for (size_t i = 0; i < gradient.rgb.size(); ++i) {
        for (int c = 0; c < 3; ++c) rgba[4 * i + c] = static_cast<uint8_t>(Channel(gradient.rgb[i], c));
        // A Picture carries no alpha, so each texel goes to the encoder opaque.
        rgba[4 * i + 3] = 255;
    }
    // A 64x64 DXT1 image is 16 by 16 blocks of 8 bytes, 2048 bytes in all.
    std::vector<uint8_t> blocks(zg::dxt::LevelBytes(zg::dxt::Format::DXT1, 64, 64));
    zg::dxt::EncodeImage(zg::dxt::Format::DXT1, rgba.data(), 64, 64, 64 * 4, blocks.data());
    // The decoder overwrites the encoder's input, so the originals must be taken from gradient
    // from here on.
    zg::dxt::DecodeImage(zg::dxt::Format::DXT1, blocks.data(), 64, 64, rgba.data(), 64 * 4);
    Picture decoded = Blank(64, 64);
    for (size_t i = 0; i < decoded.rgb.size(); ++i)
        decoded.rgb[i] = Rgb(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
    // The untouched picture is a and the round trip is b, matching the order in which the tool
    // names the two worst colours.
    const Expected e = Figures(gradient, decoded);
    // A lossless result would make the comparison prove nothing about --encode. The bound of 30 dB
    // then keeps the mean square error below about 65.
    ASSERT_TRUE(std::isfinite(e.psnr[3]));
    EXPECT_GT(e.psnr[3], 30.0);
    ExpectFigures(run.output, gradient, e);
    const Picture heat = ReadBmp(Path("heat.bmp"));
    EXPECT_EQ(heat.width, 64);
    EXPECT_EQ(heat.height, 64);
    EXPECT_EQ(heat.rgb, e.heat.rgb);
}

TEST_F(TexCompare, DdsLevelsCompareEqualToTheirDecodedBmps) {
    WriteBmp(Path("gradient.bmp"), Gradient(64));
    ASSERT_EQ(Tool("convert " + Path("gradient.bmp") + " " + Path("g.dds") + " --format dxt1 --mip 2x2").code, 0);
    // This test does not write TEX5.DDS itself, so extract must be able to find an entry of that
    // name.
    ASSERT_EQ(Tool("extract TEX5.DDS " + Path("tex5.dds")).code, 0);
    for (const char* dds : {"g.dds", "tex5.dds"}) {
        SCOPED_TRACE(dds);
        ASSERT_EQ(Tool("decode " + Path(dds) + " " + Path("decoded.bmp")).code, 0);
        ToolRun run = Tool("compare " + Path(dds) + " " + Path("decoded.bmp"));
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(Line(run.output, "psnr rgb "), "inf dB") << run.output;
        EXPECT_EQ(Line(run.output, "mse rgb "), "0.000") << run.output;
        // Nine characters cover the error and position up to the space, leaving out the colours,
        // which depend on the file.
        EXPECT_EQ(Line(run.output, "worst ").substr(0, 9), "0 at 0,0 ") << run.output;
    }
    // A lower level of both, and of the DDS against the picture it was made of.
    ToolRun level = Tool("compare " + Path("g.dds") + " " + Path("g.dds") + " --level 2");
    ASSERT_EQ(level.code, 0) << level.output;
    EXPECT_EQ(Line(level.output, "size "), "16x16") << level.output;
    EXPECT_EQ(Line(level.output, "psnr rgb "), "inf dB") << level.output;
    ToolRun lossy = Tool("compare " + Path("gradient.bmp") + " " + Path("g.dds"));
    ASSERT_EQ(lossy.code, 0) << lossy.output;
    EXPECT_NE(Line(lossy.output, "psnr rgb "), "inf dB") << lossy.output;
}

TEST_F(TexCompare, RefusesBadFilesAndCommandLines) {
    WriteBmp(Path("a.bmp"), Pattern());
    WriteBmp(Path("big.bmp"), Gradient(16));
    // This file lacks a picture signature and is refused for its kind. The next two begin with
    // "BM" and "DDS ", so they are recognised first and fail on their headers, having 38 and 36
    // bytes.
    std::ofstream(Path("text.bmp")) << "neither kind of picture\n";
    std::ofstream(Path("broken.bmp"), std::ios::binary) << "BM and then nothing a BMP header needs";
    std::ofstream(Path("short.dds"), std::ios::binary) << "DDS and far too short for its header";
    ASSERT_EQ(Tool("convert " + Path("big.bmp") + " " + Path("big.dds") + " --format dxt1").code, 0);
    const std::string a = Path("a.bmp");
    struct Case {
        std::string arguments;
        int code;
        std::vector<std::string> words;  // each must be in the output
    };
    // Exit code 1 stands for pictures or files that cannot be used, and 2 for a command line that
    // is itself wrong, which also prints the usage. A BMP has just level 0, and a 16x16 DDS has at
    // most levels 0 to 4, so --level 1 and --level 9 are well formed but cannot be met.
    const Case cases[] = {
        {"compare " + a + " " + Path("big.bmp"), 1, {"differ in size", "8x8", "16x16"}},
        {"compare " + a + " " + Path("big.dds") + " --encode", 1, {"8x8", "16x16"}},
        {"compare " + a + " " + Path("absent.bmp"), 1, {"cannot open", "absent.bmp"}},
        {"compare " + Path("absent.dds") + " " + a, 1, {"cannot open", "absent.dds"}},
        {"compare " + a + " " + Path("text.bmp"), 1, {"not a DDS, BMP, PNG, JPEG or TGA file"}},
        {"compare " + a + " " + Path("broken.bmp"), 1, {"could not read the BMP", "broken.bmp"}},
        {"compare " + Path("short.dds") + " " + a, 1, {"short.dds"}},
        {"compare " + a + " " + a + " --level 1", 1, {"has no level 1"}},
        {"compare " + Path("big.dds") + " " + Path("big.dds") + " --level 9", 1, {"has no level 9"}},
        {"compare " + a + " " + a + " --heat /nonexistent-dir/h.bmp", 1, {"cannot write"}},
        {"compare " + a, 2, {"two images", "usage: ziggurat-tex compare"}},
        {"compare", 2, {"usage: ziggurat-tex compare"}},
        {"compare " + a + " " + a + " " + a, 2, {"usage: ziggurat-tex compare"}},
        {"compare " + a + " " + a + " --frobnicate", 2, {"unknown option '--frobnicate'", "usage"}},
        {"compare " + a + " " + a + " --level", 2, {"--level needs", "usage"}},
        {"compare " + a + " " + a + " --level two", 2, {"--level needs", "usage"}},
        {"compare " + a + " " + a + " --level -1", 2, {"--level needs", "usage"}},
        {"compare " + a + " " + a + " --heat", 2, {"--heat needs", "usage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ToolRun run = Tool(c.arguments);
        EXPECT_EQ(run.code, c.code) << run.output;
        EXPECT_NE(run.output.find("ziggurat-tex: "), std::string::npos) << run.output;
        for (const std::string& word : c.words)
            EXPECT_NE(run.output.find(word), std::string::npos) << word << run.output;
        // No figures may appear with a refusal, not even when just the heat map cannot be written,
        // so that failure has to be found before printing starts.
        EXPECT_EQ(run.output.find("psnr"), std::string::npos) << run.output;
    }
}

}  // namespace
