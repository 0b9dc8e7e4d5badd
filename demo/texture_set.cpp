// The demo's texture set: the DXT1 wall textures copied as stored, or
// converted to 512 x 512 RGB when the device has no DXT1 or the user asked
// for RGB, plus the sky, the path, the cube and the arrow textures.
#include "demo/texture_set.h"

#include <cstdio>
#include <cstring>

#include "demo/maze.h"
#include "demo/app.h"
#include "demo/own_textures.h"
#include "platform/win32.h"
#include "textures/bmp_texture.h"
#include "textures/dds_reader.h"
#include "textures/formats.h"
#include "textures/upload.h"

// Loads the demo's textures into global surfaces, hands the wall textures out to the maze's walls
// and releases them all. LoadTextures lists the device's formats, chooses among them, loads the
// four scene textures and then the wall textures, either as DXT1 or converted to RGB.
// NumWallTextures counts the loaded entries at the front of WallTextures; AssignWallTextures and
// ReleaseTextures rely on it, so both belong after a load. The walls keep an index and not a
// surface pointer.
IDirectDrawSurface7* BackgroundTexture = nullptr;
IDirectDrawSurface7* PathTexture = nullptr;
IDirectDrawSurface7* GeneratorTexture = nullptr;
IDirectDrawSurface7* ArrowTexture = nullptr;
IDirectDrawSurface7* WallTextures[WALL_TEXTURE_COUNT] = {};
int NumWallTextures = 0;

namespace {

// The formats LoadTextures chooses from the device's list.
struct ChosenFormats {
    bool useDxt1 = false;
    // Decides whether a converted wall texture is uploaded or used straight from system memory.
    bool hardware = false;
    DDPIXELFORMAT dxt1{};
    DDPIXELFORMAT opaque{};
    // Used for the arrow texture alone, the one that needs alpha.
    DDPIXELFORMAT translucent{};
};

// Rows of the format table that the device filled, in order.
int UsedFormatRows() {
    // Stops at the first unused row or at the table's end, so a row after a gap would not be seen.
    int rows = 0;
    while (rows < KOVTEXTURE_MAX_FORMATS && TextureFormats[rows].used) ++rows;
    return rows;
}

bool DeviceOffersDxt1() {
    for (int row = 0; row < UsedFormatRows(); ++row)
        if (TextureFormats[row].pixelFormat.dwFourCC == FOURCC_DXT1) return true;
    return false;
}

// The result points into TextureFormats, so it lasts only as long as the table's present contents;
// ChooseFormats copies it at once.
const DDPIXELFORMAT* FirstFormat5551() {
    for (int row = 0; row < UsedFormatRows(); ++row) {
        const TextureFormatEntry& entry = TextureFormats[row];
        if (entry.redBits == 5 && entry.greenBits == 5 && entry.blueBits == 5 && entry.alphaBits == 1)
            return &entry.pixelFormat;
    }
    return nullptr;
}

ChosenFormats ChooseFormats(IDirect3DDevice7* device) {
    ChosenFormats formats;
    // Both conditions count: UseRGBTextures forces the RGB path even on a device that offers DXT1.
    formats.useDxt1 = DeviceOffersDxt1() && !UseRGBTextures;
    formats.hardware = IsHardwareDevice(device);
    formats.dxt1.dwSize = sizeof(DDPIXELFORMAT);
    formats.dxt1.dwFlags = DDPF_FOURCC;
    formats.dxt1.dwFourCC = FOURCC_DXT1;
    // A device without an opaque or translucent format leaves that format
    // zeroed; the loads that need it then fail and say so.
    if (const DDPIXELFORMAT* best = KovTextureBestOpaqueFormat(1)) formats.opaque = *best;
    if (const DDPIXELFORMAT* best = KovTextureBestTranslucentFormat(1)) formats.translucent = *best;
    // Comes after the general choice on purpose of order: a 5551 format, when listed, replaces the
    // best translucent one, which remains the fallback.
    if (const DDPIXELFORMAT* format5551 = FirstFormat5551()) formats.translucent = *format5551;
    return formats;
}

// Drops the pointers without releasing anything, so surfaces of an earlier load must have gone
// through ReleaseTextures before LoadTextures runs again.
void ClearTexturePointers() {
    BackgroundTexture = PathTexture = GeneratorTexture = ArrowTexture = nullptr;
    for (IDirectDrawSurface7*& texture : WallTextures) texture = nullptr;
}

// Stops at the first failure and returns 0. Textures loaded up to then stay in their globals,
// where ReleaseTextures finds them.
int LoadSceneTextures(IDirectDraw7* directDraw, IDirect3DDevice7* device, ChosenFormats& formats) {
    const char* background = formats.useDxt1 ? "BACKGROUND1024.DDS" : "BACKGROUND512_RGB.DDS";
    DDPIXELFORMAT* backgroundFormat = formats.useDxt1 ? &formats.dxt1 : &formats.opaque;
    if (!KovTextureLoadDDS(directDraw, device, background, 0, backgroundFormat, &BackgroundTexture)) {
        OutputDebugStringA("KovTextureLoadDDS() failed\n");
        return 0;
    }
    DDPIXELFORMAT* format = formats.useDxt1 ? &formats.dxt1 : &formats.opaque;
    if (!KovTextureLoadBMP(directDraw, device, "PATH.BMP", 0, 0, 0, 0, format, &PathTexture) ||
        !KovTextureLoadBMP(directDraw, device, "GENERATOR.BMP", 0, 0, 0, KOVTEXTURE_MIPMAP2X2, format,
                           &GeneratorTexture) ||
        !KovTextureLoadBMP(directDraw, device, "UPARROW.BMP", 0x000000, 0, 0, KOVTEXTURE_KEYCOLOR,
                           &formats.translucent, &ArrowTexture)) {
        OutputDebugStringA("KovTextureLoadBMP() failed\n");
        return 0;
    }
    return 1;
}

// Blits every level of the DXT1 surface into the matching level of the RGB
// surface, which is half its size: DirectDraw decompresses and scales 2:1.
void ConvertLevels(IDirectDrawSurface7* source, IDirectDrawSurface7* target) {
    DDSCAPS2 mipCaps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, {0}};
    IDirectDrawSurface7* from = source;
    IDirectDrawSurface7* to = target;
    for (;;) {
        // Null rectangles mean whole surface to whole surface, so the scaling follows from the two
        // sizes.
        HRESULT result = to->Blt(nullptr, from, nullptr, 0, nullptr);
        IDirectDrawSurface7* nextFrom = nullptr;
        IDirectDrawSurface7* nextTo = nullptr;
        result |= from->GetAttachedSurface(&mipCaps, &nextFrom);
        result |= to->GetAttachedSurface(&mipCaps, &nextTo);
        // GetAttachedSurface adds a reference; the chain keeps the levels alive.
        if (nextFrom) nextFrom->Release();
        if (nextTo) nextTo->Release();
        // Running out of levels makes GetAttachedSurface fail, which is the normal way out; a
        // failed Blt ends the loop too. A 1024 source with 11 levels fills the 10 levels from 512
        // to 1, its own 2 x 2 level going into the last, and its 1 x 1 level is not used.
        if (result != 0) break;
        from = nextFrom;
        to = nextTo;
    }
}

