// Enumeration of drivers, display modes, Direct3D devices and Z-buffer
// formats, once at start-up, into fixed-size tables; and the lookups over
// them.
#include "shell/enumeration.h"

#include <algorithm>
#include <cstring>

#include "shell/shell.h"

// Builds the tables in two passes and answers questions about them by index. In the first pass
// DirectDraw calls back for the drivers it knows, and those that open and report their
// capabilities are stored; the second pass opens each stored driver again and reads its memory
// figures, modes, devices and Z formats. The callbacks append to the global arrays and raise the
// matching count, so one driver index selects the same driver in all the tables. Modes and Z
// formats are sorted once they are in, and the choices made later lean on that order, since they
// take a first match or fall back to index 0.
DriverRecord Drivers[GTY_MAX_DRIVERS];
int DriverCount = 0;
DisplayModeRecord Modes[GTY_MAX_DRIVERS][GTY_MAX_MODES];
int ModeCount[GTY_MAX_DRIVERS];
// Index into the driver's row of Modes, so it holds only for the sorted order; -1 after a clear,
// until EnumerateDriver sets it.
int DefaultMode[GTY_MAX_DRIVERS];
DeviceRecord Devices[GTY_MAX_DRIVERS][GTY_MAX_DEVICES];
int DeviceCount[GTY_MAX_DRIVERS];

// Every free figure below this much is kept back for the system.
static const DWORD kReservedVideoMemory = 32768;
// What the memory queries report when memory checks are off.
static const DWORD kUncheckedVideoMemory = 0x10000000;

// Checks against the array size, not DriverCount, so a row can be filled or read without the
// driver being counted. GtyDriverInTables is the stricter test.
static bool ValidDriver(int driver) { return driver >= 0 && driver < GTY_MAX_DRIVERS; }
static bool ValidDevice(int driver, int device) {
    return ValidDriver(driver) && device >= 0 && device < DeviceCount[driver];
}

static void CopyName(char* out, size_t size, const char* text) {
    if (!text) text = "";
    // strncpy writes no terminator when the text fills the space, hence the explicit one on the
    // next line. A 50-byte name field keeps at most 49 characters. The size must be at least 1.
    std::strncpy(out, text, size - 1);
    out[size - 1] = '\0';
}

template <typename T>
static void Release(T*& object) {
    // Takes the pointer by reference and nulls it, so a null or already released pointer passes
    // through without effect. EnumerateDriver relies on this for its single exit.
    if (object) object->Release();
    object = nullptr;
}

// ---- Tables --------------------------------------------------------------------------

static void ClearDriverTable() {
    std::memset(Drivers, 0, sizeof Drivers);
    DriverCount = 0;
}

static void ClearModeAndDeviceTables() {
    std::memset(Modes, 0, sizeof Modes);
    std::memset(Devices, 0, sizeof Devices);
    for (int d = 0; d < GTY_MAX_DRIVERS; ++d) {
        ModeCount[d] = 0;
        DeviceCount[d] = 0;
        // Zero is a usable mode index, so "no default yet" needs a value of its own.
        DefaultMode[d] = -1;
    }
}

void GtyClearTables() {
    ClearDriverTable();
    ClearModeAndDeviceTables();
}

bool GtyAddDisplayMode(int driver, DWORD width, DWORD height, DWORD bpp) {
    if (!ValidDriver(driver)) return false;
    // The full test comes before the depth test, so once the table is full even a shallow mode
    // returns false and ends the enumeration.
    if (ModeCount[driver] >= GTY_MAX_MODES) {
        GtyPrint("Gantry *WARNING* : Reached maximum number of display modes.\n\n");
        return false;
    }
    // A skipped mode still returns true, because false would make ModeCallback cancel the
    // enumeration and lose the modes that follow.
    if (bpp < 16) return true;
    Modes[driver][ModeCount[driver]++] = DisplayModeRecord{width, height, bpp};
    return true;
}

// Bubble sort that stops after a pass without exchange; only a strict
// comparison exchanges, so equal keys keep their order.
template <typename T, typename Before>
static void StableBubbleSort(T* items, int count, Before before) {
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        // Comparing i + 1 with count keeps the pair inside the array and makes a count of 0 or 1
        // end after one empty pass.
        for (int i = 0; i + 1 < count; ++i) {
            if (before(items[i + 1], items[i])) {
                T swap = items[i];
                items[i] = items[i + 1];
                items[i + 1] = swap;
                exchanged = true;
            }
        }
    }
}

