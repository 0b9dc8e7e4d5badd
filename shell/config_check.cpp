// The check of a configuration before Direct3D is built or rebuilt: whether
// the driver can render into a window, whether the device renders at the
// colour depth, whether the video memory holds the surfaces. It may change
// the configuration with the user's consent, or refuse it.
#include <cstdio>

#include "shell/enumeration.h"
#include "shell/shell.h"

static const char* const kZBufferShort = "Gantry *WARNING* : Not enough memory for Z-Buffer.\n";

int GtyWindowMemoryCheck(int driver, DWORD width, DWORD height, int zBufferOn, DWORD zDepth) {
    if (width > Shell.maxWindowWidth || height > Shell.maxWindowHeight) {
        GtyPrint("Gantry *WARNING* : Window dimensions exceeds maximums.\n");
        return 0;
    }
    if (Shell.flags & GANTRY_NO_MEMORY_CHECK) return 1;
    const DriverRecord& record = Drivers[driver];
    const VideoMemoryNeed need{.frameBytes = GtySurfaceBytes(width, height, Shell.desktopBpp),
                               .zBuffer = zBufferOn != 0,
                               .zBytes = GtySurfaceBytes(width, height, zDepth)};
    const VideoMemoryPools pools{.shared = record.sharedMemory != 0,
                                 .framePool = record.freeFrameMemory,
                                 .zPool = record.freeZBufferMemory};
    switch (GtyVideoMemoryShortfall(need, pools)) {
    case MemoryShortfall::None: return 1;
    case MemoryShortfall::ZBuffer: GtyPrint("%s", kZBufferShort); return 0;
    case MemoryShortfall::Frames: GtyPrint("Gantry *WARNING* : Not enough memory for window surface.\n"); return 0;
    }
    return 0;
}

int GtyFullScreenMemoryCheck(int driver, DWORD width, DWORD height, DWORD bpp, int zBufferOn, DWORD zDepth,
                             DWORD buffers, DWORD totalMemory, DWORD zFreeMemory) {
    if (Shell.flags & GANTRY_NO_MEMORY_CHECK) return 1;
    const bool shared = Drivers[driver].sharedMemory != 0;
    // Separate pools count the frames at the desktop's depth, not the mode's,
    // as the figures were read at it.
    const DWORD frameDepth = shared ? bpp : Shell.desktopBpp;
    const VideoMemoryNeed need{.frameBytes = GtySurfaceBytes(width, height, frameDepth, buffers),
                               .zBuffer = zBufferOn != 0,
                               .zBytes = GtySurfaceBytes(width, height, zDepth)};
    const VideoMemoryPools pools{.shared = shared, .framePool = totalMemory, .zPool = zFreeMemory};
    switch (GtyVideoMemoryShortfall(need, pools)) {
    case MemoryShortfall::None: return 1;
    case MemoryShortfall::ZBuffer: GtyPrint("%s", kZBufferShort); return 0;
    case MemoryShortfall::Frames: GtyPrint("Gantry *WARNING* : Not enough memory for frame buffer.\n"); return 0;
    }
    return 0;
}

namespace {

bool AskOkCancel(const char* text, UINT icon) {
    return MessageBoxA(Shell.window, text, Shell.caption, MB_OKCANCEL | icon) == IDOK;
}

// A box that offers the driver's default mode; the cursor shows while it is up.
bool OfferSafeMode(const char* format, int driver) {
    const DisplayModeRecord& safe = Modes[driver][DefaultMode[driver]];
    char text[512];
    std::snprintf(text, sizeof text, format, safe.width, safe.height, safe.bpp);
    GtyShowCursor(1);
    bool ok = AskOkCancel(text, MB_ICONWARNING);
    GtyShowCursor(0);
    return ok;
}

// A mode picked in the Modes menu while in a window: resize the window to it,
// or go to full screen when the desktop cannot show it. false when refused.
bool ApplyModePickedInWindow(ShellConfiguration& r) {
    const DisplayModeRecord& picked = Modes[r.driver][r.mode];
    if (picked.bpp != Shell.desktopBpp) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "Your current GDI colour depth is %u bpp\nand does not correspond to the selected "
                      "resolution.\nTherefore you can not set this resolution in Window Mode.\nSelect OK to set "
                      "this resolution in FullScreen mode.",
                      (unsigned)Shell.desktopBpp);
        if (!AskOkCancel(text, MB_ICONWARNING)) return false;
        r.fullScreen = 1;
        return true;
    }
    if (GtyWindowMemoryCheck(r.driver, picked.width, picked.height, r.zBufferOn,
                             GtyZDepthOf(r.driver, r.device, r.zFormat))) {
        Shell.windowWidth = picked.width;
        Shell.windowHeight = picked.height;
        GtyComputeWindowRect();
        return true;
    }
    if (!AskOkCancel("Your current GDI memory is not enough to set this window size.\nSelect OK to enter "
                     "FullScreen mode.",
                     MB_ICONWARNING))
        return false;
    r.fullScreen = 1;
    return true;
}

// A window on a driver that cannot render into one moves to the primary
// display driver.
void LeaveFullScreenOnlyDriver(ShellConfiguration& r) {
    GtyShowCursor(1);
    if (Shell.directDraw) GtySetCooperativeLevel(DDSCL_NORMAL);
    r.driver = 0;
    Shell.ready = 0;
}

