// build/ziggurat with ZIGGURAT_TEXTURES, headless: a folder with one flat
// colour in a file of each kind (PNG, JPEG, TGA, BMP, DDS, made by
// ImageMagick) puts those colours on the walls; a file that is no picture is
// named with its reason and skipped; the second start takes the textures from
// the cache; a missing or empty folder leaves the carried textures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bmp_picture.h"
#include "program_runner.h"

namespace {

const int kAutoKillExitStatus = 555 & 0xFF;

struct Coloured {
    const char* file;
    const char* options;  // ImageMagick's output options
    int r, g, b;
};

const Coloured kPictures[] = {
    {"a.png", "PNG24:", 208, 32, 32},
    {"b.jpg", "-quality 95 JPEG:", 32, 192, 64},
    {"c.tga", "TGA:", 32, 64, 224},
    {"d.bmp", "BMP3:", 224, 192, 32},
    {"e.dds", "-define dds:compression=dxt1 -define dds:mipmaps=0 DDS:", 192, 32, 192},
};

// The folder of pictures, made anew, with a text file under a picture's name.
std::string MakeFolder(const std::string& base) {
    const std::string folder = base + "/pictures";
    std::string command = "rm -rf '" + folder + "' && mkdir -p '" + folder + "' && echo not-a-picture > '" + folder + "/f.png'";
    for (const Coloured& p : kPictures) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%02X%02X%02X", p.r, p.g, p.b);
        command += std::string(" && convert -size 40x24 'xc:") + colour + "' " + p.options + "'" + folder + "/" + p.file + "'";
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return folder;
}

// Only the textured walls are drawn (B, G, C, R and F3 switch the rest
// off), turned left in the first cell to face two walls, with several more
// walls of the maze in view beside them.
e2e::RunResult Capture(const std::string& name, const std::string& folder, const std::string& cache, e2e::Picture* picture,
                       const std::string& word = "", int dPresses = 0) {
    const std::string directory = e2e::TempDir("own_textures_" + name);
    std::string script = "2 keydown VK_F3\n2 keyup VK_F3\n85 mousemove -150 0\n";
    for (const char* key : {"B", "G", "C", "R"}) script += std::string("2 keydown ") + key + "\n2 keyup " + key + "\n";
    // D late, once the view is set: only the walls then in view want sources.
    for (int n = 0; n < dPresses; ++n) script += std::to_string(96 + n) + " keydown D\n" + std::to_string(96 + n) + " keyup D\n";
    e2e::RunOptions options;
    options.args = {"AUTOKILL_TIME=101", "CAPTURE=100", "CAPTURE_DIR=" + directory};
    if (!word.empty()) options.args.push_back(word);
    options.env["ZIGGURAT_SCREEN"] = "640x480x32";
    options.env["ZIGGURAT_CLOCK_STEP_MS"] = "100";
    options.env["ZIGGURAT_TEXTURES"] = folder;
    options.env["XDG_CACHE_HOME"] = cache;
    options.env["ZIGGURAT_COMPARE_WAIT"] = "1";
    options.inputScript = script;
    options.timeoutSeconds = 300;
    e2e::RunResult run = e2e::RunZiggurat(options);
    *picture = e2e::ReadBmpFile(directory + "/Screen00.bmp");
    return run;
}

// Share of the picture's pixels within `tolerance` of a colour in every channel.
double ShareOf(const e2e::Picture& p, int r, int g, int b, int tolerance) {
    size_t near = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const e2e::Rgb c = p.At(x, y);
            near += std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
        }
    return double(near) / double(p.width * p.height);
}

void ExpectEveryColourOnTheWalls(const e2e::Picture& picture, int tolerance) {
    double covered = 0;
    for (const Coloured& p : kPictures) {
        SCOPED_TRACE(p.file);
        const double share = ShareOf(picture, p.r, p.g, p.b, tolerance);
        EXPECT_GT(share, 0.01);
        covered += share;
    }
    EXPECT_GT(covered, 0.9);
}

