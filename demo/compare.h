// The comparison view, switched on by the command-line word COMPARE: the key
// D shows the textured walls as loaded (DXT1), as their uncompressed source
// or as a heat map of the error between the two, and a third information
// page gives the error figures of the wall at the centre of the view.
// Sources are made on a background thread for the walls in view and kept in
// a small least-recently-used set of textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "demo/maze_view.h"
#include "demo/wall_sources.h"
#include "platform/d3d.h"
#include "platform/ddraw.h"

enum WallViewKind { WALL_VIEW_DXT1, WALL_VIEW_SOURCE, WALL_VIEW_ERROR, WALL_VIEW_COUNT };

extern int CompareMode;  // command-line word COMPARE
extern int WallView;     // D steps through WallViewKind

// At most this many wall textures keep their source and heat map.
constexpr size_t WALL_SOURCE_CACHE_SIZE = 16;

// The sources and heat maps of the wall textures seen last, each with the
// texture of the view shown when it was last drawn; the least recently used
// one is given up first when a new one comes.
class WallSourceCache {
public:
    struct Entry {
        int textureIndex = -1;
        std::shared_ptr<const WallComparison> made;
        IDirectDrawSurface7* texture = nullptr;  // made of `made` for textureView
        int textureView = WALL_VIEW_DXT1;
        uint64_t lastUse = 0;
    };
    explicit WallSourceCache(size_t capacity) : capacity_(capacity) {}
    // The entry of a wall texture, marked used at `now`; null when absent.
    Entry* Find(int textureIndex, uint64_t now);
    bool Contains(int textureIndex) const;
    // Adds an entry; when full, first takes out the least recently used one
    // and returns it, for the caller to release its texture.
    std::vector<Entry> Add(const Entry& entry);
    // Takes out every entry.
    std::vector<Entry> TakeAll();
    std::vector<Entry>& Entries() { return entries_; }
    size_t Size() const { return entries_.size(); }

private:
    size_t capacity_;
    std::vector<Entry> entries_;
};

// The carried DXT1 file of wall texture `index`: read-only program data that
// lasts as long as the program. {nullptr, 0} when it is not carried.
std::pair<const uint8_t*, size_t> CarriedWallFile(int index);

// Keeps the DirectDraw object for making the view's textures; InitView's.
void CompareInitView(IDirectDraw7* directDraw, IDirect3DDevice7* device);
// Releases the view's textures (the device goes away); sources on their way
// are made again when wanted.
void CompareFreeView();
// Stops the background thread and forgets everything.
void CompareCloseApplication();
// Once a frame before the scene is drawn: finds the walls in view and the one
// at the centre, asks for their sources, takes in the finished ones and
// refreshes the information page.
void CompareUpdateFrame();
// The texture the textured-wall pass binds for wall texture `index` in the
// current view: its source or heat map when ready, else the DXT1 texture.
IDirectDrawSurface7* CompareWallTexture(int index);
// D: the next view.
void CompareStepView();
// With COMPARE, the name of the view D chose, on the screen for two seconds
// after the key.
void CompareDrawViewName();
// Creates the third information window; its index.
int CompareCreateInfoWindow();