// Depth and memory of a full-screen mode on a hardware device; a software
// device passes. false when refused.
bool CheckFullScreen(ShellConfiguration& r) {
    const DeviceRecord& device = Devices[r.driver][r.device];
    if (!device.isHardware) return true;
    const DisplayModeRecord& mode = Modes[r.driver][r.mode];
    if (!(GtyDepthToDDBD(mode.bpp) & device.desc.dwDeviceRenderBitDepth)) {
        if (!OfferSafeMode("This 3D device does not support this color depth.\nPress OK to use safe mode "
                           "(%u*%u*%u)",
                           r.driver))
            return false;
        r.mode = DefaultMode[r.driver];
    }
    const DisplayModeRecord& checked = Modes[r.driver][r.mode];
    const DriverRecord& driver = Drivers[r.driver];
    if (!GtyFullScreenMemoryCheck(r.driver, checked.width, checked.height, checked.bpp, r.zBufferOn,
                                  GtyZDepthOf(r.driver, r.device, r.zFormat), (DWORD)r.bufferingMode,
                                  driver.totalVideoMemory, driver.freeZBufferMemory)) {
        if (!OfferSafeMode("Not enough memory to set this display mode with this 3D device.\nPress OK to use "
                           "safe mode (%u*%u*%u)",
                           r.driver))
            return false;
        r.mode = DefaultMode[r.driver];
        r.bufferingMode = 2;
    }
    return true;
}

// A window renders at the desktop's depth: the device must support it.
bool CheckWindow(const ShellConfiguration& r) {
    const DeviceRecord& device = Devices[r.driver][r.device];
    if ((GtyDepthToDDBD(Shell.desktopBpp) & device.desc.dwDeviceRenderBitDepth) && Shell.desktopBpp >= 16)
        return true;
    char text[512];
    std::snprintf(text, sizeof text, "GDI color depth (%d bpp) is not supported by this D3D device.\n",
                  (int)Shell.desktopBpp);
    GtyPrint("%s", text);
    GtyShowCursor(1);
    GtyShowPaused();
    MessageBoxA(Shell.window, text, Shell.caption, MB_ICONWARNING);
    GtyShowCursor(0);
    return false;
}

// The indices the checks read must lie in the tables (a command can name a
// driver or device that does not exist).
bool InTables(const ShellConfiguration& r, bool needMode) {
    return GtyDeviceInTables(r.driver, r.device) && (!needMode || GtyModeInTables(r.driver, r.mode));
}

bool Refuse() {
    Shell.ready = 1;
    Shell.paused = 0;
    return false;
}

bool Decide(ShellConfiguration& r, int fromModesMenu) {
    if (!GtyDriverInTables(r.driver)) return false;
    if (r.fullScreen == 1 && Shell.fullScreen == 0 && !fromModesMenu) {
        int mode = GtyFindDisplayMode(r.driver, Shell.windowWidth, Shell.windowHeight, Shell.desktopBpp);
        r.mode = mode >= 0 ? mode : DefaultMode[r.driver];
    } else if (r.fullScreen == 0 && fromModesMenu) {
        if (!InTables(r, true) || !ApplyModePickedInWindow(r)) return false;
    }
    if (!Drivers[Shell.driverIndex].canRenderWindowed && r.fullScreen == 0) LeaveFullScreenOnlyDriver(r);
    if (r.driver != Shell.driverIndex) {
        r.mode = DefaultMode[r.driver];
        r.device = GtyDefaultDevice(r.driver);
    }
    if (!InTables(r, r.fullScreen == 1 || !Drivers[r.driver].canRenderWindowed)) return false;
    if (!Drivers[r.driver].canRenderWindowed && Shell.fullScreen == 0) {
        if (!AskOkCancel("This display driver requires a FullScreen mode.\nPress OK to enter FullScreen mode\n",
                         MB_ICONINFORMATION))
            return false;
        r.fullScreen = 1;
        return CheckFullScreen(r);
    }
    if (r.fullScreen == 1) return CheckFullScreen(r);
    if (Shell.windowWidth > Shell.screenWidth || Shell.windowHeight > Shell.screenHeight) {
        if (Shell.windowWidth > Shell.screenWidth) Shell.windowWidth = Shell.screenWidth;
        if (Shell.windowHeight > Shell.screenHeight) Shell.windowHeight = Shell.screenHeight;
        // The window is placed again for its new size.
        GtyComputeWindowRect();
    }
    return CheckWindow(r);
}

}  // namespace

int GtyCheckRenderingVariables(ShellConfiguration& requested, int fromModesMenu) {
    Shell.paused = 1;
    if (Shell.fullScreen == 1 || Shell.displayChanged == 1) Shell.ready = 0;
    if (!GtyDriverInTables(Shell.driverIndex)) return Refuse();
    ShellConfiguration r = requested;
    if (!Decide(r, fromModesMenu)) return Refuse();
    requested = r;
    if (Shell.fullScreen == 1) Shell.ready = 1;
    Shell.paused = 0;
    return 1;
}

int GtyCheckRenderingVariables(int* driver, int* fullScreen, int* mode, int* zBufferOn, int* zFormat,
                               int* bufferingMode, int* device, int fromModesMenu) {
    ShellConfiguration requested{.driver = *driver,
                                 .device = *device,
                                 .mode = *mode,
                                 .zBufferOn = *zBufferOn,
                                 .zFormat = *zFormat,
                                 .bufferingMode = *bufferingMode,
                                 .fullScreen = *fullScreen};
    if (!GtyCheckRenderingVariables(requested, fromModesMenu)) return 0;
    *driver = requested.driver;
    *fullScreen = requested.fullScreen;
    *mode = requested.mode;
    *zBufferOn = requested.zBufferOn;
    *zFormat = requested.zFormat;
    *bufferingMode = requested.bufferingMode;
    *device = requested.device;
    return 1;
}
