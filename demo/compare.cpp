// The comparison view: which walls want a source (the walls in view, from
// maze_view), the least recently used set of finished sources and the
// textures made of them (textures/picture_levels), what the textured-wall
// pass binds, and the information page of the wall at the centre of the view
// (its text from compare_page).
#include "demo/compare.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "demo/app.h"
#include "demo/compare_page.h"
#include "demo/maze.h"
#include "demo/navigation.h"
#include "demo/scene.h"
#include "demo/texture_set.h"
#include "overlay/lettra.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "textures/picture_levels.h"
#include "textures/upload.h"

int CompareMode = 0;
int WallView = WALL_VIEW_DXT1;

namespace {

const char* const kPageTitle = "DXT1 against its source";
const char* const kViewNames[WALL_VIEW_COUNT] = {"DXT1 as loaded", "uncompressed source",
                                                 "error heat map (16 levels = full red)"};

// The pictures, figures and worker outlive a device: CompareFreeView drops only the textures and
// the two interface pointers, so a new view need not measure the walls again.
// CompareCloseApplication clears the rest.
struct CompareState {
    IDirectDraw7* directDraw = nullptr;
    IDirect3DDevice7* device = nullptr;
    std::unique_ptr<WallSourceWorker> worker;
    WallSourceCache cache{WALL_SOURCE_CACHE_SIZE};
    WallFigures figures[WALL_TEXTURE_COUNT];
    // Raised before the first request of a frame, so a real request is stamped 1 or more and 0 is
    // free to mean none.
    uint64_t frame = 0;
    uint64_t askedAt[WALL_TEXTURE_COUNT] = {};  // frame of the first request; 0 none
    bool unreadable[WALL_TEXTURE_COUNT] = {};   // its source could not be made: not asked again
    bool waitForSources = false;                // ZIGGURAT_COMPARE_WAIT
    // The text the page window was last built from, kept to tell whether it must be rebuilt.
    std::string pageText;
    // Textures the device had room for when one could not be made; the walls
    // asked for are as many.
    size_t textureRoom = WALL_SOURCE_CACHE_SIZE;
    DWORD viewChosenAt = 0;  // timeGetTime() of the last D
    bool viewNameShown = false;
};
CompareState State;

// How long the name of the view D chose stays on the screen.
constexpr DWORD kViewNameMs = 2000;

// ---- Textures of pictures ---------------------------------------------------

void ReleaseTextures(std::vector<WallSourceCache::Entry>& entries) {
    for (WallSourceCache::Entry& e : entries) KovTextureRelease(&e.texture);
}

}  // namespace

// ---- The cache -----------------------------------------------------------------

WallSourceCache::Entry* WallSourceCache::Find(int textureIndex, uint64_t now) {
    // A hit is also marked as used now, which protects it from eviction. The pointer refers into
    // the vector, so it holds only until the next Add or TakeAll.
    for (Entry& e : entries_)
        if (e.textureIndex == textureIndex) {
            e.lastUse = now;
            return &e;
        }
    return nullptr;
}

// Unlike Find, this leaves the time of last use alone, so asking does not keep an entry alive.
bool WallSourceCache::Contains(int textureIndex) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.textureIndex == textureIndex; });
}

// Returns the entries that no longer have a place, and the caller must release their textures.
// With capacity 0 that is the new entry itself. Duplicates are not looked for, so callers check
// Contains first.
std::vector<WallSourceCache::Entry> WallSourceCache::Add(const Entry& entry) {
    std::vector<Entry> out;
    if (capacity_ == 0) {
        out.push_back(entry);
        return out;
    }
    if (entries_.size() >= capacity_) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        // Copied out before the erase, which invalidates the iterator.
        out.push_back(*oldest);
        entries_.erase(oldest);
    }
    entries_.push_back(entry);
    return out;
}

// Swapping leaves the cache empty and hands the entries, with any textures they hold, to the
// caller.
std::vector<WallSourceCache::Entry> WallSourceCache::TakeAll() {
    std::vector<Entry> out;
    out.swap(entries_);
    return out;
}

