// ziggurat-tex run as a child process: info and decode on DDS files that
// ImageMagick writes, and clear refusals of bad input.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

// Feeds the texture tool DDS and BMP files that ImageMagick makes before each test, then checks
// exit codes, pieces of the printed text and decoded pixels. The fixture owns a scratch folder,
// and the tests hand paths in it to Tool, which returns the exit code with both output streams
// merged. Pictures the tool writes go back through convert to raw RGB, so they can be compared
// with ImageMagick's own decoding byte by byte. The tests expect 1 where a file cannot serve the
// request and 2 where the command line itself is wrong.
std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

class TexTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Tests within one process use the same path in turn, which works because TearDown
        // removes it after each.
        dir_ = "/tmp/zg_textool_" + std::to_string(getpid());
        // The steps are chained with &&, so the first failure stops the rest. The .rgb references
        // of the two DDS files are decoded from those files and not from in.png, so compression
        // loss is the same on both sides of a comparison. short.dds keeps 300 bytes: the 128-byte
        // header and 172 of the 1024 bytes that a 64x32 DXT1 top level takes.
        const std::string command = "mkdir -p " + dir_ + " && cd " + dir_ +
                                    " && convert -size 64x32 plasma:fractal -seed 7 in.png 2>/dev/null"
                                    " && convert in.png -define dds:compression=dxt1 dxt1.dds"
                                    " && convert in.png -define dds:compression=none none.dds"
                                    " && convert dxt1.dds -depth 8 rgb:dxt1.rgb"
                                    " && convert none.dds -depth 8 rgb:none.rgb"
                                    " && head -c 300 dxt1.dds > short.dds"
                                    " && convert -size 64x64 plasma:fractal -seed 3 -type truecolor BMP3:in.bmp 2>/dev/null"
                                    " && convert in.bmp -depth 8 rgb:in.rgb";
        // The status is 0 only when the whole chain succeeded, so any failed step, not just an
        // absent convert, makes the tests that need these files skip.
        imageMagick_ = std::system(command.c_str()) == 0;
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // The top level of a BMP we wrote, as R, G, B bytes rows top first.
    std::vector<unsigned char> BmpAsRgb(const std::string& bmp) {
        // The scratch name is the same for each call, but the bytes are in memory before the
        // function returns, so a later call cannot disturb an earlier result. A failed conversion
        // gives an empty vector, which the size checks in the tests then catch.
        const std::string rgb = Path("decoded.rgb");
        if (std::system(("convert " + bmp + " -depth 8 rgb:" + rgb).c_str()) != 0) return {};
        return Bytes(rgb);
    }

    std::string dir_;
    bool imageMagick_ = false;
};

// There is no skip here, since neither command line names a picture and the test can run without
// ImageMagick.
TEST_F(TexTool, HelpExplainsTheCommands) {
    ToolRun run = Tool("--help");
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.output.find("info FILE.dds"), std::string::npos);
    EXPECT_NE(run.output.find("decode FILE.dds OUT.bmp [LEVEL]"), std::string::npos);
    EXPECT_NE(run.output.find("convert IN.bmp OUT.dds [OPTIONS]"), std::string::npos);
    ToolRun unknown = Tool("paint x");
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.output.find("usage"), std::string::npos);
}

