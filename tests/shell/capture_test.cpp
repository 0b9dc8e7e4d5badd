// Screen capture: the BMP layout, pixel conversion from 16, 24 and 32 bits,
// row padding, file numbering and write failures. The captured surface is a
// small in-memory surface of this test, so that every depth and odd pitch
// can be shown.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/memory_surface.h"
#include "shell/shell.h"

namespace {

// Checks the BMP files and messages that GtyScreenCapture produces. Each test builds a
// MemorySurface with known pixels or a chosen failure, hands it to the global Shell as back buffer
// or primary, runs the capture into a temporary directory of its own, and compares the return
// value, the text on standard error and the bytes on disk. Shell only borrows the surface, so its
// pointer has to be cleared before the surface goes out of scope. Parameterised fixtures repeat
// this for pixel layouts, row widths and write errors.
std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Reads a little-endian 32-bit value; at + 3 must lie inside the vector. The top byte is cast
// before the shift because it would otherwise be a signed int, and a value of 128 or more would
// run into the sign bit.
DWORD Dword(const std::vector<unsigned char>& bytes, size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | ((DWORD)bytes[at + 3] << 24);
}

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        GtyResetState();
        Shell.paused = 0;  // a running program: the capture gives its pause back as it found it
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/zg_capture_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The slash is needed because the file name is appended directly, both by File and by the
        // capture.
        directory = std::string(pattern) + "/";
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // Captures surface as the back buffer of a window; returns the result.
    int CaptureSurface(MemorySurface& surface) {
        Shell.backBuffer = &surface;
        ::testing::internal::CaptureStderr();
        int result = GtyScreenCapture(directory.c_str());
        output = ::testing::internal::GetCapturedStderr();
        // The surface belongs to the calling test, so Shell must not keep pointing at it.
        Shell.backBuffer = nullptr;
        return result;
    }
    // Builds the expected path, with at least two digits: 0 gives Screen00.bmp.
    std::string File(int number) const {
        char name[32];
        std::snprintf(name, sizeof name, "Screen%02d.bmp", number);
        return directory + name;
    }
    // Leaves a one-byte file, which marks the number as taken and can be told by its size from a
    // real capture.
    void Touch(int number) const { std::ofstream(File(number)) << "x"; }
    bool Printed(const std::string& text) const { return output.find(text) != std::string::npos; }

    std::string directory;
    std::string output;
};

// Every byte of the source differs, so a swapped row, column or colour would show. The fourth byte
// of each 32-bit pixel is dropped, and the bottom row, 9 to 15, comes first in the file.
TEST_F(Capture, WritesA24BitBmpBottomRowFirst) {
    MemorySurface surface(2, 2, 32, 0xFF0000, 0xFF00, 0xFF);
    surface.SetBytes(0, 0, {1, 2, 3, 4});  // top row
    surface.SetBytes(1, 0, {5, 6, 7, 8});
    surface.SetBytes(0, 1, {9, 10, 11, 12});  // bottom row
    surface.SetBytes(1, 1, {13, 14, 15, 16});
    ASSERT_EQ(CaptureSurface(surface), 1) << output;
    EXPECT_TRUE(Printed("Gantry : Saving " + File(0) + "\n"));
    EXPECT_TRUE(Printed("Gantry : Screen capture successful\n"));
    EXPECT_EQ(Shell.paused, 0);

    std::vector<unsigned char> bmp = ReadFile(File(0));
    // Two pixels of 3 bytes make 6, filled up with 2 zero bytes to reach a multiple of four. The
    // whole file is 54 + 16 = 70 bytes.
    const DWORD rowBytes = 3 * 2 + 2;
    ASSERT_EQ(bmp.size(), 54 + rowBytes * 2);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Dword(bmp, 2), 54 + rowBytes * 2);
    // The pixels start after both headers, 14 + 40 bytes.
    EXPECT_EQ(Dword(bmp, 10), 54u);
    EXPECT_EQ(Dword(bmp, 14), 40u);
    EXPECT_EQ(Dword(bmp, 18), 2u);
    // The height is positive, which in a BMP means that rows are stored from the bottom up.
    EXPECT_EQ(Dword(bmp, 22), 2u);
    EXPECT_EQ(bmp[26] | (bmp[27] << 8), 1);
    EXPECT_EQ(bmp[28] | (bmp[29] << 8), 24);
    EXPECT_EQ(Dword(bmp, 30), 0u);
    EXPECT_EQ(Dword(bmp, 34), rowBytes * 2);
    std::vector<unsigned char> rows(bmp.begin() + 54, bmp.end());
    EXPECT_EQ(rows, (std::vector<unsigned char>{9, 10, 11, 13, 14, 15, 0, 0, 1, 2, 3, 5, 6, 7, 0, 0}));
}

