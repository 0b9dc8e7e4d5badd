// ziggurat-tex with PNG, JPEG and TGA pictures: read wherever a BMP is read
// (compare, convert, info) with the same texels as the BMP of the same
// picture, and PNG written wherever a BMP is written (decode, extract,
// compare --heat) when the output's name ends in ".png", with the texels the
// BMP gets. ImageMagick makes the pictures and reads the results.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

// A file that cannot be opened gives an empty vector rather than an error, so an exit code or a
// size has to show that the file was made.
std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// SetUp makes one random picture and derives the other formats from it, so the tests can compare
// files with each other without knowing the texels. Each test must check imageMagick_ before it
// touches the files.
class TexPictures : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = "/tmp/zg_texpictures_" + std::to_string(getpid());
        // The steps are joined with &&, so the first that fails ends the chain. Everything after
        // in.bmp is converted from in.bmp, which is what makes the texels comparable. The alpha of
        // alpha.png rises from 0 at the left edge towards opaque at the right, and cut.png keeps
        // just the first 100 bytes of a good PNG.
        const std::string command = "rm -rf " + dir_ + " && mkdir -p " + dir_ + " && cd " + dir_ +
                                    " && convert -size 64x64 plasma:fractal -seed 5 -type truecolor BMP3:in.bmp 2>/dev/null"
                                    " && convert in.bmp PNG24:in.png && convert in.bmp -quality 95 in.jpg"
                                    " && convert in.bmp -depth 8 rgb:in.rgb"
                                    " && convert in.bmp -alpha set -channel A -fx 'i/w' +channel PNG32:alpha.png"
                                    " && head -c 100 in.png > cut.png"
                                    " && convert in.bmp -define dds:compression=dxt1 dxt1.dds";
        // A failure of any step counts as ImageMagick being absent, and the tests are then skipped
        // rather than failed.
        imageMagick_ = std::system(command.c_str()) == 0;
        if (imageMagick_) WriteTga();
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // A TGA of the same picture, rows top first, written byte by byte (the
    // ImageMagick of Debian 12 writes TGA rows in the opposite order to the
    // one its header states).
    void WriteTga() {
        // in.rgb has no header, just three bytes a texel in the order red, green, blue, so its 64
        // by 64 texels take 12288 bytes.
        const std::vector<unsigned char> rgb = Bytes(Path("in.rgb"));
        // The width and height are fixed at 64 here and must be changed together with the -size in
        // SetUp.
        std::vector<unsigned char> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 24, 0x20};
        // TGA wants blue first, so each triple is reversed. The bound i + 2 keeps a partial triple
        // at the end from being read.
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) tga.insert(tga.end(), {rgb[i + 2], rgb[i + 1], rgb[i]});
        std::ofstream(Path("in.tga"), std::ios::binary).write(reinterpret_cast<const char*>(tga.data()),
                                                              static_cast<std::streamsize>(tga.size()));
    }
    // The texels of a picture as ImageMagick reads them.
    std::vector<unsigned char> Rgb(const std::string& name) {
        // The full name, extension included, goes into the output name, so the readings of
        // decode.bmp and decode.png do not overwrite each other.
        const std::string out = Path(name + ".read.rgb");
        // A picture that convert cannot read gives an empty vector, which callers must tell apart
        // from real texels.
        if (std::system(("convert " + Path(name) + " -depth 8 rgb:" + out).c_str()) != 0) return {};
        return Bytes(out);
    }

    std::string dir_;
    // Stays false until the whole chain in SetUp has succeeded.
    bool imageMagick_ = false;
};