TEST_F(TexTool, InfoShowsHeaderFormatLevelsAndFaces) {
    if (!imageMagick_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    ToolRun run = Tool("info " + Path("dxt1.dds"));
    EXPECT_EQ(run.code, 0) << run.output;
    // The code 0x31545844 is the text DXT1 read as a little-endian number: 0x44 is D, 0x58 X, 0x54
    // T and 0x31 the digit 1. Halving 64 down to 1 gives 7 levels, numbered 0 to 6. The 1x1 level
    // still takes 8 bytes because DXT1 stores whole 4x4 blocks.
    for (const char* line : {"dwFlags 0xA1007", "dwFourCC 0x31545844 (DXT1)", "format DXT1, 64x32, 7 levels, 1 face\n",
                             "  level  6:     1 x 1              8 bytes\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    ToolRun rgb = Tool("info " + Path("none.dds"));
    EXPECT_EQ(rgb.code, 0);
    // A red mask of 0xFF0000 in a little-endian 24-bit texel puts blue first in memory, and an
    // alpha mask of 0 means the texel has no alpha bits.
    EXPECT_NE(rgb.output.find("bits 24  masks R 0xFF0000 G 0xFF00 B 0xFF A 0x0"), std::string::npos) << rgb.output;
    EXPECT_NE(rgb.output.find("format 24-bit, 64x32, 7 levels, 1 face"), std::string::npos) << rgb.output;
}

TEST_F(TexTool, InfoRefusesBrokenFiles) {
    if (!imageMagick_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // The header survives the cut to 300 bytes, so the refusal expected here is about the length
    // of the data behind it, not about an unreadable header.
    ToolRun shortFile = Tool("info " + Path("short.dds"));
    EXPECT_EQ(shortFile.code, 1);
    EXPECT_NE(shortFile.output.find("is refused: file length"), std::string::npos) << shortFile.output;
    // A BMP is not described (PNG, JPEG and TGA pictures are: see
    // tex_picture_test.cpp).
    ToolRun notDds = Tool("info " + Path("in.bmp"));
    EXPECT_EQ(notDds.code, 1);
    EXPECT_NE(notDds.output.find("is not a DDS file"), std::string::npos);
    // A file that is not there counts as a failed run, while leaving out the operand, as in the
    // next check, is a usage error.
    EXPECT_EQ(Tool("info " + Path("absent.dds")).code, 1);
    EXPECT_EQ(Tool("info").code, 2);
}

TEST_F(TexTool, DecodeOfDxt1MatchesImageMagicksDecodingWithinRounding) {
    if (!imageMagick_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    ToolRun run = Tool("decode " + Path("dxt1.dds") + " " + Path("out.bmp"));
    ASSERT_EQ(run.code, 0) << run.output;
    std::vector<unsigned char> ours = BmpAsRgb(Path("out.bmp"));
    std::vector<unsigned char> theirs = Bytes(Path("dxt1.rgb"));
    // Both lengths are asserted before the loop, which indexes the two vectors with one counter.
    // 64 x 32 texels of 3 bytes make 6144, so an empty vector from a failed conversion stops the
    // test here.
    ASSERT_EQ(ours.size(), 64u * 32 * 3);
    ASSERT_EQ(ours.size(), theirs.size());
    // DXT1 blends two endpoint colours in thirds, and decoders may round the result differently: a
    // third of the way from 100 to 101 is 100.33, two thirds is 100.67, which is 100 or 101. The
    // bytes are promoted to int before the subtraction, so a negative difference is handled by
    // abs.
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_LE(std::abs(ours[i] - theirs[i]), 1) << "byte " << i;
}

TEST_F(TexTool, DecodeOfUncompressedLevelsIsExact) {
    if (!imageMagick_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    ASSERT_EQ(Tool("decode " + Path("none.dds") + " " + Path("top.bmp") + " 0").code, 0);
    // Uncompressed 24-bit texels keep their bytes, so here equality is required and not a
    // tolerance.
    EXPECT_EQ(BmpAsRgb(Path("top.bmp")), Bytes(Path("none.rgb")));
    // Level 2 halves 64x32 twice to 16x8, which is 384 bytes of RGB. SetUp makes no reference
    // picture for the lower levels, so only the size is compared.
    ToolRun level = Tool("decode " + Path("none.dds") + " " + Path("level2.bmp") + " 2");
    ASSERT_EQ(level.code, 0) << level.output;
    EXPECT_NE(level.output.find("level 2, 16 x 8"), std::string::npos) << level.output;
    EXPECT_EQ(BmpAsRgb(Path("level2.bmp")).size(), 16u * 8 * 3);
}

TEST_F(TexTool, DecodeRefusesBadArgumentsAndFiles) {
    if (!imageMagick_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // The file has levels 0 to 6, so 7 is the first number past the end. It is a well-formed
    // argument that this file cannot satisfy, hence 1, whereas the word "two" below is no number
    // and gives 2.
    ToolRun missingLevel = Tool("decode " + Path("dxt1.dds") + " " + Path("x.bmp") + " 7");
    EXPECT_EQ(missingLevel.code, 1);
    EXPECT_NE(missingLevel.output.find("has no level 7"), std::string::npos);
    EXPECT_EQ(Tool("decode " + Path("dxt1.dds") + " " + Path("x.bmp") + " two").code, 2);
    ToolRun shortFile = Tool("decode " + Path("short.dds") + " " + Path("x.bmp"));
    EXPECT_EQ(shortFile.code, 1);
    EXPECT_NE(shortFile.output.find("is refused: file length"), std::string::npos) << shortFile.output;
    EXPECT_EQ(Tool("decode " + Path("dxt1.dds")).code, 2);
    // The arguments are well formed and the input is good, so an output folder that does not exist
    // counts as a failed run and not as wrong usage.
    EXPECT_EQ(Tool("decode " + Path("dxt1.dds") + " /nonexistent/dir/x.bmp").code, 1);
}

TEST_F(TexTool, ConvertMakesMipmappedDxt1ThatDecodesClosely) {
    if (!imageMagick_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    ToolRun run = Tool("convert " + Path("in.bmp") + " " + Path("out.dds") + " --format dxt1 --mip 2x2");
    ASSERT_EQ(run.code, 0) << run.output;
    ToolRun info = Tool("info " + Path("out.dds"));
    EXPECT_EQ(info.code, 0) << info.output;
    EXPECT_NE(info.output.find("format DXT1, 64x64, 7 levels, 1 face"), std::string::npos) << info.output;
    ASSERT_EQ(Tool("decode " + Path("out.dds") + " " + Path("back.bmp")).code, 0);
    std::vector<unsigned char> back = BmpAsRgb(Path("back.bmp")), original = Bytes(Path("in.rgb"));
    // This must hold before the loop below, which reads both vectors at the same index, and before
    // the division by the size.
    ASSERT_EQ(back.size(), original.size());
    double error = 0;
    for (size_t i = 0; i < back.size(); ++i) error += std::abs(back[i] - original[i]);
    // DXT1 is lossy, so single bytes may be far off and only the mean absolute difference is
    // bounded. For 64 x 64 x 3 = 12288 bytes the differences must add up to less than 147456.
    EXPECT_LT(error / back.size(), 12.0);
}

// Every format converts and reads back; the ones the platform has no surfaces
// of are refused with a message.
TEST_F(TexTool, ConvertWritesEveryFormatSoThatInfoAndDecodeReadIt) {
    if (!imageMagick_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    for (const char* format : {"565", "555", "1555", "4444", "8888", "x888", "0888", "dxt1", "dxt3", "dxt5", "pal4",
                               "pal8", "l4", "a4l4", "l8", "a8l8", "yuy2", "uyvy", "dudv88", "dudvl556", "dudvl888"}) {
        const std::string out = Path(std::string(format) + ".dds");
        ToolRun run = Tool("convert " + Path("in.bmp") + " " + out + " --format " + format + " --mip 4x4");
        ASSERT_EQ(run.code, 0) << format << ": " << run.output;
        ToolRun info = Tool("info " + out);
        EXPECT_EQ(info.code, 0) << format << ": " << info.output;
        // The searched text begins at the comma, after the format's name, so one string serves the
        // whole list.
        EXPECT_NE(info.output.find(", 64x64, 7 levels, 1 face"), std::string::npos) << format << info.output;
        // Level 1 lies behind the top level in the file, so reading it also depends on the size
        // worked out for level 0 in this format. The picture should be 32x32, or 3072 bytes of
        // RGB.
        ToolRun decoded = Tool("decode " + out + " " + Path("level1.bmp") + " 1");
        EXPECT_EQ(decoded.code, 0) << format << ": " << decoded.output;
        EXPECT_EQ(BmpAsRgb(Path("level1.bmp")).size(), 32u * 32 * 3) << format;
    }
}

TEST_F(TexTool, ConvertKeepsPalettesAndRgbLevels) {
    if (!imageMagick_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // Without --mip the file is expected to hold a single level, as the info line below shows.
    ASSERT_EQ(Tool("convert " + Path("in.bmp") + " " + Path("p.dds") + " --format pal8 --fixed-palette").code, 0);
    ToolRun info = Tool("info " + Path("p.dds"));
    EXPECT_NE(info.output.find("format 8-bit palettised, 64x64, 1 level, 1 face"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("palette: 256 entries before the first level"), std::string::npos) << info.output;
    ASSERT_EQ(Tool("convert " + Path("in.bmp") + " " + Path("x.dds") + " --format x888").code, 0);
    ASSERT_EQ(Tool("decode " + Path("x.dds") + " " + Path("x.bmp")).code, 0);
    // The x888 format keeps 8 bits for each colour, so the round trip must return the original
    // bytes exactly.
    EXPECT_EQ(BmpAsRgb(Path("x.bmp")), Bytes(Path("in.rgb")));
}

TEST_F(TexTool, ConvertRefusesBadOptions) {
    if (!imageMagick_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::string files = Path("in.bmp") + " " + Path("bad.dds");
    // The input picture exists, so a code of 2 can only come from the options. SetUp makes no
    // a.bmp, yet 2 is still expected for that line, not the 1 of a missing file. The bare --format
    // works as a case because the options end the command line, leaving it without a value.
    for (const char* options : {"--format rgb9", "--mip 3x3", "--mip fourier:3", "--mip fourier:16", "--size 100x64",
                                "--size 64", "--key 12345", "--key 000000 --alpha a.bmp", "--frobnicate", "--format"}) {
        ToolRun run = Tool("convert " + files + " " + options);
        EXPECT_EQ(run.code, 2) << options;
        EXPECT_NE(run.output.find("ziggurat-tex: "), std::string::npos) << options;
    }
    EXPECT_EQ(Tool("convert " + Path("in.bmp")).code, 2);
    EXPECT_EQ(Tool("convert " + Path("absent.bmp") + " " + Path("bad.dds")).code, 1);
}

}  // namespace
