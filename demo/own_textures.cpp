// Wall textures from the user's folder of pictures: listing the folder,
// making the textures on every core (or taking them from the cache), showing
// the progress, and laying the textures over the carried ones.
#include "demo/own_textures.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "demo/picture_texture.h"
#include "demo/texture_cache.h"
#include "demo/texture_set.h"
#include "platform/gdi.h"
#include "platform/resources.h"

namespace {

// The table entries point into slotNames and textures, so neither may change once RegisterSlots
// has run.
struct OwnTextures {
    HWND window = nullptr;
    bool prepared = false;
    std::string folder;
    std::vector<std::string> slotPaths;                 // the picture of each wall texture
    std::vector<std::vector<unsigned char>> textures;   // one DDS file per usable picture
    std::vector<std::string> slotNames;                 // "TEX<n>.DDS"
    std::vector<zg::ResourceEntry> table;
};
OwnTextures Own;

// Only the part after the last dot counts, in either case: "a.b.PNG" passes. The characters go
// through unsigned char because tolower is undefined for negative values.
bool HasPictureExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* known : {"png", "jpg", "jpeg", "tga", "bmp", "dds"})
        if (extension == known) return true;
    return false;
}

// Larger files are refused unread: no picture the readers take needs more.
constexpr off_t kMaxPictureFileBytes = off_t{1} << 30;

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why) {
    struct stat info{};
    // A failed stat is not an error here: the open below fails in turn and supplies the reason. On
    // each failure the comma expression stores the reason and then returns false.
    if (stat(path.c_str(), &info) == 0 && info.st_size > kMaxPictureFileBytes)
        return *why = "the file is too large (" + std::to_string(info.st_size) + " bytes)", false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return *why = std::string("cannot open it: ") + std::strerror(errno), false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return *why = "cannot read it", false;
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One picture file to a wall texture, through the cache.
OwnTextureResult MakeOne(const std::string& path, const std::string& cacheFolder) {
    OwnTextureResult result;
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, &bytes, &result.why)) return result;
    // The key depends on the file's bytes and the settings, not on its name, so a renamed picture
    // still finds its entry. Without a cache folder the key stays empty and both cache steps are
    // skipped.
    const std::string key = cacheFolder.empty() ? "" : TextureCacheKey(bytes.data(), bytes.size(), OWN_TEXTURE_SETTINGS);
    if (!key.empty() && ReadTextureCacheEntry(cacheFolder, key, &result.dds) &&
        IsWallTextureFile(result.dds.data(), result.dds.size())) {
        result.fromCache = true;
        return result;
    }
    // A cache entry that failed the check may have left bytes behind; the texture is then made
    // anew and its entry written again.
    result.dds.clear();
    if (!MakeWallTextureFile(bytes.data(), bytes.size(), BaseName(path), &result.dds, &result.why)) {
        result.dds.clear();
        return result;
    }
    std::string cacheWhy;
    if (!key.empty() && !WriteTextureCacheEntry(cacheFolder, key, result.dds, &cacheWhy)) {
        // A failed write costs only the cache entry, not the texture. Every worker could meet the
        // same failure, so call_once lets a single message through for the whole run.
        static std::once_flag said;
        std::call_once(said, [&] { OutputDebugStringA(("Cannot keep textures in the cache: " + cacheWhy + "\n").c_str()); });
    }
    return result;
}

// ---- Progress ----------------------------------------------------------------

struct Progress {
    // -1 differs from any real count, so the first report, 0 of the total, is painted too.
    int done = -1;
    std::chrono::steady_clock::time_point lastLine{};
};

// The loading message with the count below it, white on black over the
// window's client area.
void PaintProgress(int done, int total) {
    if (Own.window == nullptr) return;
    HDC dc = GetDC(Own.window);
    if (dc == nullptr) return;
    RECT client{};
    GetClientRect(Own.window, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, 0xFFFFFF);
    char count[96];
    std::snprintf(count, sizeof count, "Pictures made into wall textures: %d of %d", done, total);
    const char* lines[2] = {"Please wait while loading textures...", count};
    for (int n = 0; n < 2; ++n) {
        SIZE size{};
        GetTextExtentPoint32A(dc, lines[n], static_cast<int>(std::strlen(lines[n])), &size);
        // Centres two line heights and sets the second line one and a half heights lower: with a
        // client height of 480 and text 16 high, the lines start at 224 and 248.
        const int y = (client.bottom - 2 * size.cy) / 2 + n * size.cy * 3 / 2;
        TextOutA(dc, (client.right - size.cx) / 2, y, lines[n], static_cast<int>(std::strlen(lines[n])));
    }
    // The old colour and mode go back before the device context is released.
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    ReleaseDC(Own.window, dc);
}

