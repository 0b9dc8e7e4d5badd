// The comparison view: which walls want a source, the textures made of the
// finished sources, what the textured-wall pass binds, and the information
// page of the wall at the centre of the view.
#include "demo/compare.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "demo/app.h"
#include "demo/maze.h"
#include "demo/navigation.h"
#include "demo/own_textures.h"
#include "demo/scene.h"
#include "demo/texture_set.h"
#include "overlay/lettra.h"
#include "platform/dxt/dxt.h"
#include "platform/runtime.h"
#include "platform/win32.h"
#include "textures/formats.h"
#include "textures/upload.h"
#include "materials/materials.h"

int CompareMode = 0;
int WallView = WALL_VIEW_DXT1;

namespace {

const char* const kPageTitle = "DXT1 against its source";
const char* const kViewNames[WALL_VIEW_COUNT] = {"DXT1 as loaded", "uncompressed source",
                                                 "error heat map (16 levels = full red)"};

struct CompareState {
    IDirectDraw7* directDraw = nullptr;
    IDirect3DDevice7* device = nullptr;
    std::unique_ptr<WallSourceWorker> worker;
    WallSourceCache cache{WALL_SOURCE_CACHE_SIZE};
    WallFigures figures[WALL_TEXTURE_COUNT];
    uint64_t frame = 0;
    uint64_t askedAt[WALL_TEXTURE_COUNT] = {};  // frame of the first request; 0 none
    bool unreadable[WALL_TEXTURE_COUNT] = {};   // its source could not be made: not asked again
    bool waitForSources = false;                // ZIGGURAT_COMPARE_WAIT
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

struct PixelPacking {
    BYTE shift[4] = {}, loss[4] = {}, bits[4] = {};
    DWORD bytes = 0;
};

PixelPacking PackingOf(const DDPIXELFORMAT* format) {
    PixelPacking p;
    GetPixelFormatInfo(format, &p.bits[0], &p.bits[1], &p.bits[2], &p.bits[3], &p.shift[0], &p.shift[1],
                       &p.shift[2], &p.shift[3], &p.loss[0], &p.loss[1], &p.loss[2], &p.loss[3]);
    p.bytes = format->dwRGBBitCount / 8;
    return p;
}

uint32_t Pack(const PixelPacking& p, uint32_t rgb) {
    const uint32_t channel[4] = {(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF};
    uint32_t texel = 0;
    for (int c = 0; c < 4; ++c)
        if (p.bits[c]) texel |= (channel[c] >> p.loss[c]) << p.shift[c];
    return texel;
}

bool FillLevel(IDirectDrawSurface7* surface, const PictureLevel& level, const PixelPacking& packing) {
    DDSURFACEDESC2 locked;
    std::memset(&locked, 0, sizeof locked);
    locked.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    if (surface->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr) != DD_OK) return false;
    const bool fits = static_cast<int>(locked.dwWidth) == level.size && static_cast<int>(locked.dwHeight) == level.size;
    // 32-bit texels with red, green and blue where the pictures keep them
    // take the picture's texels as they are, with the alpha bits set.
    const bool sameLayout = packing.bytes == 4 && packing.shift[0] == 16 && packing.shift[1] == 8 &&
                            packing.shift[2] == 0 && packing.bits[0] == 8 && packing.bits[1] == 8 && packing.bits[2] == 8;
    const uint32_t alpha = Pack(packing, 0);
    for (int y = 0; fits && y < level.size; ++y) {
        auto* row = static_cast<uint8_t*>(locked.lpSurface) + static_cast<size_t>(y) * locked.lPitch;
        const uint32_t* in = level.texels.data() + static_cast<size_t>(y) * level.size;
        for (int x = 0; x < level.size; ++x) {
            const uint32_t texel = sameLayout ? in[x] | alpha : Pack(packing, in[x]);
            std::memcpy(row + static_cast<size_t>(x) * packing.bytes, &texel, packing.bytes);
        }
    }
    surface->Unlock(nullptr);
    return fits;
}

// A mipmapped texture of the widest opaque format holding the levels, made
// in system memory and moved to the device as LoadTextures does. Null on
// failure.
IDirectDrawSurface7* CreatePictureTexture(const std::vector<PictureLevel>& levels) {
    const DDPIXELFORMAT* format = KovTextureBestOpaqueFormat(0);
    if (format == nullptr || levels.empty() || State.directDraw == nullptr) return nullptr;
    const PixelPacking packing = PackingOf(format);
    if (packing.bytes < 2 || packing.bytes > 4) return nullptr;
    DDSURFACEDESC2 description;
    std::memset(&description, 0, sizeof description);
    description.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    description.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT;
    description.dwWidth = description.dwHeight = static_cast<DWORD>(levels[0].size);
    description.dwMipMapCount = static_cast<DWORD>(levels.size());
    description.ddpfPixelFormat = *format;
    description.ddsCaps.dwCaps = DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    IDirectDrawSurface7* picture = nullptr;
    if (State.directDraw->CreateSurface(&description, &picture, nullptr) != DD_OK) return nullptr;

    DDSCAPS2 mipCaps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, {0}};
    IDirectDrawSurface7* level = picture;
    bool filled = true;
    for (size_t l = 0; l < levels.size() && level != nullptr && filled; ++l) {
        filled = FillLevel(level, levels[l], packing);
        IDirectDrawSurface7* next = nullptr;
        if (l + 1 < levels.size() && level->GetAttachedSurface(&mipCaps, &next) == DD_OK && next)
            next->Release();  // the chain keeps the level alive
        level = next;
    }
    if (!filled || !IsHardwareDevice(State.device)) {
        if (!filled) KovTextureRelease(&picture);
        return picture;
    }
    IDirectDrawSurface7* texture = nullptr;
    KovTextureUpload(State.directDraw, State.device, picture, 0, &texture);
    picture->Release();
    return texture;
}

void ReleaseTextures(std::vector<WallSourceCache::Entry>& entries) {
    for (WallSourceCache::Entry& e : entries) KovTextureRelease(&e.texture);
}

// ---- The walls in view ------------------------------------------------------

struct ViewBasis {
    Vec3 eye, forward, right, up;
};

Vec3 Minus(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

ViewBasis BasisOf(const Vec3& eye, const Vec3& at, const Vec3& up) {
    ViewBasis b;
    b.eye = eye;
    b.forward = Minus(at, eye);
    VecNormalize(&b.forward);
    VecCross(&b.right, &up, &b.forward);
    VecNormalize(&b.right);
    VecCross(&b.up, &b.forward, &b.right);
    return b;
}

struct WallCorners {
    const WallRecord* wall;
    Vec3 corner[4];
};

// Every textured wall with its four corners.
std::vector<WallCorners> TexturedWalls() {
    std::vector<WallCorners> walls;
    WallPlane* const planes[3] = {XWalls, YWalls, ZWalls};
    const int orientations[3] = {ORIENT_X, ORIENT_Y, ORIENT_Z};
    for (int o = 0; o < 3; ++o)
        for (int p = 0; p < 6; ++p)
            for (int q = 0; q < 25; ++q) {
                const WallRecord& wall = planes[o][p].walls[q];
                if (wall.textureIndex < 0) continue;
                MazeVertex v[18];
                if (WallVertices(orientations[o], p, q / 5, q % 5, 0, v) != 4) continue;
                WallCorners w{&wall, {}};
                for (int n = 0; n < 4; ++n) w.corner[n] = Vec3{v[n].x, v[n].y, v[n].z};
                walls.push_back(w);
            }
    return walls;
}

// Whether any of the quad can be inside the view cone: false only when all
// four corners lie beyond one of its five planes.
bool QuadMayBeInView(const ViewBasis& b, const Vec3 corner[4], float tanX, float tanY) {
    unsigned common = 0x1F;
    for (int n = 0; n < 4; ++n) {
        const Vec3 d = Minus(corner[n], b.eye);
        const float z = VecDot(&d, &b.forward), x = VecDot(&d, &b.right), y = VecDot(&d, &b.up);
        const unsigned outside = (z < 1.0f ? 1u : 0u) | (x > z * tanX ? 2u : 0u) | (-x > z * tanX ? 4u : 0u) |
                                 (y > z * tanY ? 8u : 0u) | (-y > z * tanY ? 16u : 0u);
        common &= outside;
    }
    return common == 0;
}

// Distance along the ray to where it meets the flat, axis-aligned quad, or a
// negative value when it misses.
float RayMeetsQuad(const ViewBasis& b, const Vec3 corner[4]) {
    const float lo[3] = {std::min({corner[0].x, corner[1].x, corner[2].x, corner[3].x}),
                         std::min({corner[0].y, corner[1].y, corner[2].y, corner[3].y}),
                         std::min({corner[0].z, corner[1].z, corner[2].z, corner[3].z})};
    const float hi[3] = {std::max({corner[0].x, corner[1].x, corner[2].x, corner[3].x}),
                         std::max({corner[0].y, corner[1].y, corner[2].y, corner[3].y}),
                         std::max({corner[0].z, corner[1].z, corner[2].z, corner[3].z})};
    const float eye[3] = {b.eye.x, b.eye.y, b.eye.z};
    const float dir[3] = {b.forward.x, b.forward.y, b.forward.z};
    int flat = 0;
    for (int a = 1; a < 3; ++a)
        if (hi[a] - lo[a] < hi[flat] - lo[flat]) flat = a;
    if (std::fabs(dir[flat]) < 1e-6f) return -1.0f;
    const float t = (lo[flat] - eye[flat]) / dir[flat];
    if (t <= 0.0f) return -1.0f;
    for (int a = 0; a < 3; ++a) {
        if (a == flat) continue;
        const float at = eye[a] + t * dir[a];
        if (at < lo[a] || at > hi[a]) return -1.0f;
    }
    return t;
}

}  // namespace

// ---- The cache -----------------------------------------------------------------

WallSourceCache::Entry* WallSourceCache::Find(int textureIndex, uint64_t now) {
    for (Entry& e : entries_)
        if (e.textureIndex == textureIndex) {
            e.lastUse = now;
            return &e;
        }
    return nullptr;
}

bool WallSourceCache::Contains(int textureIndex) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.textureIndex == textureIndex; });
}