static DWORD ModeSortKey(const DisplayModeRecord& mode) {
    // The factor 1000 lets depth outweigh size: 640x480 at 32 bits gives 1120 + 32000 = 33120,
    // while 1600x1200 at 16 bits gives 2800 + 16000 = 18800. This holds while the
    // width-plus-height sums of two modes differ by less than 1000 for each bit of depth between
    // them.
    return mode.width + mode.height + 1000 * mode.bpp;
}

void GtySortModes(int driver) {
    if (!ValidDriver(driver)) return;
    StableBubbleSort(Modes[driver], ModeCount[driver], [](const DisplayModeRecord& a, const DisplayModeRecord& b) {
        // "Greater than" as the before-test puts the highest key at index 0, which EnumerateDriver
        // uses as its fallback default.
        return ModeSortKey(a) > ModeSortKey(b);
    });
}

static DWORD ZFormatSortKey(const DDPIXELFORMAT& format) {
    // Z bits decide first and stencil bits break ties, as long as stencil stays under 100: 16 Z
    // bits without stencil give 1600, 24 without give 2400, and 24 with 8 stencil bits give 2408.
    return 100 * format.dwZBufferBitDepth + format.dwStencilBitDepth;
}

void GtySortZBufferFormats(int driver, int device) {
    if (!ValidDevice(driver, device)) return;
    DeviceRecord& record = Devices[driver][device];
    StableBubbleSort(record.zFormats, record.zFormatCount, [](const DDPIXELFORMAT& a, const DDPIXELFORMAT& b) {
        return ZFormatSortKey(a) < ZFormatSortKey(b);
    });
}

// ---- Lookups ------------------------------------------------------------------------------

bool GtyDriverInTables(int driver) { return driver >= 0 && driver < DriverCount; }

bool GtyDeviceInTables(int driver, int device) {
    // The driver test must come first, since it guards the index into DeviceCount.
    return GtyDriverInTables(driver) && device >= 0 && device < DeviceCount[driver];
}

bool GtyModeInTables(int driver, int mode) {
    return GtyDriverInTables(driver) && mode >= 0 && mode < ModeCount[driver];
}

int GtyFindDisplayMode(int driver, DWORD width, DWORD height, DWORD bpp) {
    if (!ValidDriver(driver)) return -1;
    for (int i = 0; i < ModeCount[driver]; ++i) {
        const DisplayModeRecord& mode = Modes[driver][i];
        if (mode.width == width && mode.height == height && mode.bpp == bpp) return i;
    }
    return -1;
}

