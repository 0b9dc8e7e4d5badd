// The text of the comparison view's information page.
#include "demo/compare_page.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "demo/own_textures.h"
#include "demo/texture_set.h"
#include "materials/materials.h"
#include "platform/dxt/dxt.h"

namespace {

// A comma goes in wherever the digits still to come number a multiple of three, and i > 0 keeps
// one off the front: 5592404 has seven digits, so commas land before digits 1 and 4, giving
// 5,592,404.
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
    // Each level is sized on its own because DXT1 stores whole 4 x 4 blocks, so the 2 x 2 and 1 x
    // 1 levels still take a full block each. Halving 1 ends the loop at 0.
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
    // One call adds at most 255 characters; vsnprintf cuts off the rest and still terminates the
    // line.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
}

}  // namespace

std::string ComparePageText(const char* viewName, int centreTexture, const WallFigures* centreFigures,
                            IDirectDraw7* directDraw) {
    std::string text;
    Append(text, "View (D): %s\n", viewName);
    // Both sums are for a 1024 x 1024 texture, whichever wall is at the centre.
    const unsigned long long dxt1 = Dxt1ChainBytes(1024), argb = ArgbChainBytes(1024);
    if (centreTexture < 0 || centreFigures == nullptr) {
        Append(text, "No textured wall at the centre of the view\n");
    } else {
        const std::string picture = OwnTexturePath(centreTexture);
        Append(text, "Wall: %s, %s\n", WallTextureFileName(centreTexture).c_str(),
               picture.empty() ? materials::WallTextureName(centreTexture) : picture.c_str());
        const WallFigures& f = *centreFigures;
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
    // The caps limit the query to memory usable for textures. If the call fails, the line is left
    // out, just as it is without a DirectDraw object.
    DDSCAPS2 caps{DDSCAPS_TEXTURE, 0, 0, {0}};
    DWORD total = 0, free = 0;
    if (directDraw && directDraw->GetAvailableVidMem(&caps, &total, &free) == DD_OK)
        Append(text, "Video memory in use: %s of %s bytes", Thousands(total - free).c_str(), Thousands(total).c_str());
    return text;
}
