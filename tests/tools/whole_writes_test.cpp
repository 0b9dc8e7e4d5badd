// Every file ziggurat-tex writes is whole or absent: a full device, a full or
// read-only file system, a missing folder, a failed write or a kill in the
// middle give one line naming the file and the cause, exit code 1, no
// partial file, and an earlier file of that name as it was.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each writing command, its output last on the line.
struct Writer {
    const char* what;
    std::string command;  // with OUT where the output goes
};

class WholeWrites : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = "/tmp/zg_whole_writes_" + std::to_string(getpid());
        fs::create_directories(dir_ + "/in");
        // A 256 x 256 picture: its BMP takes 196,662 bytes.
        ready_ = std::system(("convert -size 256x256 plasma:fractal -seed 5 -type truecolor BMP3:" + dir_ +
                              "/in/in.bmp 2>/dev/null")
                                 .c_str()) == 0 &&
                 Tool("convert " + dir_ + "/in/in.bmp " + dir_ + "/in/in.dds --format dxt1 --mip 2x2").code == 0;
    }
    void TearDown() override {
        for (const std::string& mount : mounts_) umount(mount.c_str());
        fs::remove_all(dir_);
    }
    std::vector<Writer> Writers() const {
        const std::string in = dir_ + "/in/";
        return {{"decode", "decode " + in + "in.dds OUT"},
                {"convert", "convert " + in + "in.bmp OUT --format 8888"},
                {"compare --heat", "compare " + in + "in.dds " + in + "in.bmp --heat OUT"},
                {"extract", "extract TEX0.DDS OUT"}};
    }
    static std::string With(const Writer& w, const std::string& out) {
        std::string command = w.command;
        command.replace(command.find("OUT"), 3, out);
        return command;
    }
    // A small tmpfs of its own; false (and nothing mounted) where mounting is not allowed.
    bool MountSmallTmpfs(const std::string& folder, const char* options) {
        fs::create_directories(folder);
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0) return false;
        mounts_.push_back(folder);
        return true;
    }

    std::string dir_;
    bool ready_ = false;
    std::vector<std::string> mounts_;
};

TEST_F(WholeWrites, AFullDeviceAndAMissingFolderGiveOneLineWithTheCause) {
    if (!ready_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const struct {
        std::string out;
        std::string cause;
    } targets[] = {{"/dev/full", "No space left on device"},
                   {dir_ + "/missing/out.file", "No such file or directory"}};
    for (const Writer& w : Writers()) {
        for (const auto& target : targets) {
            SCOPED_TRACE(std::string(w.what) + " to " + target.out);
            ToolRun run = Tool(With(w, target.out));
            EXPECT_EQ(run.code, 1) << run.output;
            EXPECT_NE(run.output.find("ziggurat-tex: cannot write '" + target.out + "': " + target.cause + "\n"),
                      std::string::npos)
                << run.output;
        }
    }
    EXPECT_FALSE(fs::exists(dir_ + "/missing"));
}

// Full and read-only file systems (tmpfs mounts: as root, permissions alone
// would not stop a write), a write that fails, and a kill
// at the first write: the earlier file stays as it was, and nothing else is
// left in the folder.
TEST_F(WholeWrites, FailuresLeaveTheEarlierFileAndNoOther) {
    if (!ready_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::string full = dir_ + "/full", readOnly = dir_ + "/readonly", plain = dir_ + "/plain";
    if (!MountSmallTmpfs(full, "size=64k") || !MountSmallTmpfs(readOnly, "size=64k"))
        GTEST_SKIP() << "tmpfs cannot be mounted here (needs root and mount rights)";
    fs::create_directories(plain);
    const std::string earlier = "an earlier file, to be kept";
    struct Fault {
        const char* what;
        std::string folder;
        std::string environment;  // put before the command
        std::string line;         // the cause; empty for a kill
    };
    const Fault faults[] = {
        {"a full file system", full, "", "No space left on device"},
        {"a read-only file system", readOnly, "", "Read-only file system"},
        {"a failed write", plain, "ZIGGURAT_FAIL_CALL=WholeFile::Write ", "Input/output error"},
        {"a kill at the first write", plain, "ZIGGURAT_SIGNAL_CALL=WholeFile::Write ZIGGURAT_SIGNAL=KILL ", ""},
    };
    for (const Writer& w : Writers()) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(w.what) + " with " + f.what);
            const std::string out = f.folder + "/out.file";
            ASSERT_EQ(mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT, "size=64k"), 0);
            WriteText(out, earlier);
            if (f.folder == readOnly) {
                ASSERT_EQ(mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
            }
            const std::string command = "env " + f.environment + ToolPath() + " " + With(w, out) + " 2>&1";
            ToolRun run = Shell(command);
            if (f.line.empty()) {
                // Killed: the shell reports 128 + SIGKILL where it did not exec the tool itself.
                EXPECT_TRUE(run.code == -1 || run.code == 128 + 9) << run.code << run.output;
            } else {
                EXPECT_EQ(run.code, 1) << run.output;
                EXPECT_NE(run.output.find("ziggurat-tex: cannot write '" + out + "': " + f.line + "\n"),
                          std::string::npos)
                    << run.output;
            }
            EXPECT_EQ(Read(out), earlier);
            // A kill leaves its hidden temporary file; nothing else may stay.
            std::vector<std::string> names = Names(f.folder);
            if (f.line.empty()) {
                EXPECT_EQ(names.size(), 2u);
                for (const std::string& name : names) fs::remove(f.folder + "/" + name);
            } else {
                EXPECT_EQ(names, std::vector<std::string>{"out.file"});
            }
        }
    }
}

TEST_F(WholeWrites, ASuccessfulWriteReplacesTheEarlierFileWhole) {
    if (!ready_) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::string out = dir_ + "/out.bmp";
    WriteText(out, "an earlier file");
    ToolRun run = Tool("decode " + dir_ + "/in/in.dds " + out);
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(fs::file_size(out), 54u + 256 * 256 * 3);
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"in", "out.bmp"}));
}

}  // namespace