std::vector<WallSourceCache::Entry> WallSourceCache::Add(const Entry& entry) {
    std::vector<Entry> out;
    if (capacity_ == 0) {
        out.push_back(entry);
        return out;
    }
    if (entries_.size() >= capacity_) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        out.push_back(*oldest);
        entries_.erase(oldest);
    }
    entries_.push_back(entry);
    return out;
}

std::vector<WallSourceCache::Entry> WallSourceCache::TakeAll() {
    std::vector<Entry> out;
    out.swap(entries_);
    return out;
}

// ---- Walls in view ---------------------------------------------------------------

std::vector<ViewedWall> TexturedWallsInView(const Vec3& eye, const Vec3& at, const Vec3& up, float fovX,
                                            float fovY) {
    const ViewBasis b = BasisOf(eye, at, up);
    const float tanX = std::tan(fovX * 0.5f), tanY = std::tan(fovY * 0.5f);
    std::vector<ViewedWall> seen;
    for (const WallCorners& w : TexturedWalls()) {
        if (!QuadMayBeInView(b, w.corner, tanX, tanY)) continue;
        Vec3 centre{0, 0, 0};
        for (const Vec3& c : w.corner) centre = Vec3{centre.x + c.x / 4, centre.y + c.y / 4, centre.z + c.z / 4};
        const Vec3 d = Minus(centre, eye);
        seen.push_back(ViewedWall{w.wall, std::sqrt(VecDot(&d, &d))});
    }
    std::sort(seen.begin(), seen.end(), [](const ViewedWall& a, const ViewedWall& b) { return a.distance < b.distance; });
    return seen;
}