TEST_F(TexPictures, CompareReadsPngJpegAndTgaAsTheBmpOfThePicture) {
    // GTEST_SKIP returns from the test body, so nothing below runs without the pictures.
    if (!imageMagick_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    for (const char* lossless : {"in.png", "in.tga"}) {
        SCOPED_TRACE(lossless);
        const ToolRun run = Tool("compare " + Path("in.bmp") + " " + Path(lossless));
        EXPECT_EQ(run.code, 0) << run.output;
        EXPECT_NE(run.output.find("psnr rgb inf dB"), std::string::npos) << run.output;
    }
    const ToolRun jpeg = Tool("compare " + Path("in.bmp") + " " + Path("in.jpg"));
    EXPECT_EQ(jpeg.code, 0) << jpeg.output;
    double psnr = 0;
    const size_t at = jpeg.output.find("psnr rgb ");
    ASSERT_NE(at, std::string::npos) << jpeg.output;
    // The offset 9 is the length of the label. For "inf dB" atof gives infinity, which the upper
    // bound below rejects.
    psnr = std::atof(jpeg.output.c_str() + at + 9);
    // JPEG at quality 95 must come close to the original but not equal it; the upper bound shows
    // that its loss really entered the comparison.
    EXPECT_GT(psnr, 30.0);
    EXPECT_LT(psnr, 60.0);
}

TEST_F(TexPictures, ConvertOfAPictureMakesTheTextureOfItsBmp) {
    if (!imageMagick_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    ASSERT_EQ(Tool("convert " + Path("in.bmp") + " " + Path("from_bmp.dds") + " --format dxt1 --mip 2x2").code, 0);
    // The JPEG is left out because its texels differ from the BMP's, and the textures are compared
    // byte for byte.
    for (const char* picture : {"in.png", "in.tga"}) {
        SCOPED_TRACE(picture);
        // The options must be the same as for from_bmp.dds above, or the bytes would differ for
        // reasons unrelated to the picture format.
        const ToolRun run = Tool("convert " + Path(picture) + " " + Path("from_picture.dds") + " --format dxt1 --mip 2x2");
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(Bytes(Path("from_picture.dds")), Bytes(Path("from_bmp.dds")));
    }
    // The alpha may come from a picture too.
    const ToolRun alpha = Tool("convert " + Path("in.png") + " " + Path("alpha.dds") + " --format 8888 --alpha " + Path("alpha.png"));
    EXPECT_EQ(alpha.code, 0) << alpha.output;
}

TEST_F(TexPictures, InfoTellsKindSizeAndAlpha) {
    if (!imageMagick_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const struct {
        const char* file;
        const char* line;
    } cases[] = {
        {"in.png", "PNG picture, 64 x 64, opaque"},
        {"in.jpg", "JPEG picture, 64 x 64, opaque"},
        {"in.tga", "TGA picture, 64 x 64, opaque"},
        {"alpha.png", "PNG picture, 64 x 64, with alpha"},
    };
    // The text is searched for anywhere in the output, so info may print more around it.
    for (const auto& c : cases) {
        const ToolRun run = Tool("info " + Path(c.file));
        EXPECT_EQ(run.code, 0) << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
    }
}

TEST_F(TexPictures, OutputsEndingInPngArePngWithTheTexelsOfTheBmp) {
    if (!imageMagick_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // IN and DXT1 in the commands are placeholders as well, replaced below by files from SetUp.
    // The heat command needs --encode, since a picture compared with itself would give an
    // all-black map.
    const struct {
        const char* command;  // %s: the output file
        const char* name;
    } writers[] = {
        {"decode DXT1 %s", "decode"},
        {"extract PATH.BMP %s", "extract"},
        {"compare IN IN --encode --heat %s", "heat"},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        std::string outputs[2];
        // Round 0 writes a BMP and round 1 a PNG with the same command, so the extension is the
        // one thing that changes.
        for (int n = 0; n < 2; ++n) {
            const std::string out = std::string(w.name) + (n == 0 ? ".bmp" : ".png");
            std::string command = w.command;
            command.replace(command.find("%s"), 2, Path(out));
            // The search is case-sensitive, so the inserted dxt1.dds is not taken for the
            // placeholder. In the same way the loop below ends once both "IN " are replaced,
            // because in.bmp is in lower case.
            if (command.find("DXT1") != std::string::npos) command.replace(command.find("DXT1"), 4, Path("dxt1.dds"));
            while (command.find("IN ") != std::string::npos) command.replace(command.find("IN "), 3, Path("in.bmp") + " ");
            const ToolRun run = Tool(command);
            ASSERT_EQ(run.code, 0) << command << "\n" << run.output;
            outputs[n] = out;
        }
        const std::vector<unsigned char> png = Bytes(Path(outputs[1]));
        // The length is asserted before indexing. The signature shows that a PNG was written and
        // not a BMP under another name.
        ASSERT_GE(png.size(), 8u);
        EXPECT_EQ(png[1], 'P');
        EXPECT_EQ(png[2], 'N');
        const std::vector<unsigned char> fromBmp = Rgb(outputs[0]), fromPng = Rgb(outputs[1]);
        // Two failed readings would both be empty and compare equal, so one must be shown to hold
        // texels.
        ASSERT_FALSE(fromBmp.empty());
        EXPECT_EQ(fromPng, fromBmp);
    }
}

TEST_F(TexPictures, BrokenPicturesAreRefusedNamingTheFile) {
    if (!imageMagick_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // The cut file is tried as the second picture of compare, as the source of convert and as the
    // subject of info. Each must exit with 1 and name it.
    for (const std::string& command : {"compare " + Path("in.bmp") + " " + Path("cut.png"),
                                       "convert " + Path("cut.png") + " " + Path("x.dds"), "info " + Path("cut.png")}) {
        SCOPED_TRACE(command);
        const ToolRun run = Tool(command);
        EXPECT_EQ(run.code, 1) << run.output;
        EXPECT_NE(run.output.find("cut.png"), std::string::npos) << run.output;
    }
}

}  // namespace
