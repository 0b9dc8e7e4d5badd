// The menu bar (File, Devices, Buffering, Modes and the application's own
// popups), its check marks and greyed items, and the accelerator table that
// merges the application's keys with the shell's seven.
#include <cstdio>
#include <initializer_list>
#include <strings.h>

#include "shell/enumeration.h"
#include "shell/shell.h"

// ---- Accelerators -------------------------------------------------------------------------

#define GTY_MAX_ACCELERATORS 50

// Builds, refreshes and tears down the window's menu bar from the driver, device and mode tables,
// the flags word and the application's own menu. An item's command number is a base plus its table
// index, and that link lets GtyUpdateMenus find again what GtyBuildMenus appended. Both work on
// the selection held in Shell, so the update must follow each rebuild and each change of
// selection. GtyReleaseMenus takes the application's popups out before destroying the bar they
// were lent to. The accelerator table is built separately and posts the same command numbers as
// the menu items.
static ACCEL AcceleratorTable[GTY_MAX_ACCELERATORS];

// The key names after the tab in the menu texts below are only labels, so a key changed here must
// be changed there too.
static const ACCEL kShellAccelerators[] = {
    {FALT | FVIRTKEY, VK_RETURN, IDM_FULLSCREEN}, {FVIRTKEY, VK_ESCAPE, IDM_EXIT},
    {FVIRTKEY, VK_TAB, IDM_SHOW_MODE},            {FVIRTKEY, VK_F4, IDM_VSYNC},
    {FVIRTKEY, VK_F5, IDM_ZBUFFER},               {FVIRTKEY, VK_F6, IDM_CLEAR},
    {FVIRTKEY, VK_F12, IDM_SCREEN_CAPTURE},
};
// Follows the table, so a key added above also lowers the number of keys the application may
// bring, 43 with seven shell keys.
static const int kShellAcceleratorCount = sizeof kShellAccelerators / sizeof kShellAccelerators[0];

// Takes the application's table from Shell.accelerators and puts the merged table in its place. A
// second call would therefore take the merged table for the application's and append the shell's
// keys again.
void GtyBuildAccelerators() {
    int count = 0;
    if (Shell.accelerators) {
        // With a null destination the call only returns the number of entries, so the size is
        // known before anything is written to the fixed array.
        count = CopyAcceleratorTableA(Shell.accelerators, nullptr, 0);
        // 43 application keys plus 7 make exactly 50 and still fit; 44 make 51, and then all of
        // the application's keys are dropped, not just the surplus.
        if (count + kShellAcceleratorCount > GTY_MAX_ACCELERATORS) {
            GtyPrint("Gantry *WARNING* : Number of accelerators is too high : disabling user accelerators\n");
            count = 0;
        } else {
            count = CopyAcceleratorTableA(Shell.accelerators, AcceleratorTable, count);
        }
    }
    // The application's keys come first, so they win over equal shell keys.
    for (int i = 0; i < kShellAcceleratorCount; ++i) AcceleratorTable[count + i] = kShellAccelerators[i];
    Shell.accelerators = CreateAcceleratorTableA(AcceleratorTable, count + kShellAcceleratorCount);
}

// ---- Building the bar ---------------------------------------------------------------------

static bool IsFileMenuText(const char* text) {
    // Only these two spellings count, in any letter case. A popup named "Fi&le" would be treated
    // as an ordinary one and get its own place in the bar.
    return strcasecmp(text, "File") == 0 || strcasecmp(text, "&File") == 0;
}

// The buffer must hold at least 99 bytes; longer item texts are cut to 98 characters and the
// terminator. It is emptied first so that an item without text reads as an empty string.
static void MenuText(HMENU menu, int position, char* text) {
    text[0] = '\0';
    GetMenuStringA(menu, (UINT)position, text, 99, MF_BYPOSITION);
}

// A failure is only logged: the null handle goes back to the caller, which carries on with it.
static HMENU CreatePopup(const char* failureLine) {
    HMENU popup = CreatePopupMenu();
    if (!popup) GtyPrint("%s", failureLine);
    return popup;
}