const WallRecord* WallAtViewCentre(const Vec3& eye, const Vec3& at) {
    const Vec3 up{0, 1, 0};
    const ViewBasis b = BasisOf(eye, at, up);
    const WallRecord* nearest = nullptr;
    float nearestT = 0.0f;
    for (const WallCorners& w : TexturedWalls()) {
        const float t = RayMeetsQuad(b, w.corner);
        if (t > 0.0f && (nearest == nullptr || t < nearestT)) {
            nearest = w.wall;
            nearestT = t;
        }
    }
    return nearest;
}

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
        const bool needed = !State.unreadable[index] && (WallView != WALL_VIEW_DXT1 ? !State.cache.Contains(index)
                                                                                   : !State.figures[index].known);
        if (!needed) continue;
        const auto [dds, size] = CarriedWallFile(index);
        if (dds == nullptr) continue;
        if (State.askedAt[index] == 0) State.askedAt[index] = State.frame;
        requests.push_back({index, dds, size});
    }
    if (requests.empty() && !State.worker) return;
    if (!State.worker) State.worker = std::make_unique<WallSourceWorker>();
    State.worker->Want(requests);
}

// Keeps a finished source (its textures are made when wanted) and its
// figures.
void TakeIn(WallComparison&& made) {
    const int index = made.textureIndex;
    if (index < 0 || index >= WALL_TEXTURE_COUNT) return;
    const std::string name = WallTextureFileName(index);
    char line[160];
    if (!made.ok) {
        std::snprintf(line, sizeof line, "Cannot compare %s with its source\n", name.c_str());
        OutputDebugStringA(line);
        State.unreadable[index] = true;
        return;
    }
    State.figures[index] = made.figures;
    std::snprintf(line, sizeof line, "Source of %s made in %.2f s, ready %llu frames after it was asked for\n",
                  name.c_str(), made.seconds,
                  static_cast<unsigned long long>(State.frame - State.askedAt[index]));
    OutputDebugStringA(line);
    State.askedAt[index] = 0;
    if (State.cache.Contains(index)) return;
    WallSourceCache::Entry entry;
    entry.textureIndex = index;
    entry.made = std::make_shared<const WallComparison>(std::move(made));
    entry.lastUse = State.frame;
    std::vector<WallSourceCache::Entry> out = State.cache.Add(entry);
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
    entry->texture = CreatePictureTexture(levels);
    if (entry->texture != nullptr) return;
    WallSourceCache::Entry* victim = nullptr;
    for (WallSourceCache::Entry& e : State.cache.Entries())
        if (&e != entry && e.texture != nullptr && (victim == nullptr || e.lastUse < victim->lastUse)) victim = &e;
    if (victim != nullptr) {
        KovTextureRelease(&victim->texture);
        entry->texture = CreatePictureTexture(levels);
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
        if (e == nullptr || (e->texture != nullptr && e->textureView == WallView)) continue;
        if (!State.waitForSources && made == kTexturesPerFrame) break;
        KovTextureRelease(&e->texture);
        MakeViewTexture(e);
        ++made;
    }
}

