// The soak run: the whole program (the shell and the demo, in this process)
// rides for many frames headless on the virtual clock while scripted input
// cycles through every key and mouse action of the demo. It must end by
// AUTOKILL after exactly its frames, and in a build without sanitizers its
// resident memory after the last frame must be within 1 MB of what it was
// after frame 1,000. (Under the sanitizers the run checks errors and leaks;
// their own bookkeeping makes the resident size meaningless.)
//
// ZIGGURAT_SOAK_FRAMES sets the frames (default 2,500, so that the suite
// stays quick; the full soak is 20,000):
//   ZIGGURAT_SOAK_FRAMES=20000 build/tests/test_soak
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/backend.h"
#include "platform/backend/backends.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "platform/win32/clock_internal.h"
#include "platform/win32/window_internal.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZG_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZG_SOAK_SANITIZED 1
#endif
#endif
#ifndef ZG_SOAK_SANITIZED
#define ZG_SOAK_SANITIZED 0
#endif

namespace {

long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Resident kilobytes of each mapping ("start-end name"), from /proc/self/smaps.
std::map<std::string, long> ResidentByMapping() {
    std::map<std::string, long> rss;
    std::ifstream smaps("/proc/self/smaps");
    std::string line, mapping;
    while (std::getline(smaps, line)) {
        long kb = 0;
        if (std::sscanf(line.c_str(), "Rss: %ld kB", &kb) == 1) {
            rss[mapping] += kb;
        } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find(':') > line.find(' ')) {
            // "start-end perms offset dev inode name": the range and the name.
            std::istringstream fields(line);
            std::string range, perms, offset, dev, inode, name;
            fields >> range >> perms >> offset >> dev >> inode;
            std::getline(fields >> std::ws, name);
            mapping = range + " " + perms + " " + name;
        }
    }
    return rss;
}

// The mappings whose resident size changed most between two readings.
std::string LargestChanges(const std::map<std::string, long>& before, const std::map<std::string, long>& after) {
    std::vector<std::pair<long, std::string>> changes;
    for (const auto& [mapping, kb] : after) {
        auto was = before.find(mapping);
        const long delta = kb - (was == before.end() ? 0 : was->second);
        if (delta != 0) changes.push_back({delta, mapping});
    }
    for (const auto& [mapping, kb] : before)
        if (after.find(mapping) == after.end()) changes.push_back({-kb, mapping + " (gone)"});
    std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return std::labs(a.first) > std::labs(b.first); });
    std::ostringstream out;
    for (size_t n = 0; n < changes.size() && n < 12; ++n) out << "  " << changes[n].first << " kB  " << changes[n].second << "\n";
    return out.str();
}

// What malloc holds in use and free, at both readings.
std::string HeapChanges(const struct mallinfo2& before, const struct mallinfo2& after) {
    std::ostringstream out;
    out << "malloc in use: " << before.uordblks << " -> " << after.uordblks << " bytes; free in the heap: "
        << before.fordblks << " -> " << after.fordblks << " bytes; mapped: " << before.hblkhd << " -> "
        << after.hblkhd << " bytes\n";
    return out.str();
}

// The headless backend, with the resident size noted after chosen frames.
class SoakBackend : public zg::Backend {
public:
    explicit SoakBackend(std::unique_ptr<zg::Backend> inner) : inner_(std::move(inner)) {}
    const char* Name() const override { return inner_->Name(); }
    zg::DisplayMode DesktopMode() const override { return inner_->DesktopMode(); }
    std::vector<zg::DisplayMode> DisplayModes() const override { return inner_->DisplayModes(); }
    bool SetFullScreenMode(const zg::DisplayMode& mode) override { return inner_->SetFullScreenMode(mode); }
    void RestoreDesktopMode() override { inner_->RestoreDesktopMode(); }
    bool IsFullScreen() const override { return inner_->IsFullScreen(); }
    void PresentScreen(const zg::PixelView& screen) override {
        inner_->PresentScreen(screen);
        const unsigned frames = zg::win::PresentedFrames();
        if (frames == 1000) {
            residentAt1000 = ResidentBytes();
            mappingsAt1000 = ResidentByMapping();
            heapAt1000 = mallinfo2();
        }
        if (frames >= 1000) residentLast = ResidentBytes();
        if (frames == lastFrame) {
            mappingsLast = ResidentByMapping();
            heapLast = mallinfo2();
        }
    }
    void PresentClient(const zg::PixelView& client) override { inner_->PresentClient(client); }
    void WaitForVerticalBlank() override { inner_->WaitForVerticalBlank(); }
    void PumpEvents() override { inner_->PumpEvents(); }
    int ShowMessageBox(const char* text, const char* caption, UINT type) override {
        return inner_->ShowMessageBox(text, caption, type);
    }
    void SyncWindow(HWND window) override { inner_->SyncWindow(window); }
    void SyncCursor(bool visible, const RECT* clip) override { inner_->SyncCursor(visible, clip); }