// The items of the application's File popup go on top of the shell's.
static void CopyApplicationFileItems() {
    int count = GetMenuItemCount(Shell.appMenu);
    for (int top = 0; top < count; ++top) {
        char text[100];
        MenuText(Shell.appMenu, top, text);
        if (!IsFileMenuText(text)) continue;
        HMENU appFile = GetSubMenu(Shell.appMenu, top);
        int items = GetMenuItemCount(appFile);
        for (int i = 0; i < items; ++i) {
            char itemText[100];
            MenuText(appFile, i, itemText);
            // A submenu is shared, not copied: its handle now hangs in both the application's menu
            // and the shell's. GtyReleaseMenus relies on this being the only way a submenu gets
            // into fileMenu.
            if (HMENU sub = GetSubMenu(appFile, i)) {
                AppendMenuA(Shell.fileMenu, MF_POPUP, (UINT_PTR)sub, itemText);
            } else {
                // The state carries over greyed, checked and separator flags. It is read only for
                // plain items, because for a submenu GetMenuState also packs the item count into
                // the result.
                UINT state = GetMenuState(appFile, (UINT)i, MF_BYPOSITION);
                AppendMenuA(Shell.fileMenu, state, GetMenuItemID(appFile, i), itemText);
            }
        }
        AppendMenuA(Shell.fileMenu, MF_SEPARATOR, 0, nullptr);
    }
}

static void BuildFileMenu() {
    Shell.fileMenu = CreatePopup("Gantry *WARNING* : Failed to create System menu in BuildMenus().\n");
    AppendMenuA(Shell.mainMenu, MF_POPUP, (UINT_PTR)Shell.fileMenu, "&File");
    if (Shell.appMenu) CopyApplicationFileItems();
    AppendMenuA(Shell.fileMenu, MF_STRING, IDM_SCREEN_CAPTURE, "&Screen capture\tF12");
    AppendMenuA(Shell.fileMenu, MF_SEPARATOR, 0, nullptr);
    // Alt+F4 is not in the accelerator table, as Windows itself turns it into a close request; the
    // table binds Escape to this command.
    AppendMenuA(Shell.fileMenu, MF_STRING, IDM_EXIT, "&Exit\tAlt+F4");
}

static void BuildDevicesMenu() {
    Shell.devicesMenu = CreatePopup("Gantry *WARNING* : Failed to create Devices menu in GtyBuildMenus().\n");
    AppendMenuA(Shell.mainMenu, MF_POPUP, (UINT_PTR)Shell.devicesMenu, "&Devices");
    if (Shell.flags & GANTRY_PRIMARY_ONLY) {
        AppendMenuA(Shell.devicesMenu, MF_STRING, IDM_DRIVER_FIRST, Drivers[0].description);
    } else if (Shell.flags & GANTRY_SECONDARY_ONLY) {
        // The number keeps the driver's table index, here 1, even though it is the only driver
        // listed.
        if (DriverCount > 1) AppendMenuA(Shell.devicesMenu, MF_STRING, IDM_DRIVER_FIRST + 1, Drivers[1].description);
    } else {
        for (int i = 0; i < DriverCount; ++i)
            AppendMenuA(Shell.devicesMenu, MF_STRING, IDM_DRIVER_FIRST + i, Drivers[i].description);
    }
    AppendMenuA(Shell.devicesMenu, MF_SEPARATOR, 0, nullptr);
    int driver = Shell.driverIndex;
    for (int i = 0; i < DeviceCount[driver]; ++i) {
        bool tnl = Devices[driver][i].desc.deviceGUID == IID_IDirect3DTnLHalDevice;
        // Skipping leaves a gap in the numbers instead of closing up: with the TnL device at index
        // 1 of three, the items are IDM_DEVICE_FIRST + 0 and + 2.
        if (tnl && (Shell.flags & GANTRY_NO_TNL_DEVICE)) continue;
        AppendMenuA(Shell.devicesMenu, MF_STRING, IDM_DEVICE_FIRST + i, Devices[driver][i].name);
    }
}

// Without this capability the driver cannot flip without waiting for the vertical blank, so there
// is no VSync choice to offer.
static bool HasFlipNoVSync() { return (Drivers[Shell.driverIndex].caps.dwCaps2 & DDCAPS2_FLIPNOVSYNC) != 0; }

static bool ZBufferLocked() { return (Shell.flags & (GANTRY_ZBUFFER_FORCED | GANTRY_ZBUFFER_LOCKED)) != 0; }

// The two GANTRY_NO_ flags for single and triple buffering are not locks: they only drop their own
// item, and the double buffer item remains.
static bool BufferingLocked() {
    return (Shell.flags & (GANTRY_SINGLE_BUFFER_ONLY | GANTRY_DOUBLE_BUFFER_ONLY | GANTRY_TRIPLE_BUFFER_ONLY)) != 0;
}

