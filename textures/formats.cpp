// Texture formats of the device and the channel information of pixel formats.
#include "textures/formats.h"

#include <bit>
#include <cstring>

#include "textures/log.h"

// Keeps a table of the texture formats a Direct3D device offers and picks from it the best one for
// opaque or translucent textures. KovTextureListFormats must run first: it resets the table and
// has the device call back once per format, and each format kept is classified, logged and
// appended. The two selection functions then only read the table and return pointers into it. The
// table and its counter are globals shared by all of these. GetPixelFormatInfo stands apart,
// deriving channel widths, shifts and losses from the masks of whatever format it is given.
TextureFormatEntry TextureFormats[KOVTEXTURE_MAX_FORMATS];
// -1 means no successful enumeration yet, which the selection functions report as an error; 0
// means the device offered nothing that was kept.
int NumTextureFormats = -1;

namespace {

// Any one of these flags drops a format. The 4-bit and 8-bit palettised formats are not among them
// and stay in the table.
constexpr DWORD kSkippedFlags =
    DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXEDTO8 | DDPF_COMPRESSED;

bool IsDxtCode(DWORD code) {
    return code == FOURCC_DXT1 || code == FOURCC_DXT2 || code == FOURCC_DXT3 || code == FOURCC_DXT4 ||
           code == FOURCC_DXT5;
}

bool IsYuvCode(DWORD code) { return code == FOURCC_YUY2 || code == FOURCC_UYVY; }

bool IsKept(const DDPIXELFORMAT& format) {
    if (format.dwFlags & kSkippedFlags) return false;
    // The code is checked only when the FOURCC flag is set, so plain RGB, luminance and bump
    // formats pass.
    if ((format.dwFlags & DDPF_FOURCC) && !IsDxtCode(format.dwFourCC) && !IsYuvCode(format.dwFourCC))
        return false;
    return true;
}

void LogLimitReached() { KovLog("Maximum number of texture formats reached (%d)\n", KOVTEXTURE_MAX_FORMATS); }

// Expects a row already filled by Classify. The order of the tests matters: the combined cases,
// such as bump with luminance, must come before the single flags they contain.
void LogEnumeratedFormat(const TextureFormatEntry& row) {
    const DDPIXELFORMAT& pf = row.pixelFormat;
    const DWORD flags = pf.dwFlags;
    const bool fourCC = (flags & DDPF_FOURCC) != 0;
    const char* prefix = "Enumerated texture Format : ";
    if (flags & DDPF_PALETTEINDEXED4) {
        KovLog("%s4-bit Palettised\n", prefix);
    } else if (flags & DDPF_PALETTEINDEXED8) {
        KovLog("%s8-bit Palettised\n", prefix);
    } else if ((flags & DDPF_BUMPDUDV) && (flags & DDPF_BUMPLUMINANCE)) {
        KovLog("%sBumpMap %d%d%d\n", prefix, row.redBits, row.greenBits, row.blueBits);
    } else if (flags & DDPF_BUMPDUDV) {
        KovLog("%sBumpMap %d%d\n", prefix, row.redBits, row.greenBits);
    } else if ((flags & DDPF_LUMINANCE) && (flags & DDPF_ALPHAPIXELS)) {
        KovLog("%sLuminance %d%d\n", prefix, row.redBits, row.alphaBits);
    } else if (flags & DDPF_LUMINANCE) {
        KovLog("%sLuminance %d\n", prefix, row.redBits);
    } else if (fourCC && IsDxtCode(pf.dwFourCC)) {
        // A FOURCC holds its first character in the lowest byte, so the top byte is the digit of
        // DXT1 to DXT5.
        const char code[5] = {'D', 'X', 'T', static_cast<char>(pf.dwFourCC >> 24), '\0'};
        KovLog("%sFOURCC %s compressed format\n", prefix, code);
    } else if (fourCC && pf.dwFourCC == FOURCC_YUY2) {
        KovLog("%sFOURCC YUY2 YUV format\n", prefix);
    } else if (fourCC && pf.dwFourCC == FOURCC_UYVY) {
        KovLog("%sFOURCC UYVY YUV format\n", prefix);
    } else if (row.alphaBits != 0) {
        // Alpha is printed last, so a 1555 format appears as 5551.
        KovLog("%s%d%d%d%d\n", prefix, row.redBits, row.greenBits, row.blueBits, row.alphaBits);
    } else {
        KovLog("%s%d%d%d\n", prefix, row.redBits, row.greenBits, row.blueBits);
    }
}

// Only ever sets fields and never clears them, so the row must be zero beforehand. Palettised
// formats keep channel widths of 0.
void Classify(TextureFormatEntry& row, const DDPIXELFORMAT& format) {
    if (format.dwFlags & DDPF_LUMINANCE) row.isLuminance = 1;
    if (format.dwFlags & (DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV)) row.isBumpMap = 1;
    if (format.dwFlags & DDPF_FOURCC) {
        if (IsDxtCode(format.dwFourCC)) row.isCompressed = 1;
        if (IsYuvCode(format.dwFourCC)) row.isYUV = 1;
    }
    row.pixelFormat = format;
    if (format.dwFlags & DDPF_PALETTEINDEXED8) {
        row.isPalettised8 = 1;
    } else if (format.dwFlags & DDPF_PALETTEINDEXED4) {
        row.isPalettised4 = 1;
    } else {
        // DDPIXELFORMAT overlays the luminance and bump masks on the colour masks, so redBits also
        // receives the width of luminance or of du, and greenBits that of dv.
        GetPixelFormatInfo(&format, &row.redBits, &row.greenBits, &row.blueBits, &row.alphaBits, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    row.used = 1;
}

// Called once per format the device offers; always lets the enumeration go on.
HRESULT EnumerateTextureFormat(LPDDPIXELFORMAT format, LPVOID) {
    if (!format || !IsKept(*format)) return D3DENUMRET_OK;
    if (NumTextureFormats >= KOVTEXTURE_MAX_FORMATS) {
        // Returning without storing keeps the write below inside the table.
        LogLimitReached();
        return D3DENUMRET_OK;
    }
    // The counter doubles as the index of the next free row, which is why it must be 0 and not -1
    // when enumeration starts.
    TextureFormatEntry& row = TextureFormats[NumTextureFormats];
    Classify(row, *format);
    LogEnumeratedFormat(row);
    ++NumTextureFormats;
    if (NumTextureFormats == KOVTEXTURE_MAX_FORMATS) LogLimitReached();
    return D3DENUMRET_OK;
}

int ColourWidth(const TextureFormatEntry& row) { return row.redBits + row.greenBits + row.blueBits; }

void WriteIfSet(BYTE* out, int value) {
    if (out) *out = static_cast<BYTE>(value);
}

}  // namespace

int KovTextureListFormats(IDirect3DDevice7* device) {
    NumTextureFormats = 0;
    // Clears what an earlier enumeration left behind, since Classify would otherwise add its flags
    // to old ones.
    std::memset(TextureFormats, 0, sizeof(TextureFormats));
    if (!device || FAILED(device->EnumTextureFormats(EnumerateTextureFormat, nullptr))) {
        KovLog("KovTextureListFormats : Enumeration of texture formats failed.");
        // Rows stored before the failure may remain in the table, but the selection functions
        // refuse to read them at -1.
        NumTextureFormats = -1;
        return 0;
    }
    return 1;
}

// Picks the format with the most colour bits. The result points into the table, so the next
// KovTextureListFormats call overwrites what it refers to; copy the format if it must outlast
// that.
DDPIXELFORMAT* KovTextureBestOpaqueFormat(int sixteenBitsOnly) {
    if (NumTextureFormats == -1) {
        KovLog("KovTextureBestOpaqueFormat : Texture formats have not been enumerated yet.\n"
               "Please call KovTextureListFormats().\n");
        return nullptr;
    }
    TextureFormatEntry* best = nullptr;
    int bestWidth = 0;
    for (int i = 0; i < NumTextureFormats; ++i) {
        TextureFormatEntry& row = TextureFormats[i];
        if (!(row.pixelFormat.dwFlags & DDPF_RGB) || row.alphaBits != 0) continue;
        const int width = ColourWidth(row);
        // Counts mask bits, not storage size: 555 counts as 15 and 565 as 16, while 888 with 24 is
        // left out.
        if (sixteenBitsOnly && width > 16) continue;
        // Starting from 0, this also rejects palettised rows, whose widths are 0. On a tie the
        // format enumerated first stays.
        if (width > bestWidth) {
            best = &row;
            bestWidth = width;
        }
    }
    if (!best) {
        KovLog("KovTextureBestOpaqueFormat : No opaque format has been found\n");
        return nullptr;
    }
    return &best->pixelFormat;
}

// Ranks by alpha bits alone, so 4444 beats 1555 whatever the colour widths. The result points into
// the table, as with the opaque choice.
DDPIXELFORMAT* KovTextureBestTranslucentFormat(int sixteenBitsOnly) {
    if (NumTextureFormats == -1) {
        KovLog("KovTextureBestTranslucentFormat : Texture formats have not been enumerated yet.\n"
               "Please call KovTextureListFormats().\n");
        return nullptr;
    }
    TextureFormatEntry* best = nullptr;
    int bestAlpha = 0;
    for (int i = 0; i < NumTextureFormats; ++i) {
        TextureFormatEntry& row = TextureFormats[i];
        if (!(row.pixelFormat.dwFlags & DDPF_RGB)) continue;
        // Alpha counts towards the limit here: 1555 and 4444 both total 16 and pass, while 8888
        // totals 32 and does not.
        if (sixteenBitsOnly && ColourWidth(row) + row.alphaBits > 16) continue;
        if (row.alphaBits > bestAlpha) {
            best = &row;
            bestAlpha = row.alphaBits;
        }
    }
    if (!best) {
        KovLog("KovTextureBestTranslucentFormat : No translucent format has been found\n");
        return nullptr;
    }
    return &best->pixelFormat;
}

// Each output pointer may be null if the caller has no use for the value. Width is the number of
// set mask bits, shift the position of the lowest one and loss 8 minus the width: a red mask of
// 0xF800 gives 5, 11 and 3.
void GetPixelFormatInfo(const DDPIXELFORMAT* format, BYTE* redBits, BYTE* greenBits, BYTE* blueBits,
                        BYTE* alphaBits, BYTE* redShift, BYTE* greenShift, BYTE* blueShift,
                        BYTE* alphaShift, BYTE* redLoss, BYTE* greenLoss, BYTE* blueLoss,
                        BYTE* alphaLoss) {
    if (!format) {
        KovLog("GetPixelFormatInfo : PixelFormat pointer is NULL\n");
        // Returns with the outputs untouched, so callers should initialise their variables.
        return;
    }
    const DWORD masks[3] = {format->dwRBitMask, format->dwGBitMask, format->dwBBitMask};
    BYTE* widths[3] = {redBits, greenBits, blueBits};
    BYTE* shifts[3] = {redShift, greenShift, blueShift};
    BYTE* losses[3] = {redLoss, greenLoss, blueLoss};
    for (int c = 0; c < 3; ++c) {
        const int width = std::popcount(masks[c]);
        WriteIfSet(losses[c], 8 - width);
        // An empty mask has no lowest bit, so the caller's shift value is left as it was, while
        // width becomes 0 and loss 8.
        if (masks[c] != 0) WriteIfSet(shifts[c], std::countr_zero(masks[c]));
        WriteIfSet(widths[c], width);
    }
    // The alpha mask counts only when the format declares alpha pixels. Otherwise all three alpha
    // outputs are 0, including the loss, unlike a colour channel with an empty mask.
    if (format->dwFlags & DDPF_ALPHAPIXELS) {
        const DWORD mask = format->dwRGBAlphaBitMask;
        const int width = std::popcount(mask);
        WriteIfSet(alphaLoss, 8 - width);
        if (mask != 0) WriteIfSet(alphaShift, std::countr_zero(mask));
        WriteIfSet(alphaBits, width);
    } else {
        WriteIfSet(alphaLoss, 0);
        WriteIfSet(alphaShift, 0);
        WriteIfSet(alphaBits, 0);
    }
}