void ReportProgress(int done, int total, void* context) {
    auto* progress = static_cast<Progress*>(context);
    const auto now = std::chrono::steady_clock::now();
    // MakeOwnTextures also calls when its wait times out with nothing new; such repeats would only
    // make the window flicker.
    if (done == progress->done) return;
    progress->done = done;
    PaintProgress(done, total);
    // A line every quarter second at most, and the last one always.
    if (done < total && now - progress->lastLine < std::chrono::milliseconds(250)) return;
    progress->lastLine = now;
    char line[160];
    std::snprintf(line, sizeof line, "Pictures made into wall textures: %d of %d\n", done, total);
    OutputDebugStringA(line);
}

// ---- Laying the textures over the carried ones ---------------------------------

void RegisterSlots(const std::vector<std::string>& usablePaths) {
    // Must not be zero, as it divides below; PrepareOwnTextures returns early when no picture is
    // usable. Entry n of the paths must belong to entry n of Own.textures.
    const size_t count = usablePaths.size();
    Own.slotPaths.clear();
    Own.slotNames.clear();
    Own.table.clear();
    // All names are stored before the loop below takes pointers to them, because a growing vector
    // moves its strings and would leave earlier pointers dangling.
    for (int n = 0; n < WALL_TEXTURE_COUNT; ++n) Own.slotNames.push_back(WallTextureFileName(n));
    for (int n = 0; n < WALL_TEXTURE_COUNT; ++n) {
        // Too few pictures are repeated in turn: with 3, slots 0 to 4 take pictures 0, 1, 2, 0, 1.
        // Slots with the same picture share its bytes.
        const size_t picture = static_cast<size_t>(n) % count;
        Own.slotPaths.push_back(usablePaths[picture]);
        const std::vector<unsigned char>& dds = Own.textures[picture];
        Own.table.push_back(zg::ResourceEntry{Own.slotNames[static_cast<size_t>(n)].c_str(), "DDS", dds.data(), dds.size()});
    }
    zg::RegisterResources(Own.table.data(), Own.table.size());
}

int ThreadCount() {
    // The library may return 0 when the number of cores is unknown.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 2 : static_cast<int>(cores);
}

}  // namespace

bool ListPictureFiles(const std::string& folder, std::vector<std::string>* names, std::string* why) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return *why = std::strerror(errno), false;
    // Only reached once the folder is open, so a failure leaves the caller's list as it was.
    names->clear();
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || !HasPictureExtension(name)) continue;
        struct stat info{};
        // stat follows symbolic links, so a link to a regular file is listed, while folders with a
        // picture's extension are not.
        if (stat((folder + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        names->push_back(name);
    }
    closedir(dir);
    // readdir gives no fixed order; sorting makes the same folder fill the same slots each time.
    // The order is by bytes, so "10.png" comes before "2.png".
    std::sort(names->begin(), names->end());
    return true;
}

std::vector<OwnTextureResult> MakeOwnTextures(const std::vector<std::string>& paths, int threads,
                                              const std::string& cacheFolder,
                                              void (*onProgress)(int done, int total, void* context), void* context) {
    std::vector<OwnTextureResult> results(paths.size());
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    auto work = [&] {
        // fetch_add hands each index to exactly one worker, and each worker writes only that
        // element, so the results need no lock. Only the done counter is guarded by the mutex.
        for (size_t i; (i = next.fetch_add(1)) < paths.size();) {
            results[i] = MakeOne(paths[i], cacheFolder);
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    // At least one worker starts, even for an empty list or a thread count of 0; with no paths it
    // ends at once and the loop below reports 0 of 0.
    const int count = std::max(1, std::min(threads, static_cast<int>(paths.size())));
    for (int t = 0; t < count; ++t) workers.emplace_back(work);
    const int total = static_cast<int>(paths.size());
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        const int now = done;
        // The callback runs on the calling thread with the mutex released, so slow painting does
        // not hold up the workers. A count that changes meanwhile is not missed: the wait tests
        // done against the reported value before sleeping.
        lock.unlock();
        if (onProgress) onProgress(now, total, context);
        lock.lock();
        if (now == total) break;
        changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return done != now; });
    }
    lock.unlock();
    // The threads use local variables of this function by reference, so they must end before it
    // returns.
    for (std::thread& worker : workers) worker.join();
    return results;
}