int GtyFindDevice(int driver, const GUID* guid) {
    if (!guid || !ValidDriver(driver)) return -1;
    // Hiding the device here, and not during enumeration, leaves it in the table with its index;
    // only searches by GUID miss it.
    if ((Shell.flags & GANTRY_NO_TNL_DEVICE) && *guid == IID_IDirect3DTnLHalDevice) return -1;
    for (int i = 0; i < DeviceCount[driver]; ++i) {
        const D3DDEVICEDESC7& desc = Devices[driver][i].desc;
        if (desc.deviceGUID == *guid) {
            if (desc.dwDevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
                GtyPrint("Gantry : 3D Device has T&L capabilities\n");
            return i;
        }
    }
    return -1;
}

int GtyDefaultDevice(int driver) {
    int device = GtyFindDevice(driver, &IID_IDirect3DTnLHalDevice);
    // The T&L search also comes back as -1 when GANTRY_NO_TNL_DEVICE is set, so that flag leads
    // here to the plain HAL device without a test of its own.
    if (device < 0) device = GtyFindDevice(driver, &IID_IDirect3DHALDevice);
    return device < 0 ? 0 : device;
}

int GtyChooseZBufferFormat(int driver, int device, int wantStencil) {
    if (!ValidDevice(driver, device)) return 0;
    const DeviceRecord& record = Devices[driver][device];
    for (int i = 0; i < record.zFormatCount; ++i) {
        bool hasStencil = (record.zFormats[i].dwFlags & DDPF_STENCILBUFFER) != 0;
        // Comparing with != 0 turns any nonzero wantStencil into true. Because the formats are
        // sorted by rising depth, the first match has the fewest Z bits of its kind. With keys
        // 1600, 2400 and 2408, where only the last has stencil, the answer is 0 without stencil
        // and 2 with it. A result of 0 can also mean that nothing matched.
        if (hasStencil == (wantStencil != 0)) return i;
    }
    return 0;
}

DWORD GtyZDepthOf(int driver, int device, int zFormat) {
    if (!GtyDeviceInTables(driver, device)) return 0;
    const DeviceRecord& record = Devices[driver][device];
    if (zFormat < 0 || zFormat >= record.zFormatCount) return 0;
    return record.zFormats[zFormat].dwZBufferBitDepth;
}

// Turns a bit count into a flag that can be tested against a mask of supported depths. The match
// is exact, so 15 gives 0 and does not round up to 16.
DWORD GtyDepthToDDBD(DWORD bpp) {
    switch (bpp) {
    case 1: return DDBD_1;
    case 2: return DDBD_2;
    case 4: return DDBD_4;
    case 8: return DDBD_8;
    case 16: return DDBD_16;
    case 24: return DDBD_24;
    case 32: return DDBD_32;
    default: return 0;
    }
}

int GtyCountBits(DWORD value) {
    int count = 0;
    // value & (value - 1) clears the lowest set bit, so the loop runs once per set bit: 11 becomes
    // 10, then 8, then 0, which counts 3. Zero skips the loop.
    for (; value; value &= value - 1) ++count;
    return count;
}

// ---- Video memory --------------------------------------------------------------------------

static DWORD VideoMemoryInfo(IDirectDraw7* directDraw, DWORD surfaceCaps, bool total, const char* function) {
    // Returns before directDraw is used, so with checks off both the free and the total query give
    // the same fixed figure.
    if (Shell.flags & GANTRY_NO_MEMORY_CHECK) return kUncheckedVideoMemory;
    DDSCAPS2 caps{};
    caps.dwCaps = surfaceCaps;
    DWORD figure = 0;
    // The call has separate outputs for total and free memory; the one not wanted is passed as
    // null.
    HRESULT result = total ? directDraw->GetAvailableVidMem(&caps, &figure, nullptr)
                           : directDraw->GetAvailableVidMem(&caps, nullptr, &figure);
    if (FAILED(result)) {
        GtyPrint("Gantry *WARNING* : GetAvailableVidMem() failed in %s()\n", function);
        // A failed query looks the same to callers as no memory of that kind, and 0 is what makes
        // them try another surface type.
        return 0;
    }
    return figure;
}

DWORD GtyFreeVideoMemoryInfo(IDirectDraw7* directDraw, DWORD surfaceCaps) {
    return VideoMemoryInfo(directDraw, surfaceCaps, false, "GtyFreeVideoMemoryInfo");
}

DWORD GtyTotalVideoMemoryInfo(IDirectDraw7* directDraw, DWORD surfaceCaps) {
    return VideoMemoryInfo(directDraw, surfaceCaps, true, "GtyTotalVideoMemoryInfo");
}

void GtyReadMemoryFigures(int driver, IDirectDraw7* directDraw) {
    if (!ValidDriver(driver)) return;
    DriverRecord& record = Drivers[driver];
    DWORD frame = GtyFreeVideoMemoryInfo(directDraw, DDSCAPS_PRIMARYSURFACE);
    // A driver may report nothing for primary surfaces, so off-screen plain memory stands in for
    // the frame figure.
    if (frame == 0) frame = GtyFreeVideoMemoryInfo(directDraw, DDSCAPS_OFFSCREENPLAIN);
    DWORD zBuffer = GtyFreeVideoMemoryInfo(directDraw, DDSCAPS_ZBUFFER);
    // This must precede the subtractions below: a borrowed figure then loses the reserve once,
    // just as frame does, and the two stay equal for the shared test.
    if (zBuffer == 0) zBuffer = frame;
    // The strict comparison keeps the unsigned figure from wrapping or reaching zero: 8388608
    // becomes 8355840, while 32768 or less is left as it is.
    if (frame > kReservedVideoMemory) frame -= kReservedVideoMemory;
    if (zBuffer > kReservedVideoMemory) zBuffer -= kReservedVideoMemory;
    record.freeFrameMemory = frame;
    record.freeZBufferMemory = zBuffer;
    // Sharing is inferred from equal figures, not asked of the driver. With memory checks off both
    // come out as 0x0FFF8000, so the memory counts as shared.
    record.sharedMemory = frame == zBuffer ? 1 : 0;
}

// ---- Enumeration callbacks ------------------------------------------------------------------

static bool IsNullGuid(const GUID& guid) { return guid == GUID{}; }

static BOOL DriverCallback(GUID* guid, LPSTR description, LPSTR name, LPVOID, HMONITOR) {
    if (DriverCount >= GTY_MAX_DRIVERS) {
        GtyPrint("Gantry *WARNING* : Reached maximum number of DirectDraw drivers.\n\n");
        return DDENUMRET_CANCEL;
    }
    IDirectDraw7* directDraw = nullptr;
    // A driver that cannot be opened, or whose capabilities cannot be read below, is passed over
    // and the enumeration goes on; only a full table cancels it.
    if (FAILED(DirectDrawCreateEx(guid, (LPVOID*)&directDraw, IID_IDirectDraw7, nullptr))) return DDENUMRET_OK;
    DDCAPS hardware{}, emulation{};
    // DirectDraw needs dwSize set before GetCaps, as it tells which version of the structure the
    // caller has.
    hardware.dwSize = emulation.dwSize = sizeof(DDCAPS);
    if (FAILED(directDraw->GetCaps(&hardware, &emulation))) {
        Release(directDraw);
        return DDENUMRET_OK;
    }
    DriverRecord& record = Drivers[DriverCount];
    // The reset gives a null guid its all-zero form in the record, since line-by-line filling
    // below copies the GUID only when there is one.
    record = DriverRecord{};
    bool primaryDisplay = guid == nullptr || IsNullGuid(*guid);
    if (guid) record.guid = *guid;
    CopyName(record.name, sizeof record.name, name);
    CopyName(record.description, sizeof record.description, description);
    record.caps = hardware;
    record.canRenderWindowed = primaryDisplay && (hardware.dwCaps2 & DDCAPS2_CANRENDERWINDOWED) ? 1 : 0;
    Release(directDraw);
    // Raised only after the record is complete, so drivers passed over leave no gap in the table.
    ++DriverCount;
    return DDENUMRET_OK;
}

static HRESULT ModeCallback(LPDDSURFACEDESC2 mode, LPVOID context) {
    // The context is the address of the caller's driver variable, which stays alive because
    // EnumDisplayModes returns only after its last callback.
    int driver = *(int*)context;
    if (!GtyAddDisplayMode(driver, mode->dwWidth, mode->dwHeight, mode->ddpfPixelFormat.dwRGBBitCount))
        return DDENUMRET_CANCEL;
    return DDENUMRET_OK;
}

static HRESULT DeviceCallback(LPSTR description, LPSTR name, LPD3DDEVICEDESC7 desc, LPVOID context) {
    int driver = *(int*)context;
    if (DeviceCount[driver] >= GTY_MAX_DEVICES) {
        GtyPrint("Gantry *WARNING* : Reached maximum number of D3D drivers.\n\n");
        return D3DENUMRET_CANCEL;
    }
    // The null device draws nothing, so it is left out and takes no slot.
    if (desc->deviceGUID == IID_IDirect3DNullDevice) return D3DENUMRET_OK;
    DeviceRecord& record = Devices[driver][DeviceCount[driver]];
    record = DeviceRecord{};
    CopyName(record.description, sizeof record.description, description);
    CopyName(record.name, sizeof record.name, name);
    record.desc = *desc;
    record.isHardware =
        desc->deviceGUID == IID_IDirect3DHALDevice || desc->deviceGUID == IID_IDirect3DTnLHalDevice;
    if (desc->deviceGUID == IID_IDirect3DTnLHalDevice) {
        // The name becomes a menu item, where "&" would mark a mnemonic.
        char* ampersand = std::strchr(record.name, '&');
        if (ampersand) *ampersand = 'n';
    }
    ++DeviceCount[driver];
    return D3DENUMRET_OK;
}

// Context for ZFormatCallback, which needs both indices to find its record.
struct DeviceSlot {
    int driver;
    int device;
};

static HRESULT ZFormatCallback(LPDDPIXELFORMAT format, LPVOID context) {
    const DeviceSlot& slot = *(const DeviceSlot*)context;
    DeviceRecord& record = Devices[slot.driver][slot.device];
    if (record.zFormatCount >= GTY_MAX_ZFORMATS) {
        GtyPrint("Gantry *WARNING* : Reached maximum number of ZBuffer formats.\n\n");
        return D3DENUMRET_CANCEL;
    }
    if (!format) return D3DENUMRET_CANCEL;
    // Formats without the Z-buffer flag are skipped without ending the enumeration.
    if (format->dwFlags & DDPF_ZBUFFER) record.zFormats[record.zFormatCount++] = *format;
    return D3DENUMRET_OK;
}

// ---- GtyGetDirectDrawConfig -----------------------------------------------------------------

static bool EnumerateModes(int driver, IDirectDraw7* directDraw) {
    if (FAILED(directDraw->EnumDisplayModes(0, nullptr, &driver, ModeCallback))) {
        GtyPrint("Gantry *ERROR* : EnumDisplayModes() failed.\n");
        return false;
    }
    // Modes under 16 bits were never stored, so a driver that offers nothing deeper fails here
    // too.
    if (ModeCount[driver] == 0) {
        GtyPrint("Gantry *ERROR* : No display modes were found for that DirectDraw device\n");
        return false;
    }
    GtySortModes(driver);
    return true;
}

static void ReadTotalVideoMemory(int driver, IDirectDraw7* directDraw) {
    DWORD total = GtyTotalVideoMemoryInfo(directDraw, DDSCAPS_PRIMARYSURFACE);
    if (total == 0) total = GtyTotalVideoMemoryInfo(directDraw, DDSCAPS_OFFSCREENPLAIN);
    // The primary display driver also holds the desktop. The sum stays within
    // the 32-bit figure: a card that reports the largest figure (4 GiB or
    // more) keeps it instead of wrapping round to little more than the
    // desktop.
    if (driver == 0) {
        // Widening total before the addition makes the sum 64 bits wide, so it can pass 0xFFFFFFFF
        // and be cut back by the min below.
        const uint64_t withDesktop =
            (uint64_t)total + GtySurfaceBytes(Shell.screenWidth, Shell.screenHeight, Shell.desktopBpp);
        total = (DWORD)std::min<uint64_t>(withDesktop, 0xFFFFFFFFu);
    }
    Drivers[driver].totalVideoMemory = total;
}

static bool EnumerateDevices(int driver, IDirect3D7* direct3D) {
    if (FAILED(direct3D->EnumDevices(DeviceCallback, &driver))) {
        GtyPrint("Gantry *ERROR* : EnumDevices() failed.\n");
        return false;
    }
    if (DeviceCount[driver] == 0) {
        GtyPrint("Gantry *ERROR* : No Direct3D driver was found\n");
        return false;
    }
    for (int device = 0; device < DeviceCount[driver]; ++device) {
        DeviceSlot slot{driver, device};
        // The callback appends at zFormatCount, so the count must start from zero for each device.
        Devices[driver][device].zFormatCount = 0;
        if (FAILED(direct3D->EnumZBufferFormats(Devices[driver][device].desc.deviceGUID, ZFormatCallback, &slot))) {
            GtyPrint("Gantry *ERROR* : No ZBuffer format was found\n");
            return false;
        }
        GtySortZBufferFormats(driver, device);
    }
    return true;
}

// Everything one driver offers; false after the failing step's line.
static bool EnumerateDriver(int driver) {
    IDirectDraw7* directDraw = nullptr;
    IDirect3D7* direct3D = nullptr;
    // Opens the driver by the GUID saved in the first pass, as DriverCallback kept no interface. A
    // failure here can return at once because nothing is held yet.
    if (FAILED(DirectDrawCreateEx(&Drivers[driver].guid, (LPVOID*)&directDraw, IID_IDirectDraw7, nullptr))) {
        GtyShowCursor(1);
        GtyPrint("Gantry *ERROR* : DirectDrawCreateEx() failed.\n");
        MessageBoxA(Shell.window, "DirectX 7.0 is not installed\nExiting program", Shell.caption, MB_ICONERROR);
        return false;
    }
    bool ok = false;
    GtyReadMemoryFigures(driver, directDraw);
    if (EnumerateModes(driver, directDraw)) {
        ReadTotalVideoMemory(driver, directDraw);
        // The lookup has to follow the sort inside EnumerateModes, since it stores an index.
        // Without a 640x480 mode at 16 bits the default is index 0, the mode with the highest sort
        // key.
        int mode = GtyFindDisplayMode(driver, 640, 480, 16);
        DefaultMode[driver] = mode < 0 ? 0 : mode;
        if (FAILED(directDraw->QueryInterface(IID_IDirect3D7, (void**)&direct3D))) {
            GtyPrint("Gantry *ERROR* : QueryInterface() failed (for IDirect3D7).\n");
        } else {
            ok = EnumerateDevices(driver, direct3D);
        }
    }
    // Every path after the driver was opened ends here, whichever step failed; direct3D is still
    // null if its query was never reached or failed.
    Release(direct3D);
    Release(directDraw);
    return ok;
}

int GtyGetDirectDrawConfig() {
    // Cleared first because DriverCallback appends at DriverCount; a second call would otherwise
    // add the same drivers again.
    ClearDriverTable();
    if (FAILED(DirectDrawEnumerateExA(DriverCallback, nullptr,
                                      DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES))) {
        GtyPrint("Gantry *ERROR* : DirectDrawEnumerateEx() failed.\n");
        return 0;
    }
    ClearModeAndDeviceTables();
    for (int driver = 0; driver < DriverCount; ++driver)
        if (!EnumerateDriver(driver)) return 0;
    return 1;
}