void TakeInFinished() {
    if (State.worker)
        for (WallComparison& made : State.worker->TakeFinished()) TakeIn(std::move(made));
}

std::string Thousands(unsigned long long n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Bytes of a square mipmapped texture down to 1 x 1: as DXT1 blocks and as
// 32-bit texels.
unsigned long long Dxt1ChainBytes(int size) {
    unsigned long long bytes = 0;
    for (int n = size; n >= 1; n /= 2) bytes += zg::dxt::LevelBytes(zg::dxt::Format::DXT1, n, n);
    return bytes;
}
unsigned long long ArgbChainBytes(int size) {
    unsigned long long bytes = 0;
    for (int n = size; n >= 1; n /= 2) bytes += 4ull * static_cast<unsigned>(n) * static_cast<unsigned>(n);
    return bytes;
}

// Appends printf-formatted text.
__attribute__((format(printf, 2, 3))) void Append(std::string& text, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
}

std::string PageText(int centreTexture) {
    std::string text;
    Append(text, "View (D): %s\n", kViewNames[WallView]);
    const unsigned long long dxt1 = Dxt1ChainBytes(1024), argb = ArgbChainBytes(1024);
    if (centreTexture < 0) {
        Append(text, "No textured wall at the centre of the view\n");
    } else {
        const std::string picture = OwnTexturePath(centreTexture);
        Append(text, "Wall: %s, %s\n", WallTextureFileName(centreTexture).c_str(),
               picture.empty() ? materials::WallTextureName(centreTexture) : picture.c_str());
        const WallFigures& f = State.figures[centreTexture];
        if (!f.known)
            Append(text, "PSNR: being measured...\n");
        else if (std::isinf(f.psnr))
            Append(text, "PSNR: no loss; worst texel error 0\n");
        else
            Append(text, "PSNR %.2f dB, worst texel error %d at %d,%d\n", f.psnr, f.worstError, f.worstX, f.worstY);
        Append(text, "Bytes: %s as DXT1, %s as 32-bit ARGB with mips\n", Thousands(dxt1).c_str(), Thousands(argb).c_str());
    }
    Append(text, "All %d wall textures: %s as DXT1, %s as ARGB\n", WALL_TEXTURE_COUNT,
        Thousands(dxt1 * WALL_TEXTURE_COUNT).c_str(), Thousands(argb * WALL_TEXTURE_COUNT).c_str());
    DDSCAPS2 caps{DDSCAPS_TEXTURE, 0, 0, {0}};
    DWORD total = 0, free = 0;
    if (State.directDraw && State.directDraw->GetAvailableVidMem(&caps, &total, &free) == DD_OK)
        Append(text, "Video memory in use: %s of %s bytes", Thousands(total - free).c_str(), Thousands(total).c_str());
    return text;
}

void RefreshPage(int centreTexture) {
    if (!PageShown()) return;
    const std::string text = PageText(centreTexture);
    if (text == State.pageText) return;
    State.pageText = text;
    KovLettraDeleteWindow(InfoWindows[2]);
    InfoWindows[2] = KovLettraCreateTextWindow(1.0f, 1.0f, 80, kPageTitle, text.c_str());
}

}  // namespace