TEST(OwnTextures, EveryKindOfPictureShowsItsColourOnTheWalls) {
    if (!e2e::HaveCommand("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::string base = e2e::TempDir("own_textures_kinds");
    const std::string folder = MakeFolder(base), cache = base + "/cache";
    e2e::Picture first, second;
    const e2e::RunResult made = Capture("first", folder, cache, &first);
    ASSERT_EQ(made.exitCode, kAutoKillExitStatus) << made.output;
    ASSERT_FALSE(first.Empty()) << made.output;
    EXPECT_NE(made.output.find("Skipping picture " + folder + "/f.png: not a PNG, JPEG, TGA, BMP or DDS file\n"),
              std::string::npos) << made.output;
    EXPECT_NE(made.output.find("Pictures made into wall textures: 6 of 6\n"), std::string::npos) << made.output;
    EXPECT_NE(made.output.find("Wall textures from 5 pictures of " + folder + " (0 from the cache)"), std::string::npos)
        << made.output;
    EXPECT_NE(made.output.find("68 textures loaded\n"), std::string::npos);
    // The walls are drawn as their textures are, unlit, within what DXT1's
    // 5-6-5 end points and the JPEG's rounding allow.
    ExpectEveryColourOnTheWalls(first, 6);

    // The second start reads every texture from the cache and draws the same.
    const e2e::RunResult cached = Capture("second", folder, cache, &second);
    ASSERT_EQ(cached.exitCode, kAutoKillExitStatus) << cached.output;
    EXPECT_NE(cached.output.find("Wall textures from 5 pictures of " + folder + " (5 from the cache)"), std::string::npos)
        << cached.output;
    EXPECT_EQ(first.rgb, second.rgb);

    // RGBTEXTURES converts them to 512 x 512 textures of the device's 16-bit
    // opaque format, as it converts the carried ones.
    e2e::Picture rgb;
    const e2e::RunResult converted = Capture("rgb", folder, cache, &rgb, "RGBTEXTURES");
    ASSERT_EQ(converted.exitCode, kAutoKillExitStatus) << converted.output;
    EXPECT_NE(converted.output.find("Converting texture to 512x512 RGB format...\n"), std::string::npos);
    ExpectEveryColourOnTheWalls(rgb, 10);

    // With COMPARE, D once: the walls show their sources, made again from the
    // pictures: the lossless ones give back their colours exactly.
    e2e::Picture source;
    const e2e::RunResult compared = Capture("source", folder, cache, &source, "COMPARE", 1);
    ASSERT_EQ(compared.exitCode, kAutoKillExitStatus) << compared.output;
    EXPECT_NE(compared.output.find("Walls show: uncompressed source"), std::string::npos) << compared.output;
    EXPECT_NE(compared.output.find("Source of TEX"), std::string::npos) << compared.output;
    EXPECT_EQ(compared.output.find("Cannot compare"), std::string::npos) << compared.output;
    for (const Coloured& p : kPictures) {
        const std::string name = p.file;
        if (name.find(".png") == std::string::npos && name.find(".tga") == std::string::npos &&
            name.find(".bmp") == std::string::npos)
            continue;
        SCOPED_TRACE(name);
        EXPECT_GT(ShareOf(source, p.r, p.g, p.b, 0), 0.01);
    }
}

TEST(OwnTextures, AMissingOrEmptyFolderLeavesTheCarriedTextures) {
    const std::string empty = e2e::TempDir("own_textures_empty") + "/nothing";
    std::system(("rm -rf '" + empty + "' && mkdir -p '" + empty + "' && echo text > '" + empty + "/notes.txt'").c_str());
    const std::string missing = e2e::TempDir("own_textures_missing") + "/not_there";
    const struct {
        std::string folder, line;
    } cases[] = {
        {empty, "No pictures to use in " + empty + ": using the carried wall textures\n"},
        {missing, "Cannot read the folder " + missing + " (No such file or directory): using the carried wall textures\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        e2e::RunOptions options;
        options.args = {"AUTOKILL"};
        options.env["ZIGGURAT_SCREEN"] = "640x480x32";
        options.env["ZIGGURAT_CLOCK_STEP_MS"] = "100";
        options.env["ZIGGURAT_TEXTURES"] = c.folder;
        const e2e::RunResult run = e2e::RunZiggurat(options);
        ASSERT_EQ(run.exitCode, kAutoKillExitStatus) << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("68 textures loaded\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Wall textures from"), std::string::npos);
    }
}

}  // namespace