    long residentAt1000 = 0, residentLast = 0;
    unsigned lastFrame = 0;
    std::map<std::string, long> mappingsAt1000, mappingsLast;
    struct mallinfo2 heapAt1000 {}, heapLast {};

private:
    std::unique_ptr<zg::Backend> inner_;
};

// Every key the demo reads, pressed and released in turn, with the mouse
// moved and clicked between them; the cycle repeats until the last frame.
std::string SoakScript(int frames) {
    struct Press {
        std::vector<const char*> keys;  // held together
    };
    const std::vector<Press> presses = {
        {{"VK_LEFT"}},   {{"VK_UP"}},      {{"VK_RIGHT"}},   {{"VK_DOWN"}},    {{"VK_SPACE"}},
        {{"VK_RETURN"}}, {{"VK_END", "VK_HOME"}}, {{"VK_MENU"}}, {{"VK_ESCAPE"}}, {{"B"}},
        {{"T"}},         {{"G"}},          {{"C"}},          {{"R"}},          {{"E"}},
        {{"M"}},         {{"VK_F1"}},      {{"VK_F2"}},      {{"VK_F3"}},      {{"VK_NUMLOCK"}},
        {{"VK_NUMPAD4"}}, {{"VK_NUMPAD6"}}, {{"VK_NUMPAD8"}}, {{"VK_NUMPAD2"}}, {{"VK_NUMLOCK"}},
        {{"E"}},         {{"M"}},          {{"VK_F1"}},
    };
    std::ostringstream script;
    const int step = 12;  // frames between presses
    int n = 0;
    for (int frame = 1; frame + 2 < frames; frame += step, ++n) {
        const Press& p = presses[static_cast<size_t>(n) % presses.size()];
        for (const char* key : p.keys) script << frame << " keydown " << key << "\n";
        for (const char* key : p.keys) script << frame + 2 << " keyup " << key << "\n";
        script << frame + 5 << " mousemove " << (n % 7) - 3 << " " << (n % 5) - 2 << "\n";
        if (n % 9 == 0) script << frame + 6 << " mousedown 0\n" << frame + 7 << " mouseup 0\n";
    }
    return script.str();
}

TEST(Soak, TheDemoRidesEveryKeyForItsFramesWithoutGrowing) {
    int frames = 2500;
    if (const char* text = std::getenv("ZIGGURAT_SOAK_FRAMES")) frames = std::atoi(text);
    ASSERT_GE(frames, 1001) << "the soak needs more than 1,000 frames";

    char scriptPath[] = "/tmp/zg-soak-XXXXXX";
    const int fd = mkstemp(scriptPath);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream(scriptPath) << SoakScript(frames);
    }
    setenv("ZIGGURAT_BACKEND", "headless", 1);
    setenv("ZIGGURAT_CLOCK_STEP_MS", "16", 1);
    setenv("ZIGGURAT_SCREEN", "1024x768x32", 1);
    setenv("ZIGGURAT_MSGBOX", "ok", 1);
    setenv("ZIGGURAT_INPUT", scriptPath, 1);
    unsetenv("ZIGGURAT_LOG");
    ASSERT_TRUE(zg::PlatformStart());
    auto owned = std::make_unique<SoakBackend>(zg::win::MakeHeadlessBackend());
    SoakBackend* backend = owned.get();
    backend->lastFrame = static_cast<unsigned>(frames);
    zg::win::SetBackend(std::move(owned));

    // AUTOKILL_TIME=n ends the run after frame n + 1.
    std::string commandLine = "AUTOKILL_TIME=" + std::to_string(frames - 1);
    ::testing::internal::CaptureStderr();
    const int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
    const std::string output = ::testing::internal::GetCapturedStderr();
    const unsigned presented = zg::win::PresentedFrames();
    const long at1000 = backend->residentAt1000, last = backend->residentLast;
    const std::string changes = LargestChanges(backend->mappingsAt1000, backend->mappingsLast) +
                                HeapChanges(backend->heapAt1000, backend->heapLast);
    zg::PlatformStop();
    unsetenv("ZIGGURAT_INPUT");
    std::remove(scriptPath);

    EXPECT_EQ(exitCode, 555);
    EXPECT_EQ(presented, static_cast<unsigned>(frames)) << output.substr(0, 4000);
    EXPECT_NE(output.find("Gantry AUTOKILL : " + std::to_string(frames) + " frames elapsed"), std::string::npos)
        << output.substr(0, 4000);
    EXPECT_EQ(output.find("has failed"), std::string::npos) << output.substr(0, 4000);
    std::printf("soak: %d frames; resident after frame 1000: %.2f MB, after frame %u: %.2f MB (%+.3f MB)\n",
                frames, at1000 / 1048576.0, presented, last / 1048576.0, (last - at1000) / 1048576.0);
    ASSERT_GT(at1000, 0);
    if (!ZG_SOAK_SANITIZED) {
        EXPECT_LE(std::labs(last - at1000), 1L << 20)
            << "largest changes of resident memory by mapping:\n"
            << changes;
    }
}

}  // namespace