// Reads wall texture n as DXT1 and converts it to a 512 x 512 RGB surface
// with its own mipmap chain. 1 with *texture set; 0 after logging.
int LoadWallTextureAsRgb(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name,
                         ChosenFormats& formats, IDirectDrawSurface7** texture) {
    IDirectDrawSurface7* source = nullptr;
    if (!KovTextureReadDDS(directDraw, device, name, 0, &formats.dxt1, &source)) {
        OutputDebugStringA("KovTextureReadDDS() failed\n");
        return 0;
    }
    OutputDebugStringA("Converting texture to 512x512 RGB format...\n");

    DDSURFACEDESC2 description;
    std::memset(&description, 0, sizeof description);
    description.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    description.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    description.dwWidth = 512;
    description.dwHeight = 512;
    description.ddpfPixelFormat = formats.opaque;
    // No mipmap count is given, so DirectDraw makes the full chain from 512 x 512 down to 1 x 1
    // for ConvertLevels to fill.
    description.ddsCaps.dwCaps = DDSCAPS_COMPLEX | DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    IDirectDrawSurface7* rgb = nullptr;
    if (directDraw->CreateSurface(&description, &rgb, nullptr) != DD_OK) {
        OutputDebugStringA("CreateSurface() failed for SYSTEM MEMORY surface\n");
        source->Release();
        return 0;
    }
    ConvertLevels(source, rgb);
    source->Release();

    // Without a hardware device the system memory surface itself becomes the texture, and its
    // reference passes to the caller.
    if (!formats.hardware) {
        *texture = rgb;
        return 1;
    }
    const int uploaded = KovTextureUpload(directDraw, device, rgb, 0, texture);
    // The upload puts its own surface in *texture, so the system memory copy goes whether or not
    // that worked.
    rgb->Release();
    if (!uploaded) {
        OutputDebugStringA("Load() failed\n");
        return 0;
    }
    return 1;
}

