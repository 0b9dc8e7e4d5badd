// build/ziggurat-tex run as a child process: listing, extracting and
// describing images, and its answers to bad input.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs the built tool through a shell and checks its listing, extraction, descriptions and error
// answers against the images of the build itself, so no outside program is needed to make the
// inputs. Tex returns the exit code and the merged output for the tests to search, and extracted
// files are compared with those in the build's resources folder. Files the tests write go under
// the build's tests folder.
struct ToolRun {
    int exitCode;
    std::string output;  // standard output and standard error
};

// The pipe is read to its end before pclose waits, so a long listing cannot leave the child
// blocked on a full pipe. A code of -1 means that the pipe did not open or the child did not exit
// normally, and no test expects it.
ToolRun Tex(const std::string& arguments) {
    std::string command = std::string(ZIGGURAT_BINARY_DIR) + "/ziggurat-tex " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A file that cannot be opened gives an empty vector and no error, so callers check the size
// before they rely on the contents.
std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The names carry no process id, so tests that may run at the same time must not share one. The
// folder has to exist already, since opening a stream does not create it.
std::string Temp(const char* name) { return std::string(ZIGGURAT_BINARY_DIR) + "/tests/" + name; }

TEST(ZigguratTex, ResourcesListsEveryImageWithItsPicture) {
    ToolRun r = Tex("resources");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("TEX0.DDS"), std::string::npos);
    EXPECT_NE(r.output.find("TEX67.DDS"), std::string::npos);
    // The size follows from the picture: ten levels from 512x512 down to 1x1 hold 349525 texels,
    // which at 4 bytes each plus the 128-byte header give 1398228. Likewise the BMP below is 128 x
    // 128 x 3 + 54 = 49206 bytes.
    EXPECT_NE(r.output.find("BACKGROUND512_RGB.DDS  DDS       1398228  DDS 512x512 32-bit, 10 levels"), std::string::npos);
    EXPECT_NE(r.output.find("UPARROW.BMP            BITMAP      49206  BMP 128x128 24-bit"), std::string::npos);
    EXPECT_NE(r.output.find("#101"), std::string::npos);
    int lines = 0;
    for (char c : r.output) lines += c == '\n';
    // This counts the newlines of the entire output, so adding or removing a listed image means
    // changing the number.
    EXPECT_EQ(lines, 74);
}

TEST(ZigguratTex, ExtractWritesTheBytesTheBuildMade) {
    struct Case {
        const char* name;
        const char* file;
    };
    // The three cases cover a name in another letter case, an exact name and a numeric id. The
    // first element spells out Case so that the type of the list can be deduced; the others then
    // convert to it.
    for (const Case& c : {Case{"tex5.dds", "TEX5.DDS"}, {"PATH.BMP", "PATH.BMP"}, {"101", "ICON101.BMP"}}) {
        SCOPED_TRACE(c.name);
        std::string out = Temp("extracted.bin");
        ToolRun r = Tex(std::string("extract ") + c.name + " " + out);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::vector<char> written = ReadAll(out), made = ReadAll(std::string(ZIGGURAT_BINARY_DIR) + "/resources/" + c.file);
        // Two unreadable files would compare as equal empty vectors, so the reference must be
        // shown to have content first.
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(written, made);
        std::remove(out.c_str());
    }
}

TEST(ZigguratTex, InfoDescribesADdsFile) {
    ToolRun r = Tex(std::string("info ") + ZIGGURAT_BINARY_DIR + "/resources/TEX0.DDS");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("dwFlags 0xA1007"), std::string::npos);
    // 1024 halves to 1 in ten steps, which makes 11 levels, the last being number 10.
    EXPECT_NE(r.output.find("format DXT1, 1024x1024, 11 levels, 1 face"), std::string::npos);
    EXPECT_NE(r.output.find("level 10:     1 x 1"), std::string::npos);
}

TEST(ZigguratTex, BadInputGetsAMessageAndANonZeroExit) {
    std::string truncated = Temp("truncated.dds"), notDds = Temp("not.dds");
    {
        std::vector<char> tex = ReadAll(std::string(ZIGGURAT_BINARY_DIR) + "/resources/TEX0.DDS");
        // The next write takes 1000 bytes straight from this vector, so it must hold at least that
        // many.
        ASSERT_GT(tex.size(), 1000u);
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the tool is started. The header fits within the 1000 bytes, and the cut falls in
        // the texel data.
        std::ofstream(truncated, std::ios::binary).write(tex.data(), 1000);
        std::ofstream(notDds, std::ios::binary) << "BM this is no DDS file";
    }
    struct Case {
        std::string arguments;
        int exitCode;
        const char* message;
    };
    // The expected codes separate a request that fails when carried out, 1, from a command line
    // that cannot be understood, 2.
    const Case cases[] = {
        {"extract NOPE.DDS " + Temp("x.bin"), 1, "no image named NOPE.DDS"},
        {"extract TEX0.DDS /nonexistent-dir/x.bin", 1, "cannot write"},
        {"info " + truncated, 1, "truncated"},
        {"info " + notDds, 1, "is not a DDS file"},
        {"info /nonexistent.dds", 1, "cannot open"},
        {"", 2, "usage"},
        {"frobnicate", 2, "usage"},
        {"extract TEX0.DDS", 2, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        ToolRun r = Tex(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    std::remove(truncated.c_str());
    std::remove(notDds.c_str());
}

TEST(ZigguratTex, HelpExplainsTheCommands) {
    ToolRun r = Tex("--help");
    EXPECT_EQ(r.exitCode, 0);
    for (const char* word : {"resources", "extract NAME OUT", "info FILE.dds"})
        EXPECT_NE(r.output.find(word), std::string::npos) << word;
}

}  // namespace