TEST_F(Capture, ConvertsTwentyFourBitPixelsAsTheyAre) {
    MemorySurface surface(1, 1, 24, 0xFF0000, 0xFF00, 0xFF);
    surface.SetBytes(0, 0, {0x11, 0x22, 0x33});
    ASSERT_EQ(CaptureSurface(surface), 1);
    std::vector<unsigned char> bmp = ReadFile(File(0));
    // Three bytes of pixel and one of padding.
    EXPECT_EQ(std::vector<unsigned char>(bmp.begin() + 54, bmp.end()), (std::vector<unsigned char>{0x11, 0x22, 0x33, 0}));
}

// The three masks describe the surface; the expected bytes are listed in the order they have in
// the file, blue first.
struct SixteenBitCase {
    DWORD r, g, b;
    WORD pixel;
    unsigned char blue, green, red;
};

class SixteenBit : public Capture, public ::testing::WithParamInterface<SixteenBitCase> {};

// Each field is shifted up and the low bits stay 0, so full white does not reach 255: a 5-bit
// field gives 31 * 8 = 248 and a 6-bit one 63 * 4 = 252. In the 5-5-5 layout 0x4210 holds 16 in
// each field, giving 128.
TEST_P(SixteenBit, FieldsMoveToTheTopOfEachByte) {
    const SixteenBitCase& c = GetParam();
    MemorySurface surface(1, 1, 16, c.r, c.g, c.b);
    surface.Set16(0, 0, c.pixel);
    ASSERT_EQ(CaptureSurface(surface), 1);
    std::vector<unsigned char> bmp = ReadFile(File(0));
    ASSERT_EQ(bmp.size(), 58u);
    EXPECT_EQ(bmp[54], c.blue);
    EXPECT_EQ(bmp[55], c.green);
    EXPECT_EQ(bmp[56], c.red);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SixteenBit,
                         ::testing::Values(SixteenBitCase{0xF800, 0x07E0, 0x001F, 0xFFFF, 248, 252, 248},
                                           SixteenBitCase{0xF800, 0x07E0, 0x001F, 0xF800, 0, 0, 248},
                                           SixteenBitCase{0xF800, 0x07E0, 0x001F, 0x07E0, 0, 252, 0},
                                           SixteenBitCase{0xF800, 0x07E0, 0x001F, 0x0001, 8, 0, 0},
                                           SixteenBitCase{0x7C00, 0x03E0, 0x001F, 0x7FFF, 248, 248, 248},
                                           SixteenBitCase{0x7C00, 0x03E0, 0x001F, 0x4210, 128, 128, 128}));

struct WidthCase {
    DWORD width;
    DWORD rowBytes;
};

class RowPadding : public Capture, public ::testing::WithParamInterface<WidthCase> {};

// The row size is three times the width, rounded up to four: 641 pixels take 1923 bytes and are
// stored as 1924. The file size shows that the surface's wider pitch does not leak into the file.
TEST_P(RowPadding, RowsAreAMultipleOfFourBytes) {
    // A pitch wider than the row, as surfaces may have.
    MemorySurface surface(GetParam().width, 3, 32, 0xFF0000, 0xFF00, 0xFF, 12);
    ASSERT_EQ(CaptureSurface(surface), 1);
    std::vector<unsigned char> bmp = ReadFile(File(0));
    EXPECT_EQ(bmp.size(), 54 + GetParam().rowBytes * 3);
    EXPECT_EQ(Dword(bmp, 34), GetParam().rowBytes * 3);
    EXPECT_EQ(GetParam().rowBytes % 4, 0u);
    // Looks at the padding of each row, from the end of the pixels to the end of the row. For
    // width 640 there is none and the inner loop does not run.
    for (int row = 0; row < 3; ++row)
        for (DWORD pad = 3 * GetParam().width; pad < GetParam().rowBytes; ++pad)
            EXPECT_EQ(bmp[54 + row * GetParam().rowBytes + pad], 0);
}

