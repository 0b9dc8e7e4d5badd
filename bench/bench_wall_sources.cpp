// The comparison view's background work, measured: for each wall texture the
// maze shows, the time to make its source again with the generator and to
// compare it with the carried DXT1 file, and the figures of that comparison
// (PSNR over RGB and the worst texel error of the top level). Prints one
// line per texture, then the mean and the worst.
//
//   build/bench_wall_sources [--textures N]   (default: the textures the maze shows)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "demo/compare.h"
#include "demo/maze.h"
#include "demo/texture_set.h"
#include "demo/wall_sources.h"
#include "materials/materials.h"

namespace {

// The wall textures the maze shows with all 68 loaded: AssignWallTextures
// hands them out in turn, one per textured wall.
std::set<int> ShownTextures() {
    WallPlane* const planes[3] = {ZWalls, YWalls, XWalls};
    const unsigned char (*const layouts[3])[25] = {ZWallLayout, YWallLayout, XWallLayout};
    for (int o = 0; o < 3; ++o)
        for (int p = 0; p < 6; ++p) SetWallPlaneLayout(layouts[o][p], &planes[o][p]);
    NumWallTextures = WALL_TEXTURE_COUNT;
    AssignWallTextures();
    std::set<int> shown;
    for (WallPlane* plane : planes)
        for (int p = 0; p < 6; ++p)
            for (const WallRecord& wall : plane[p].walls)
                if (wall.textureIndex >= 0) shown.insert(wall.textureIndex);
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    int limit = WALL_TEXTURE_COUNT;
    if (argc == 3 && std::strcmp(argv[1], "--textures") == 0) {
        limit = std::atoi(argv[2]);
    } else if (argc != 1 || limit < 1) {
        std::fprintf(stderr, "usage: bench_wall_sources [--textures N]\n");
        return 2;
    }
    const std::set<int> shown = ShownTextures();
    double psnrSum = 0, worstPsnr = INFINITY, secondsSum = 0, slowest = 0;
    int worstError = 0, count = 0;
    for (int index : shown) {
        if (count == limit) break;
        const std::string file = WallTextureFileName(index);
        const char* name = file.c_str();
        const auto [dds, size] = CarriedWallFile(index);
        if (dds == nullptr) {
            std::fprintf(stderr, "%s is not carried\n", name);
            return 1;
        }
        const WallComparison made = MakeWallComparison(index, dds, size);
        if (!made.ok) {
            std::fprintf(stderr, "cannot compare %s\n", name);
            return 1;
        }
        std::printf("%-10s %-24s made in %6.3f s  PSNR %6.2f dB  worst %3d at %d,%d\n", name,
                    materials::WallTextureName(index), made.seconds, made.figures.psnr, made.figures.worstError,
                    made.figures.worstX, made.figures.worstY);
        psnrSum += made.figures.psnr;
        worstPsnr = std::min(worstPsnr, made.figures.psnr);
        worstError = std::max(worstError, made.figures.worstError);
        secondsSum += made.seconds;
        slowest = std::max(slowest, made.seconds);
        ++count;
    }
    std::printf("RESULT textures=%d shown=%zu mean_psnr_db=%.2f worst_psnr_db=%.2f worst_texel_error=%d "
                "mean_source_s=%.3f slowest_source_s=%.3f\n",
                count, shown.size(), psnrSum / count, worstPsnr, worstError, secondsSum / count, slowest);
    return 0;
}