// Looks in the running program's own resources. The bytes belong to the loaded module, so the
// caller does not free them, and the worker can go on reading them after this returns. A null
// pointer with size 0 means the file was not found.
std::pair<const uint8_t*, size_t> CarriedWallFile(int index) {
    HRSRC resource = FindResourceA(nullptr, WallTextureFileName(index).c_str(), "DDS");
    HGLOBAL data = resource != nullptr ? LoadResource(nullptr, resource) : nullptr;
    if (data == nullptr) return {nullptr, 0};
    return {static_cast<const uint8_t*>(LockResource(data)), SizeofResource(nullptr, resource)};
}

// ---- The view's frame ------------------------------------------------------------

namespace {

bool PageShown() { return ShowInfoWindow && InfoWindowIndex == 2; }

// The textures to ask for, most wanted first: the wall at the centre when
// its figures are shown and unknown or its view is wanted, then the walls in
// view, nearest first, up to the cache's size.
std::vector<int> WantedTextures(int centreTexture) {
    std::vector<int> wanted;
    auto add = [&](int index) {
        if (index >= 0 && index < NumWallTextures && std::find(wanted.begin(), wanted.end(), index) == wanted.end())
            wanted.push_back(index);
    };
    if (PageShown() && centreTexture >= 0 && (WallView != WALL_VIEW_DXT1 || !State.figures[centreTexture].known))
        add(centreTexture);
    if (WallView != WALL_VIEW_DXT1)
        for (const ViewedWall& v : TexturedWallsInView(Navigation.CameraEye, Navigation.LookAtPoint,
                                                       Navigation.CameraUp, FIELD_OF_VIEW_X, FieldOfViewY())) {
            if (wanted.size() >= State.textureRoom) break;
            add(v.wall->textureIndex);
        }
    return wanted;
}

void AskForSources(const std::vector<int>& wanted) {
    std::vector<WallSourceWorker::Request> requests;
    for (int index : wanted) {
        State.cache.Find(index, State.frame);  // keeps what is in view
        // The source and heat views need the pictures, which the cache may have evicted. The DXT1
        // view needs only the figures, which are kept for every texture once known, so an evicted
        // wall is not made again just for the page.
        const bool needed = !State.unreadable[index] && (WallView != WALL_VIEW_DXT1 ? !State.cache.Contains(index)
                                                                                   : !State.figures[index].known);
        if (!needed) continue;
        const auto [dds, size] = CarriedWallFile(index);
        if (dds == nullptr) continue;
        // The wall is requested again every frame until it is ready, so only the first request
        // sets the stamp and the logged wait covers all of it.
        if (State.askedAt[index] == 0) State.askedAt[index] = State.frame;
        requests.push_back({index, dds, size});
    }
    // The worker is created with the first real request. Once it exists it is given the list even
    // when that is empty, so it learns that nothing is wanted any more.
    if (requests.empty() && !State.worker) return;
    if (!State.worker) State.worker = std::make_unique<WallSourceWorker>();
    State.worker->Want(requests);
}

// Keeps a finished source (its textures are made when wanted) and its
// figures.
void TakeIn(WallComparison&& made) {
    // Runs on the frame's side with results handed over by the worker. The figures are stored
    // first and separately, so they remain when the pictures are evicted.
    const int index = made.textureIndex;
    if (index < 0 || index >= WALL_TEXTURE_COUNT) return;
    const std::string name = WallTextureFileName(index);
    char line[160];
    if (!made.ok) {
        std::snprintf(line, sizeof line, "Cannot compare %s with its source\n", name.c_str());
        OutputDebugStringA(line);
        // Stops AskForSources from requesting this texture every frame; the mark lasts until
        // CompareCloseApplication.
        State.unreadable[index] = true;
        return;
    }
    State.figures[index] = made.figures;
    std::snprintf(line, sizeof line, "Source of %s made in %.2f s, ready %llu frames after it was asked for\n",
                  name.c_str(), made.seconds,
                  static_cast<unsigned long long>(State.frame - State.askedAt[index]));
    OutputDebugStringA(line);
    // Cleared so that a later request, after an eviction, is timed from its own start.
    State.askedAt[index] = 0;
    // Add does not look for duplicates, so a result for a texture already held is dropped here.
    if (State.cache.Contains(index)) return;
    WallSourceCache::Entry entry;
    entry.textureIndex = index;
    // The comparison is moved from here on, so its figures and time have to be read above. Sharing
    // it lets entries be copied without copying the pictures.
    entry.made = std::make_shared<const WallComparison>(std::move(made));
    entry.lastUse = State.frame;
    std::vector<WallSourceCache::Entry> out = State.cache.Add(entry);
    // The cache does not release textures itself; without this the evicted entry's texture would
    // leak.
    ReleaseTextures(out);
}

size_t TexturesMade() {
    size_t n = 0;
    for (const WallSourceCache::Entry& e : State.cache.Entries()) n += e.texture != nullptr;
    return n;
}

// The texture of the current view for an entry. When the device has no room
// for it, the least recently used other texture gives way, and from then on
// the walls asked for are no more than the textures there is room for.
void MakeViewTexture(WallSourceCache::Entry* entry) {
    const std::vector<PictureLevel>& levels = WallView == WALL_VIEW_SOURCE ? entry->made->source : entry->made->heat;
    entry->textureView = WallView;
    entry->texture = CreatePictureTexture(State.directDraw, State.device, levels);
    if (entry->texture != nullptr) return;
    WallSourceCache::Entry* victim = nullptr;
    for (WallSourceCache::Entry& e : State.cache.Entries())
        if (&e != entry && e.texture != nullptr && (victim == nullptr || e.lastUse < victim->lastUse)) victim = &e;
    if (victim != nullptr) {
        KovTextureRelease(&victim->texture);
        entry->texture = CreatePictureTexture(State.directDraw, State.device, levels);
    }
    const size_t room = std::max<size_t>(1, TexturesMade());
    if (room < State.textureRoom) {
        char line[96];
        std::snprintf(line, sizeof line, "Room for the comparison textures of %zu walls\n", room);
        OutputDebugStringA(line);
        State.textureRoom = room;
    }
}

// Makes the current view's textures of the wanted walls whose sources are
// ready, a few a frame (all of them when frames wait for sources).
void MakeViewTextures(const std::vector<int>& wanted) {
    if (WallView == WALL_VIEW_DXT1 || State.directDraw == nullptr) return;
    constexpr int kTexturesPerFrame = 1;
    int made = 0;
    for (int index : wanted) {
        WallSourceCache::Entry* e = State.cache.Find(index, State.frame);
        // Walls whose source is still being made, or whose texture already shows this view, do not
        // use up the frame's allowance.
        if (e == nullptr || (e->texture != nullptr && e->textureView == WallView)) continue;
        // Uploading a whole mip chain takes time, so the rest wait for later frames; the list's
        // order puts the most wanted wall first.
        if (!State.waitForSources && made == kTexturesPerFrame) break;
        // The pointer is about to be overwritten, so an old texture of another view has to be
        // released first.
        KovTextureRelease(&e->texture);
        MakeViewTexture(e);
        ++made;
    }
}

void TakeInFinished() {
    if (State.worker)
        for (WallComparison& made : State.worker->TakeFinished()) TakeIn(std::move(made));
}

std::string PageText(int centreTexture) {
    const WallFigures* figures = centreTexture >= 0 ? &State.figures[centreTexture] : nullptr;
    return ComparePageText(kViewNames[WallView], centreTexture, figures, State.directDraw);
}

void RefreshPage(int centreTexture) {
    if (!PageShown()) return;
    const std::string text = PageText(centreTexture);
    // Rebuilding the window each frame would be wasted work, so it happens only when the text
    // differs.
    if (text == State.pageText) return;
    State.pageText = text;
    // The text is changed by replacing the window, so the handle in InfoWindows has to be replaced
    // with it.
    KovLettraDeleteWindow(InfoWindows[2]);
    InfoWindows[2] = KovLettraCreateTextWindow(1.0f, 1.0f, 80, kPageTitle, text.c_str());
}

}  // namespace