// Widths 640 to 643 need 0, 1, 2 and 3 bytes of padding, which covers each possible remainder.
INSTANTIATE_TEST_SUITE_P(Widths, RowPadding,
                         ::testing::Values(WidthCase{640, 1920}, WidthCase{641, 1924}, WidthCase{642, 1928},
                                           WidthCase{643, 1932}, WidthCase{1, 4}));

// Gaps are filled before the numbering goes on: with 0 and 2 taken the first capture becomes 1,
// and the next finds 0 to 2 taken and becomes 3.
TEST_F(Capture, TakesTheFirstFreeNumber) {
    MemorySurface surface(4, 4, 32, 0xFF0000, 0xFF00, 0xFF);
    Touch(0);
    Touch(2);
    ASSERT_EQ(CaptureSurface(surface), 1);
    EXPECT_TRUE(std::filesystem::exists(File(1)));
    ASSERT_EQ(CaptureSurface(surface), 1);
    EXPECT_TRUE(std::filesystem::exists(File(3)));
}

TEST_F(Capture, OverwritesScreen00WhenAllNumbersAreTaken) {
    MemorySurface surface(4, 4, 32, 0xFF0000, 0xFF00, 0xFF);
    // Takes numbers 0 to 98. Number 99 stays free but is not used; the capture falls back to 00.
    for (int i = 0; i < 99; ++i) Touch(i);
    ASSERT_EQ(CaptureSurface(surface), 1);
    EXPECT_TRUE(Printed("Gantry *WARNING* : Overwriting Screen00.bmp\n"));
    EXPECT_FALSE(std::filesystem::exists(File(99)));
    // Four rows of 12 bytes after the headers, so the one-byte file was really replaced.
    EXPECT_EQ(std::filesystem::file_size(File(0)), 54u + 48u);
}

TEST_F(Capture, OtherDepthsWriteNoFile) {
    for (DWORD depth : {8u, 15u, 4u}) {
        MemorySurface surface(4, 4, depth, 0, 0, 0);
        EXPECT_EQ(CaptureSurface(surface), 0);
        // An exact comparison: the warning is the whole output, so no "Saving" line was written.
        // The text is the same for all three depths.
        EXPECT_EQ(output, "Gantry *WARNING* : Don't support screen capture for 8-bit surfaces.\n");
    }
    EXPECT_FALSE(std::filesystem::exists(File(0)));
}

TEST_F(Capture, SurfaceFailuresWriteNoFile) {
    struct Case {
        // A pointer to member picks which of the surface's failure flags is switched on, so one
        // loop covers all three calls.
        bool MemorySurface::*failure;
        const char* line;
    };
    for (Case c : {Case{&MemorySurface::failDesc, "Gantry *WARNING* : GetSurfaceDesc() failed in GtyScreenCapture()\n"},
                   Case{&MemorySurface::failLock, "Gantry *WARNING* : Lock() failed in GtyScreenCapture().\n"},
                   Case{&MemorySurface::failUnlock, "Gantry *WARNING* : Unlock() failed in GtyScreenCapture.\n"}}) {
        MemorySurface surface(4, 4, 32, 0xFF0000, 0xFF00, 0xFF);
        surface.*c.failure = true;
        EXPECT_EQ(CaptureSurface(surface), 0);
        EXPECT_EQ(output, c.line);
        // Holds for each failure, and the pause must be undone on these early exits too.
        EXPECT_FALSE(surface.locked);
        EXPECT_EQ(Shell.paused, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(File(0)));
}

TEST_F(Capture, APausedProgramStaysPaused) {
    MemorySurface surface(2, 2, 32, 0xFF0000, 0xFF00, 0xFF);
    Shell.paused = 1;
    ASSERT_EQ(CaptureSurface(surface), 1) << output;
    EXPECT_EQ(Shell.paused, 1);
}

// No test surface is set here, and the outcome is the same warning as for a surface that cannot be
// described.
TEST_F(Capture, NoSurfaceIsAFailureNotACrash) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GtyScreenCapture(directory.c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Gantry *WARNING* : GetSurfaceDesc() failed in GtyScreenCapture()\n");
}

TEST_F(Capture, AMissingDirectoryFailsToOpen) {
    MemorySurface surface(4, 4, 32, 0xFF0000, 0xFF00, 0xFF);
    std::string missing = directory + "missing/";
    // Done by hand because CaptureSurface passes the fixture's own directory.
    Shell.backBuffer = &surface;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GtyScreenCapture(missing.c_str()), 0);
    output = ::testing::internal::GetCapturedStderr();
    Shell.backBuffer = nullptr;
    EXPECT_TRUE(Printed("Gantry *WARNING* : Unable to write " + missing + "Screen00.bmp.\n")) << output;
}

