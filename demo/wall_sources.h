// The comparison view's raw material: a wall texture's uncompressed source,
// made again by the texture generator's own code, the heat map of its error
// against the DXT1 texture the program carries, and the error figures. Making
// one takes a second or more, so a background thread does it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "textures/picture_levels.h"

// Error figures of one DXT1 wall texture against its source, top level.
struct WallFigures {
    bool known = false;
    double psnr = 0.0;  // over R, G and B; infinity when equal
    int worstError = 0;  // largest |DXT1 - source| of any channel of any texel
    int worstX = 0, worstY = 0;
};

struct WallComparison {
    int textureIndex = -1;
    bool ok = false;                    // false: the carried texture could not be read
    std::vector<PictureLevel> source;   // largest level first
    std::vector<PictureLevel> heat;     // same levels: the error of each texel as a colour
    WallFigures figures;
    double seconds = 0.0;  // time taken to make it
};

// The figures of a DXT1 picture against its source, one level, and its heat
// map: each texel's largest channel difference as a colour, black for none,
// full red at 16 levels and above.
WallFigures CompareLevel(const PictureLevel& source, const PictureLevel& dxt1, PictureLevel* heat);

// Decodes every level of a DXT1 DDS file (the carried wall textures) to
// pictures. Empty when the bytes are not a square DXT1 file with whole levels.
std::vector<PictureLevel> DecodeDxt1File(const uint8_t* bytes, size_t size);

// Makes wall texture `index`'s source and compares it with the carried DXT1
// file in `dds`.
WallComparison MakeWallComparison(int index, const uint8_t* dds, size_t size);

// One background thread that makes the wall comparisons asked for, one at a
// time, at a low priority so that frames keep their pace. The caller says
// each frame which textures it wants, most wanted first; the thread takes the
// first it has not made yet. Finished work waits for the caller to take it.
class WallSourceWorker {
public:
    WallSourceWorker();
    ~WallSourceWorker();  // waits for the texture being made, if any
    WallSourceWorker(const WallSourceWorker&) = delete;
    WallSourceWorker& operator=(const WallSourceWorker&) = delete;

    struct Request {
        int textureIndex;
        const uint8_t* dds;  // the carried file; lives as long as the program
        size_t size;
    };
    // Replaces the wanted list. Textures already finished or being made are
    // not made again until the caller takes them and asks anew.
    void Want(const std::vector<Request>& wanted);
    // Moves out the finished comparisons, oldest first.
    std::vector<WallComparison> TakeFinished();
    // The texture being made, or -1.
    int Making() const;
    // Whether a texture is being made, wanted or finished and not taken.
    bool Busy() const;

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Request> wanted_;
    std::deque<WallComparison> finished_;
    int making_ = -1;
    bool stop_ = false;
    std::thread thread_;
};