// The two interfaces are borrowed: no reference is added, so CompareFreeView must run before they
// go away. The texture room starts at its full value again, because what was learnt on the last
// device need not hold for this one.
void CompareInitView(IDirectDraw7* directDraw, IDirect3DDevice7* device) {
    const char* wait = std::getenv("ZIGGURAT_COMPARE_WAIT");
    State.waitForSources = wait != nullptr && std::strcmp(wait, "1") == 0;
    State.directDraw = directDraw;
    State.device = device;
    State.textureRoom = WALL_SOURCE_CACHE_SIZE;
}

void CompareFreeView() {
    ReleaseTextures(State.cache.Entries());
    // With this null, MakeViewTextures does nothing and the page leaves out its memory line until
    // the next CompareInitView.
    State.directDraw = nullptr;
    State.device = nullptr;
}

void CompareCloseApplication() {
    // Comes before TakeAll, whose result is thrown away here: by then the entries hold no textures
    // that still need releasing.
    CompareFreeView();
    State.cache.TakeAll();
    State.worker.reset();
    for (WallFigures& f : State.figures) f = WallFigures{};
    for (uint64_t& a : State.askedAt) a = 0;
    for (bool& u : State.unreadable) u = false;
    CompareMode = 0;
    State.pageText.clear();
    KovLettraDeleteWindow(InfoWindows[2]);
    InfoWindows[2] = -1;
    WallView = WALL_VIEW_DXT1;
}