// Call before PrepareOwnTextures to see the progress in a window; without one, only the debug
// lines appear.
void OwnTexturesSetWindow(HWND window) { Own.window = window; }

void PrepareOwnTextures() {
    if (Own.prepared) return;
    // Set before anything can fail, so the environment and the folder are looked at once per run,
    // whatever the outcome.
    Own.prepared = true;
    const char* folder = std::getenv("ZIGGURAT_TEXTURES");
    if (folder == nullptr || folder[0] == '\0') return;
    Own.folder = folder;
    std::vector<std::string> names;
    std::string why;
    if (!ListPictureFiles(Own.folder, &names, &why)) {
        OutputDebugStringA(("Cannot read the folder " + Own.folder + " (" + why + "): using the carried wall textures\n").c_str());
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string cache = TextureCacheFolder();
    std::vector<std::string> usable;
    int fromCache = 0;
    Progress progress;
    // The first 68 pictures that can be read: files that cannot are
    // replaced by the next ones in the folder.
    for (size_t first = 0; first < names.size() && usable.size() < WALL_TEXTURE_COUNT;) {
        // Takes only as many files as there are slots left. With 100 files and 68 slots the first
        // round takes 68; if 5 of those fail, the next takes 5 more. The progress count starts
        // again with each round.
        const size_t take = std::min(names.size() - first, WALL_TEXTURE_COUNT - usable.size());
        std::vector<std::string> paths;
        for (size_t n = first; n < first + take; ++n) paths.push_back(Own.folder + "/" + names[n]);
        progress = Progress{};
        std::vector<OwnTextureResult> results = MakeOwnTextures(paths, ThreadCount(), cache, ReportProgress, &progress);
        for (size_t n = 0; n < results.size(); ++n) {
            if (results[n].dds.empty()) {
                OutputDebugStringA(("Skipping picture " + paths[n] + ": " + results[n].why + "\n").c_str());
                continue;
            }
            fromCache += results[n].fromCache;
            // Path and texture are added together, which keeps the two lists in step for
            // RegisterSlots.
            usable.push_back(paths[n]);
            Own.textures.push_back(std::move(results[n].dds));
        }
        // Counts failed files too, so the loop moves on and ends even when no picture can be used.
        first += take;
    }
    if (usable.empty()) {
        OutputDebugStringA(("No pictures to use in " + Own.folder + ": using the carried wall textures\n").c_str());
        return;
    }
    // Comes after the last texture is stored, since the table keeps pointers to their bytes.
    RegisterSlots(usable);
    char line[256];
    std::snprintf(line, sizeof line, "Wall textures from %zu pictures of %s (%d from the cache) in %.2f s\n",
                  usable.size(), Own.folder.c_str(), fromCache,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    OutputDebugStringA(line);
}

// The table is filled only by RegisterSlots, so this is false before preparation and whenever no
// picture was usable.
bool OwnTexturesInUse() { return !Own.table.empty(); }

// The index is a wall slot, not a picture number, so several indices may give the same path.
std::string OwnTexturePath(int index) {
    if (index < 0 || static_cast<size_t>(index) >= Own.slotPaths.size()) return "";
    return Own.slotPaths[static_cast<size_t>(index)];
}

bool OwnTextureSource(int index, std::vector<std::vector<unsigned char>>* levels, std::string* why) {
    const std::string path = OwnTexturePath(index);
    if (path.empty()) return *why = "no picture", false;
    std::vector<unsigned char> bytes;
    // Only the finished textures are kept in memory, so the picture is read from disk again and
    // must still be there; if it was changed meanwhile, the new contents are used.
    if (!ReadWholeFile(path, &bytes, why)) return false;
    return MakeWallTextureSource(bytes.data(), bytes.size(), BaseName(path), levels, why);
}
