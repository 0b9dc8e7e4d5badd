// Screen capture: the rendered picture as a 24-bit BMP file, numbered
// Screen00.bmp to Screen98.bmp in the capture directory.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bmp_file.h"
#include "platform/whole_file.h"
#include "shell/enumeration.h"
#include "shell/shell.h"

static const int kCaptureNumbers = 99;
static const int kPathSize = GANTRY_CAPTURE_DIRECTORY_SIZE + 32;

int GtyFileExists(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return 0;
    std::fclose(file);
    return 1;
}

// ---- The picture -------------------------------------------------------------------------

// A copy of the surface's rows, taken while it was locked.
struct Picture {
    DWORD width = 0, height = 0, bpp = 0;
    DWORD pitch = 0;
    DDPIXELFORMAT format{};
    unsigned char* rows = nullptr;
    ~Picture() { std::free(rows); }
};

// The picture the device rendered: the primary of a single-buffered full
// screen, the back buffer otherwise.
static IDirectDrawSurface7* CapturedSurface() {
    return Shell.fullScreen && Shell.bufferingMode == 1 ? Shell.primary : Shell.backBuffer;
}

static bool DescribeSurface(IDirectDrawSurface7* surface, Picture& picture) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    if (!surface || FAILED(surface->GetSurfaceDesc(&desc))) {
        GtyPrint("Gantry *WARNING* : GetSurfaceDesc() failed in GtyScreenCapture()\n");
        return false;
    }
    picture.width = desc.dwWidth;
    picture.height = desc.dwHeight;
    picture.bpp = desc.ddpfPixelFormat.dwRGBBitCount;
    picture.format = desc.ddpfPixelFormat;
    if (picture.bpp != 16 && picture.bpp != 24 && picture.bpp != 32) {
        GtyPrint("Gantry *WARNING* : Don't support screen capture for 8-bit surfaces.\n");
        return false;
    }
    return true;
}

static bool CopyRows(IDirectDrawSurface7* surface, Picture& picture) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) {
        GtyPrint("Gantry *WARNING* : Lock() failed in GtyScreenCapture().\n");
        return false;
    }
    // A pitch shorter than a row of pixels would make the copy read past the
    // surface: refuse it like a failed lock.
    bool usable = desc.lpSurface && desc.lPitch > 0 && (DWORD)desc.lPitch >= picture.width * (picture.bpp / 8);
    if (usable) {
        picture.pitch = (DWORD)desc.lPitch;
        size_t bytes = (size_t)picture.pitch * picture.height;
        picture.rows = (unsigned char*)std::malloc(bytes ? bytes : 1);
        if (picture.rows) std::memcpy(picture.rows, desc.lpSurface, bytes);
    }
    HRESULT unlocked = surface->Unlock(nullptr);
    if (!usable || !picture.rows) {
        GtyPrint("Gantry *WARNING* : Lock() failed in GtyScreenCapture().\n");
        return false;
    }
    if (FAILED(unlocked)) {
        GtyPrint("Gantry *WARNING* : Unlock() failed in GtyScreenCapture.\n");
        return false;
    }
    return true;
}

// A 5-6-5 or 5-5-5 field moved to the top of a byte; its low bits stay 0.
static unsigned char WidenField(DWORD field, int bits) {
    if (bits <= 8) return (unsigned char)(field << (8 - bits));
    return (unsigned char)(field >> (bits - 8));
}

// One row of the picture as blue, green, red bytes plus the zero padding.
static void ConvertRow(const Picture& picture, DWORD y, unsigned char* out) {
    const unsigned char* row = picture.rows + (size_t)y * picture.pitch;
    const int blueBits = GtyCountBits(picture.format.dwBBitMask);
    const int greenBits = GtyCountBits(picture.format.dwGBitMask);
    const int redBits = GtyCountBits(picture.format.dwRBitMask);
    unsigned char* pixel = out;
    for (DWORD x = 0; x < picture.width; ++x, pixel += 3) {
        if (picture.bpp == 32) {
            std::memcpy(pixel, row + x * 4, 3);
        } else if (picture.bpp == 24) {
            std::memcpy(pixel, row + x * 3, 3);
        } else {
            DWORD p = (DWORD)row[x * 2] | ((DWORD)row[x * 2 + 1] << 8);
            pixel[0] = WidenField(p & picture.format.dwBBitMask, blueBits);
            pixel[1] = WidenField((p & picture.format.dwGBitMask) >> blueBits, greenBits);
            pixel[2] = WidenField((p & picture.format.dwRBitMask) >> (blueBits + greenBits), redBits);
        }
    }
    std::memset(pixel, 0, picture.width % 4);
}