void CompareUpdateFrame() {
    if (!CompareMode) return;
    ++State.frame;
    const WallRecord* centre = WallAtViewCentre(Navigation.CameraEye, Navigation.LookAtPoint);
    const int centreTexture = centre != nullptr && centre->textureIndex < NumWallTextures ? centre->textureIndex : -1;
    std::vector<int> wanted;
    for (;;) {
        TakeInFinished();
        wanted = WantedTextures(centreTexture);
        AskForSources(wanted);
        // For captures and tests: the frame waits until the walls it wants
        // have their sources (or cannot have them), or until a signal asks
        // for the end.
        if (!State.waitForSources || !State.worker || !State.worker->Busy() || zg::EndSignalPending()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    MakeViewTextures(wanted);
    RefreshPage(centreTexture);
}

// Until the wanted texture is ready the wall keeps its DXT1 one, so a view change fills in wall by
// wall. The lookup also marks the entry as used in this frame. The caller gets a borrowed pointer,
// without a reference of its own.
IDirectDrawSurface7* CompareWallTexture(int index) {
    if (CompareMode && WallView != WALL_VIEW_DXT1)
        if (WallSourceCache::Entry* e = State.cache.Find(index, State.frame))
            if (e->texture != nullptr && e->textureView == WallView) return e->texture;
    return WallTextures[index];
}

void CompareStepView() {
    if (!CompareMode) return;
    WallView = (WallView + 1) % WALL_VIEW_COUNT;
    // Releasing all of them at once gives the new view the whole room on the device; the pictures
    // stay cached.
    ReleaseTextures(State.cache.Entries());  // made again for the new view as wanted
    char line[96];
    std::snprintf(line, sizeof line, "Walls show: %s\n", kViewNames[WallView]);
    OutputDebugStringA(line);
    State.viewChosenAt = timeGetTime();
    State.viewNameShown = true;
}

void CompareDrawViewName() {
    if (!CompareMode || !State.viewNameShown) return;
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x00000100 is 512 ms, so the name is still shown.
    if (timeGetTime() - State.viewChosenAt >= kViewNameMs) {
        State.viewNameShown = false;
        return;
    }
    KovLettraPrint(2.0f, 90.0f, 0.8f, 0xE0FFFF30u, "Walls show: %s", kViewNames[WallView]);
}

int CompareCreateInfoWindow() {
    // Made before any device exists and with no wall chosen. The text is stored so that
    // RefreshPage replaces the window only once there is something new to show.
    State.pageText = PageText(-1);
    return KovLettraCreateTextWindow(1.0f, 1.0f, 80, kPageTitle, State.pageText.c_str());
}