void CompareInitView(IDirectDraw7* directDraw, IDirect3DDevice7* device) {
    const char* wait = std::getenv("ZIGGURAT_COMPARE_WAIT");
    State.waitForSources = wait != nullptr && std::strcmp(wait, "1") == 0;
    State.directDraw = directDraw;
    State.device = device;
    State.textureRoom = WALL_SOURCE_CACHE_SIZE;
}

void CompareFreeView() {
    ReleaseTextures(State.cache.Entries());
    State.directDraw = nullptr;
    State.device = nullptr;
}

void CompareCloseApplication() {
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

IDirectDrawSurface7* CompareWallTexture(int index) {
    if (CompareMode && WallView != WALL_VIEW_DXT1)
        if (WallSourceCache::Entry* e = State.cache.Find(index, State.frame))
            if (e->texture != nullptr && e->textureView == WallView) return e->texture;
    return WallTextures[index];
}

void CompareStepView() {
    if (!CompareMode) return;
    WallView = (WallView + 1) % WALL_VIEW_COUNT;
    ReleaseTextures(State.cache.Entries());  // made again for the new view as wanted
    char line[96];
    std::snprintf(line, sizeof line, "Walls show: %s\n", kViewNames[WallView]);
    OutputDebugStringA(line);
    State.viewChosenAt = timeGetTime();
    State.viewNameShown = true;
}

void CompareDrawViewName() {
    if (!CompareMode || !State.viewNameShown) return;
    if (timeGetTime() - State.viewChosenAt >= kViewNameMs) {
        State.viewNameShown = false;
        return;
    }
    KovLettraPrint(2.0f, 90.0f, 0.8f, 0xE0FFFF30u, "Walls show: %s", kViewNames[WallView]);
}

int CompareCreateInfoWindow() {
    State.pageText = PageText(-1);
    return KovLettraCreateTextWindow(1.0f, 1.0f, 80, kPageTitle, State.pageText.c_str());
}