static bool TargetClearLocked() { return (Shell.flags & (GANTRY_CLEAR_ALWAYS | GANTRY_CLEAR_NEVER)) != 0; }

// Whether a Z format gets an item: one with stencil only with GANTRY_STENCIL.
static bool OffersZFormat(const DDPIXELFORMAT& format) {
    return !(format.dwFlags & DDPF_STENCILBUFFER) || (Shell.flags & GANTRY_STENCIL);
}

static void AppendZFormatItems() {
    const DeviceRecord& device = Devices[Shell.driverIndex][Shell.deviceIndex];
    // With a single format there is nothing to choose, and the Z Buffer item alone is enough.
    if (device.zFormatCount <= 1) return;
    for (int i = 0; i < device.zFormatCount; ++i) {
        const DDPIXELFORMAT& format = device.zFormats[i];
        if (!OffersZFormat(format)) continue;
        char text[100];
        // The suffix gives the order from the high bits down, as the larger mask holds the higher
        // bits: Z 0xFFFFFF00 with stencil 0x000000FF gives "ZS", the reverse layout "SZ".
        if (format.dwFlags & DDPF_STENCILBUFFER) {
            std::snprintf(text, sizeof text, "ZBuffer Z:%d S:%d  (%s)", GtyCountBits(format.dwZBitMask),
                          GtyCountBits(format.dwStencilBitMask),
                          format.dwZBitMask > format.dwStencilBitMask ? "ZS" : "SZ");
        } else {
            std::snprintf(text, sizeof text, "ZBuffer %d bits", (int)format.dwZBufferBitDepth);
        }
        AppendMenuA(Shell.bufferingMenu, MF_STRING, IDM_ZFORMAT_FIRST + i, text);
    }
}