// With a single buffer in full screen the picture is on the primary, and no back buffer is set
// here. The width of 3 read from the header shows that the primary was used.
TEST_F(Capture, FullScreenSingleBufferCapturesThePrimary) {
    MemorySurface primary(3, 1, 32, 0xFF0000, 0xFF00, 0xFF);
    Shell.fullScreen = 1;
    Shell.bufferingMode = 1;
    Shell.primary = &primary;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GtyScreenCapture(directory.c_str()), 1);
    ::testing::internal::GetCapturedStderr();
    Shell.primary = nullptr;
    EXPECT_EQ(Dword(ReadFile(File(0)), 18), 3u);
}

// Writes that meet the file-size limit fail; the partial file is deleted.
struct WriteFailureCase {
    rlim_t limit;
    // A printf format whose %s takes the path of the file, known only once the temporary directory
    // exists.
    const char* line;
};

class WriteFailures : public Capture, public ::testing::WithParamInterface<WriteFailureCase> {};

// The picture needs 54 + 64 * 192 = 12342 bytes, more than each limit allows. A limit of 10 ends
// inside the 14-byte file header, 30 inside the info header that runs to byte 54, and 1000 among
// the pixels.
TEST_P(WriteFailures, DeleteThePartialFile) {
    MemorySurface surface(64, 64, 32, 0xFF0000, 0xFF00, 0xFF);
    Shell.backBuffer = &surface;
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process when a write passes the limit; ignored, the write
    // fails with an error that the capture can report.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Only the soft limit is lowered, so the old value can be put back without special rights.
    limit.rlim_cur = GetParam().limit;
    // Standard error goes to a pipe meanwhile, which the limit does not touch.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // Keeps the real standard error open under another number, to be put back after the capture.
    int savedError = dup(STDERR_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    setrlimit(RLIMIT_FSIZE, &limit);
    // Nobody reads the pipe while this runs, so the messages must fit in its buffer.
    int result = GtyScreenCapture(directory.c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    dup2(savedError, STDERR_FILENO);
    close(savedError);
    // Together with the dup2 above this closes the last write end, so the read below returns 0
    // instead of waiting if nothing was written.
    close(pipeEnds[1]);
    char text[4096];
    ssize_t length = read(pipeEnds[0], text, sizeof text);
    close(pipeEnds[0]);
    // An error or an empty pipe gives an empty string, and the check for the line then fails
    // normally.
    output.assign(text, length > 0 ? (size_t)length : 0);
    Shell.backBuffer = nullptr;

    EXPECT_EQ(result, 0);
    char line[512];
    std::snprintf(line, sizeof line, GetParam().line, File(0).c_str());
    EXPECT_TRUE(Printed(line)) << output;
    EXPECT_FALSE(std::filesystem::exists(File(0)));
    EXPECT_EQ(Shell.paused, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, WriteFailures,
    ::testing::Values(WriteFailureCase{10, "Gantry *WARNING* : Error in writing BITMAPFILEHEADER in %s.\n"},
                      WriteFailureCase{30, "Gantry *WARNING* : Error in writing BITMAPINFOHEADER in %s.\n"},
                      WriteFailureCase{1000, "Gantry *WARNING* : Error in writing %s.\n"}));

}  // namespace