// ---- The file -----------------------------------------------------------------------------------

static zg::bmp::Layout FileLayout(const Picture& picture) {
    zg::bmp::Layout layout;
    layout.width = picture.width;
    layout.height = picture.height;
    layout.bitsPerTexel = 24;
    return layout;
}

// The first free name, or Screen00.bmp again when all are taken.
static void ChooseFileName(const char* directory, char* name, size_t size) {
    for (int i = 0; i < kCaptureNumbers; ++i) {
        std::snprintf(name, size, "%sScreen%02d.bmp", directory, i);
        if (!GtyFileExists(name)) return;
    }
    std::snprintf(name, size, "%sScreen00.bmp", directory);
    GtyPrint("Gantry *WARNING* : Overwriting Screen00.bmp\n");
}

// The file is written whole or not at all (a temporary beside it, renamed
// when complete): a full disk or a kill leaves no part of a picture under
// its name and an earlier capture as it was.
static bool WriteFile(const Picture& picture, const char* name) {
    zg::WholeFile file;
    if (!file.Open(name)) {
        GtyPrint("Gantry *WARNING* : Unable to write %s.\n", name);
        return false;
    }
    const zg::bmp::Layout layout = FileLayout(picture);
    const auto headers = zg::bmp::Headers(layout);
    if (!file.Write(headers.data(), zg::bmp::kFileHeaderBytes)) {
        GtyPrint("Gantry *WARNING* : Error in writing BITMAPFILEHEADER in %s.\n", name);
        return false;
    }
    if (!file.Write(headers.data() + zg::bmp::kFileHeaderBytes, zg::bmp::kInfoHeaderBytes)) {
        GtyPrint("Gantry *WARNING* : Error in writing BITMAPINFOHEADER in %s.\n", name);
        return false;
    }
    size_t rowBytes = zg::bmp::RowBytes(layout.width, layout.bitsPerTexel);
    unsigned char* row = (unsigned char*)std::malloc(rowBytes ? rowBytes : 1);
    bool written = row != nullptr;
    for (DWORD y = picture.height; written && y-- > 0;) {
        ConvertRow(picture, y, row);
        written = file.Write(row, rowBytes);
    }
    std::free(row);
    if (!written) {
        GtyPrint("Gantry *WARNING* : Error in writing %s.\n", name);
        return false;
    }
    if (!file.Commit()) {
        GtyPrint("Gantry *WARNING* : Error in closing %s.\n", name);
        return false;
    }
    return true;
}

// ---- GtyScreenCapture -------------------------------------------------------------------------------

static int Capture(const char* directory) {
    IDirectDrawSurface7* surface = CapturedSurface();
    Picture picture;
    if (!DescribeSurface(surface, picture)) return 0;
    if (!CopyRows(surface, picture)) return 0;
    char name[kPathSize];
    ChooseFileName(directory ? directory : "", name, sizeof name);
    GtyPrint("Gantry : Saving %s\n", name);
    if (!WriteFile(picture, name)) return 0;
    MessageBeep(MB_OK);
    GtyPrint("Gantry : Screen capture successful\n");
    return 1;
}

// Paused while the picture is copied and written; the pause it found is
// given back, so a capture taken while the program is in the background
// does not set it rendering again.
int GtyScreenCapture(const char* directory) {
    const int wasPaused = Shell.paused;
    Shell.paused = 1;
    int result = Capture(directory);
    Shell.paused = wasPaused;
    return result;
}