static void BuildBufferingMenu() {
    Shell.bufferingMenu = CreatePopup("Gantry *WARNING* : Failed to create Buffering menu in GtyBuildMenus().\n");
    AppendMenuA(Shell.mainMenu, MF_POPUP, (UINT_PTR)Shell.bufferingMenu, "&Buffering");
    if (HasFlipNoVSync()) {
        AppendMenuA(Shell.bufferingMenu, MF_STRING, IDM_VSYNC, "&VSync\tF4");
        AppendMenuA(Shell.bufferingMenu, MF_SEPARATOR, 0, nullptr);
    }
    if (!ZBufferLocked()) {
        AppendMenuA(Shell.bufferingMenu, MF_STRING, IDM_ZBUFFER, "&Z Buffer\tF5");
        AppendZFormatItems();
    }
    if (!BufferingLocked()) {
        AppendMenuA(Shell.bufferingMenu, MF_SEPARATOR, 0, nullptr);
        if (!(Shell.flags & GANTRY_NO_SINGLE_BUFFER))
            AppendMenuA(Shell.bufferingMenu, MF_STRING, IDM_SINGLE_BUFFER, "&Single Buffer");
        AppendMenuA(Shell.bufferingMenu, MF_STRING, IDM_DOUBLE_BUFFER, "&Double Buffer");
        if (!(Shell.flags & GANTRY_NO_TRIPLE_BUFFER))
            AppendMenuA(Shell.bufferingMenu, MF_STRING, IDM_TRIPLE_BUFFER, "&Triple Buffer");
    }
    if (!TargetClearLocked()) {
        AppendMenuA(Shell.bufferingMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(Shell.bufferingMenu, MF_STRING, IDM_CLEAR, "&Clear\tF6");
    }
    // Nothing left to choose: the popup goes, even with a VSync item in it.
    if (BufferingLocked() && ZBufferLocked() && TargetClearLocked()) {
        // A popup's item is identified by its menu handle, hence the lookup by command with the
        // handle as number. DeleteMenu destroys the popup as well, and the null handle then makes
        // GtyUpdateMenus skip UpdateBuffering.
        DeleteMenu(Shell.mainMenu, (UINT)(UINT_PTR)Shell.bufferingMenu, MF_BYCOMMAND);
        Shell.bufferingMenu = nullptr;
    }
}

static void BuildModesMenu() {
    Shell.modesMenu = CreatePopup("Gantry *WARNING* : Failed to create Modes menu in GtyBuildMenus().\n");
    AppendMenuA(Shell.mainMenu, MF_POPUP, (UINT_PTR)Shell.modesMenu, "&Modes");
    if (!(Shell.flags & GANTRY_FULLSCREEN_ONLY)) {
        AppendMenuA(Shell.modesMenu, MF_STRING, IDM_FULLSCREEN, "&Full Screen\tAlt+Enter");
        AppendMenuA(Shell.modesMenu, MF_SEPARATOR, 0, nullptr);
    }
    int driver = Shell.driverIndex;
    for (int k = 0; k < ModeCount[driver]; ++k) {
        const DisplayModeRecord& mode = Modes[driver][k];
        // Only the width is tested. The skipped mode keeps its index, so the numbers of later
        // items still match the table.
        if ((Shell.flags & GANTRY_MODES_UP_TO_1024) && mode.width > 1024) continue;
        char text[100];
        std::snprintf(text, sizeof text, "%ux%ux%u", (unsigned)mode.width, (unsigned)mode.height,
                      (unsigned)mode.bpp);
        AppendMenuA(Shell.modesMenu, MF_STRING, IDM_MODE_FIRST + k, text);
    }
}

// The application's popups other than File follow the shell's.
static void AppendApplicationPopups() {
    int count = GetMenuItemCount(Shell.appMenu);
    for (int top = 0; top < count; ++top) {
        char text[100];
        MenuText(Shell.appMenu, top, text);
        // The File popup's items were already merged into the shell's File menu by
        // CopyApplicationFileItems.
        if (IsFileMenuText(text)) continue;
        AppendMenuA(Shell.mainMenu, MF_POPUP, (UINT_PTR)GetSubMenu(Shell.appMenu, top), text);
    }
}

// Returns 1 on every path, even when a menu could not be created.
int GtyBuildMenus() {
    if (Shell.flags & GANTRY_NO_MENU) return 1;
    // DestroyMenu also destroys attached popups, the application's included, so a bar holding
    // those must go through GtyReleaseMenus first, which leaves mainMenu null.
    if (Shell.mainMenu) DestroyMenu(Shell.mainMenu);
    Shell.mainMenu = CreateMenu();
    if (!Shell.mainMenu) GtyPrint("Gantry *WARNING* : Failed to create main menu in BuildMenus().\n");
    BuildFileMenu();
    // The three builders index the tables with the selection unchecked. Until a valid device is
    // selected, the bar has only File and the application's popups.
    if (GtyDeviceInTables(Shell.driverIndex, Shell.deviceIndex)) {
        BuildDevicesMenu();
        BuildBufferingMenu();
        BuildModesMenu();
    }
    if (Shell.appMenu) AppendApplicationPopups();
    // Attaching a menu changes the client area and sends the window size messages, which must not
    // be taken for a resize by the user.
    Shell.ignoreWindowEvents = 1;
    SetMenu(Shell.window, Shell.mainMenu);
    DrawMenuBar(Shell.window);
    // Cleared, not restored: a caller that had set it to 1 must set it again.
    Shell.ignoreWindowEvents = 0;
    return 1;
}

void GtyReleaseMenus() {
    if (Shell.appMenu) {
        // The application's popups stay the application's: detach, never destroy.
        int count = GetMenuItemCount(Shell.appMenu);
        for (int top = 0; top < count; ++top) {
            char text[100];
            MenuText(Shell.appMenu, top, text);
            HMENU popup = GetSubMenu(Shell.appMenu, top);
            if (!IsFileMenuText(text)) {
                RemoveMenu(Shell.mainMenu, (UINT)(UINT_PTR)popup, MF_BYCOMMAND);
                continue;
            }
            // Runs backwards because each removal moves the later items up. Going forwards with
            // submenus at 1 and 2, removing 1 would put the other at 1 and the loop would step
            // past it.
            for (int i = GetMenuItemCount(Shell.fileMenu) - 1; i >= 0; --i)
                if (GetSubMenu(Shell.fileMenu, i)) RemoveMenu(Shell.fileMenu, (UINT)i, MF_BYPOSITION);
        }
    }
    if (Shell.mainMenu) DestroyMenu(Shell.mainMenu);
    Shell.mainMenu = nullptr;
    // These popups were destroyed along with the bar, so their handles must not outlive it.
    Shell.fileMenu = Shell.devicesMenu = Shell.bufferingMenu = Shell.modesMenu = nullptr;
}

// ---- Check marks and greyed items -----------------------------------------------------------

static void Check(UINT command, bool on) { CheckMenuItem(Shell.mainMenu, command, on ? MF_CHECKED : MF_UNCHECKED); }

// The command is searched for in the bar and all its popups. An item that was not built is simply
// not found, so the update functions can run over whole tables without repeating the builders'
// filters.
static void Enable(UINT command, bool on) { EnableMenuItem(Shell.mainMenu, command, on ? MF_ENABLED : MF_GRAYED); }

static void UpdateDevices() {
    for (int i = 0; i < DriverCount; ++i) Check(IDM_DRIVER_FIRST + i, false);
    Check(IDM_DRIVER_FIRST + Shell.driverIndex, true);
    for (int i = 0; i < DeviceCount[Shell.driverIndex]; ++i) Check(IDM_DEVICE_FIRST + i, false);
    Check(IDM_DEVICE_FIRST + Shell.deviceIndex, true);
}

static void UpdateBuffering() {
    Check(IDM_VSYNC, Shell.vsyncOn != 0);
    // Enabled afresh each time, since GreyWhatMemoryCannotHold only greys and would otherwise
    // leave an old grey standing.
    Enable(IDM_ZBUFFER, true);
    Check(IDM_ZBUFFER, Shell.zBufferOn != 0);
    const DeviceRecord& device = Devices[Shell.driverIndex][Shell.deviceIndex];
    for (int i = 0; i < device.zFormatCount; ++i) {
        Enable(IDM_ZFORMAT_FIRST + i, Shell.zBufferOn != 0);
        Check(IDM_ZFORMAT_FIRST + i, false);
    }
    if (Shell.zBufferOn) Check(IDM_ZFORMAT_FIRST + Shell.zFormatIndex, true);
    // Buffering can be chosen only in full screen; in a window all three items are greyed and
    // unchecked.
    for (UINT item : {IDM_SINGLE_BUFFER, IDM_DOUBLE_BUFFER, IDM_TRIPLE_BUFFER}) {
        Check(item, false);
        Enable(item, Shell.fullScreen != 0);
    }
    if (Shell.fullScreen) {
        // Relies on the three commands being numbered consecutively: mode 2 gives
        // IDM_SINGLE_BUFFER + 1, the double buffer item.
        if (Shell.bufferingMode >= 1 && Shell.bufferingMode <= 3)
            Check(IDM_SINGLE_BUFFER + (UINT)(Shell.bufferingMode - 1), true);
        else
            GtyPrint("Gantry *WARNING* : Incorrect value for Buffering Mode\n");
    }
    Check(IDM_CLEAR, Shell.clearOn != 0);
}

static void UpdateModes() {
    int driver = Shell.driverIndex;
    for (int k = 0; k < ModeCount[driver]; ++k) Check(IDM_MODE_FIRST + k, false);
    Check(IDM_FULLSCREEN, Shell.fullScreen != 0);
    if (Shell.fullScreen) Check(IDM_MODE_FIRST + Shell.modeIndex, true);
    // A mask of DDBD_ bits, one for each colour depth the device can render to; modes of other
    // depths are greyed.
    DWORD renderDepths = Devices[driver][Shell.deviceIndex].desc.dwDeviceRenderBitDepth;
    for (int k = 0; k < ModeCount[driver]; ++k)
        Enable(IDM_MODE_FIRST + k, (GtyDepthToDDBD(Modes[driver][k].bpp) & renderDepths) != 0);
}

// Greys what the video memory cannot hold on a hardware device.
static void GreyWhatMemoryCannotHold() {
    const DriverRecord& driver = Drivers[Shell.driverIndex];
    const DeviceRecord& device = Devices[Shell.driverIndex][Shell.deviceIndex];
    // The surfaces in use: the mode's in full screen, the window's otherwise.
    DWORD w, h, d, m, n;
    // Sets the size, depth, memory pool and buffer count to be tested. Full screen at 1024x768x16
    // with double buffering gives 1024, 768, 16, the total video memory and 2; a window counts as
    // one surface at desktop depth against the free frame memory.
    if (Shell.fullScreen) {
        const DisplayModeRecord& mode = Modes[Shell.driverIndex][Shell.modeIndex];
        w = mode.width, h = mode.height, d = mode.bpp, m = driver.totalVideoMemory, n = (DWORD)Shell.bufferingMode;
    } else {
        w = Shell.windowWidth, h = Shell.windowHeight, d = Shell.desktopBpp, m = driver.freeFrameMemory, n = 1;
    }
    const bool shared = driver.sharedMemory != 0;
    const uint64_t frames = GtySurfaceBytes(w, h, d, n);
    const DWORD zc = GtyZDepthOf(Shell.driverIndex, Shell.deviceIndex, Shell.zFormatIndex);

    // A Z buffer of z bits beside the frames in use.
    auto zDoesNotFit = [&](DWORD z) {
        const VideoMemoryNeed need{.frameBytes = frames, .zBuffer = true, .zBytes = GtySurfaceBytes(w, h, z)};
        const VideoMemoryPools pools{.shared = shared, .framePool = m, .zPool = driver.freeZBufferMemory};
        // Only a shortage put down to the Z buffer counts here; if the frames themselves do not
        // fit, the Z items stay as they are.
        return GtyVideoMemoryShortfall(need, pools) == MemoryShortfall::ZBuffer;
    };
    if (!Shell.zBufferOn) {
        // With the Z buffer off, the first format alone decides whether it can be switched on.
        if (device.zFormatCount > 0 && zDoesNotFit(device.zFormats[0].dwZBufferBitDepth)) Enable(IDM_ZBUFFER, false);
    } else {
        for (int i = 0; i < device.zFormatCount; ++i)
            if (OffersZFormat(device.zFormats[i]) && zDoesNotFit(device.zFormats[i].dwZBufferBitDepth))
                Enable(IDM_ZFORMAT_FIRST + i, false);
    }

    // Two or three frame buffers of the mode, beside the Z buffer in use when
    // it shares their pool; a Z buffer in a pool of its own takes nothing
    // from them.
    if (Shell.fullScreen) {
        auto buffersDoNotFit = [&](DWORD buffers) {
            // With separate pools the Z buffer is left out of the need, which is why zPool can be
            // 0 below.
            const VideoMemoryNeed need{.frameBytes = GtySurfaceBytes(w, h, d, buffers),
                                       .zBuffer = Shell.zBufferOn && shared,
                                       .zBytes = GtySurfaceBytes(w, h, zc)};
            const VideoMemoryPools pools{.shared = shared, .framePool = m, .zPool = 0};
            return GtyVideoMemoryShortfall(need, pools) != MemoryShortfall::None;
        };
        if (buffersDoNotFit(2)) Enable(IDM_DOUBLE_BUFFER, false);
        if (buffersDoNotFit(3)) Enable(IDM_TRIPLE_BUFFER, false);
    }

    // Each mode with the buffering and the Z buffer in use.
    const VideoMemoryPools modePools{
        .shared = shared, .framePool = driver.totalVideoMemory, .zPool = driver.freeZBufferMemory};
    for (int k = 0; k < ModeCount[Shell.driverIndex]; ++k) {
        const DisplayModeRecord& mode = Modes[Shell.driverIndex][k];
        const VideoMemoryNeed need{
            .frameBytes = GtySurfaceBytes(mode.width, mode.height, mode.bpp, (DWORD)Shell.bufferingMode),
            .zBuffer = Shell.zBufferOn != 0,
            .zBytes = GtySurfaceBytes(mode.width, mode.height, zc)};
        // Only ever greys, so a mode that UpdateModes greyed for its depth stays greyed.
        if (GtyVideoMemoryShortfall(need, modePools) != MemoryShortfall::None) Enable(IDM_MODE_FIRST + k, false);
    }
}

// The order matters: the first three steps set every mark and enable items from the current state,
// then the memory check greys some of them again.
void GtyUpdateMenus() {
    if (Shell.flags & GANTRY_NO_MENU) return;
    int driver = Shell.driverIndex;
    if (!GtyDeviceInTables(driver, Shell.deviceIndex)) return;
    UpdateDevices();
    if (Shell.bufferingMenu) UpdateBuffering();
    UpdateModes();
    // The mode index is checked only in full screen, because in a window the memory check does not
    // use it to index the mode table.
    if (Devices[driver][Shell.deviceIndex].isHardware && !(Shell.flags & GANTRY_NO_MEMORY_CHECK) &&
        (!Shell.fullScreen || GtyModeInTables(driver, Shell.modeIndex)))
        GreyWhatMemoryCannotHold();
}