// Ends at the first texture that fails, which keeps the loaded ones together at the front: if
// TEX5.DDS fails, NumWallTextures is 5 and entries 0 to 4 are usable.
void LoadWallTextures(IDirectDraw7* directDraw, IDirect3DDevice7* device, ChosenFormats& formats) {
    NumWallTextures = 0;
    for (int n = 0; n < WALL_TEXTURE_COUNT; ++n) {
        const std::string file = WallTextureFileName(n);
        const char* name = file.c_str();
        if (formats.useDxt1) {
            if (!KovTextureLoadDDS(directDraw, device, name, 0, &formats.dxt1, &WallTextures[n])) {
                OutputDebugStringA("KovTextureLoadDDS() failed\n");
                return;
            }
        } else if (!LoadWallTextureAsRgb(directDraw, device, name, formats, &WallTextures[n])) {
            return;
        }
        ++NumWallTextures;
    }
}

}  // namespace

std::string WallTextureFileName(int n) { return "TEX" + std::to_string(n) + ".DDS"; }

bool IsHardwareDevice(IDirect3DDevice7* device) {
    D3DDEVICEDESC7 description;
    // Cleared first, so that if GetCaps fills nothing in, the GUID matches neither hardware device
    // and the answer is false.
    std::memset(&description, 0, sizeof description);
    device->GetCaps(&description);
    return description.deviceGUID == IID_IDirect3DHALDevice ||
           description.deviceGUID == IID_IDirect3DTnLHalDevice;
}

// Returns 1 once the four scene textures and at least one wall texture are loaded; a shorter set
// of wall textures is no failure, as AssignWallTextures repeats what there is.
int LoadTextures(IDirectDraw7* directDraw, IDirect3DDevice7* device) {
    if (!KovTextureListFormats(device)) {
        OutputDebugStringA("KovTextureListFormats() failed\n");
        return 0;
    }
    ChosenFormats formats = ChooseFormats(device);
    ClearTexturePointers();
    // Reset before anything can fail, so ReleaseTextures does not walk over a count from an
    // earlier load.
    NumWallTextures = 0;
    if (!LoadSceneTextures(directDraw, device, formats)) return 0;
    // With ZIGGURAT_TEXTURES, the user's pictures take the wall textures' names.
    PrepareOwnTextures();
    LoadWallTextures(directDraw, device, formats);
    if (NumWallTextures == 0) return 0;
    char line[64];
    std::snprintf(line, sizeof line, "%d textures loaded\n", NumWallTextures);
    OutputDebugStringA(line);
    return 1;
}

// Deals the textures out in turn to the walls marked WALL_TEXTURED: with 3 loaded, the walls get
// 0, 1, 2, 0 and so on. Walls of other kinds keep the index they had. With none loaded it returns
// early, since the wrap below would never be reached.
void AssignWallTextures() {
    WallPlane* const planes[3] = {ZWalls, YWalls, XWalls};
    const unsigned char (*const layouts[3])[25] = {ZWallLayout, YWallLayout, XWallLayout};
    if (NumWallTextures <= 0) return;
    int t = 0;
    // Planes 0 and 5, the outermost of the six, are left out.
    for (int p = 1; p <= 4; ++p)
        for (int q = 0; q < 25; ++q) {
            const int row = q / 5, column = q % 5;
            for (int orientation = 0; orientation < 3; ++orientation) {
                // The layout tables are stored transposed to the wall arrays: wall q = 7 has row 1
                // and column 2, so its entry is 5 * 2 + 1 = 11.
                if (layouts[orientation][p][5 * column + row] != WALL_TEXTURED) continue;
                planes[orientation][p].walls[q].textureIndex = t;
                if (++t == NumWallTextures) t = 0;
            }
        }
}

// Uses NumWallTextures as the load left it; changing the count in between would leave surfaces
// unreleased.
void ReleaseTextures() {
    KovTextureRelease(&ArrowTexture);
    KovTextureRelease(&BackgroundTexture);
    KovTextureRelease(&GeneratorTexture);
    KovTextureRelease(&PathTexture);
    for (int n = 0; n < NumWallTextures; ++n) KovTextureRelease(&WallTextures[n]);
}
