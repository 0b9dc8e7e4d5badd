// The shell's commands, from the menus and the accelerator keys, and the
// rebuild sequence most of them end in: check the configuration, release
// everything, set it up again.
#include "shell/enumeration.h"
#include "shell/shell.h"

// Tears down the running set-up before building the new one, so every caller must have had its
// configuration accepted first: nothing here goes back to the old one. If the build fails, the
// optional callback is called while the shell still exists, then the shell is shut down. No result
// is returned.
void GtyReinitialise(const ShellConfiguration& configuration, void (*reportFailure)()) {
    GtyReleaseAll();
    if (GtyInitialiseDirect3D(configuration)) return;
    if (reportFailure) reportFailure();
    GtyShutdown();
}

// The configuration comes by value because the check may rewrite it, for example to the default
// mode or to full screen, and it is the rewritten copy that gets built. A refusal returns 0 before
// anything is released. A 1 means that the check passed, not that the set-up succeeded.
int GtyRebuild(ShellConfiguration requested, int fromModesMenu, void (*reportFailure)()) {
    if (!GtyCheckRenderingVariables(requested, fromModesMenu)) return 0;
    GtyReinitialise(requested, reportFailure);
    return 1;
}

namespace {

int StencilWanted() { return (Shell.flags & GANTRY_STENCIL) != 0; }

// Half-open range: with first 100 and count 3, commands 100, 101 and 102 match and 103 does not.
bool InRange(UINT command, UINT first, UINT count) { return command >= first && command < first + count; }

void ShowMode() {
    const char* z = Shell.zBufferOn ? "Z" : " ";
    // The table lookup needs valid indices, so a full-screen mode outside the tables falls through
    // to the window line, which has no buffering label.
    if (Shell.fullScreen && GtyModeInTables(Shell.driverIndex, Shell.modeIndex)) {
        const DisplayModeRecord& mode = Modes[Shell.driverIndex][Shell.modeIndex];
        const char* buffering = Shell.bufferingMode == 1 ? "SB" : Shell.bufferingMode == 2 ? "DB" : "TB";
        GtyPrint("%ux%ux%u  %s  %s   %d fps\n", (unsigned)mode.width, (unsigned)mode.height, (unsigned)mode.bpp, z,
                 buffering, Shell.frameRate);
    } else {
        GtyPrint("%ux%ux%u  %s  %s   %d fps\n", (unsigned)Shell.windowWidth, (unsigned)Shell.windowHeight,
                 (unsigned)Shell.desktopBpp, z, "", Shell.frameRate);
    }
}

// Setting the driver alone is enough: when it differs from the running one, the check replaces
// mode and device with the new driver's defaults.
void SelectDriver(int n) {
    // Only drivers that exist (a scripted command can name any number).
    if (n == Shell.driverIndex || !GtyDriverInTables(n)) return;
    Shell.zFormatIndex = GtyChooseZBufferFormat(n, Shell.deviceIndex, StencilWanted());
    ShellConfiguration c = GtyRunningConfiguration();
    c.driver = n;
    GtyRebuild(c);
}

void SelectDevice(int n) {
    if (n == Shell.deviceIndex || !GtyDeviceInTables(Shell.driverIndex, n)) return;
    // Z formats belong to a device, so the choice is made for the new one, and before
    // GtyRunningConfiguration copies the shell's fields; in the other order the copy would carry
    // the old device's index.
    Shell.zFormatIndex = GtyChooseZBufferFormat(Shell.driverIndex, n, StencilWanted());
    ShellConfiguration c = GtyRunningConfiguration();
    c.device = n;
    GtyRebuild(c);
}

// Needs a driver that can flip without waiting for the vertical retrace. No surface changes, so
// the flag and the menus are updated without a rebuild.
void ToggleVSync() {
    if (!(Drivers[Shell.driverIndex].caps.dwCaps2 & DDCAPS2_FLIPNOVSYNC)) return;
    Shell.vsyncOn = !Shell.vsyncOn;
    GtyUpdateMenus();
}

void ToggleZBuffer() {
    if (Shell.flags & (GANTRY_ZBUFFER_FORCED | GANTRY_ZBUFFER_LOCKED | GANTRY_NO_MENU)) return;
    Shell.zFormatIndex = GtyChooseZBufferFormat(Shell.driverIndex, Shell.deviceIndex, StencilWanted());
    ShellConfiguration c = GtyRunningConfiguration();
    c.zBufferOn = !Shell.zBufferOn;
    GtyRebuild(c);
}

// The check runs on the current Z format; the set-up takes the new one.
void SelectZFormat(int n) {
    if (n == Shell.zFormatIndex) return;
    const DeviceRecord& device = Devices[Shell.driverIndex][Shell.deviceIndex];
    if (n >= device.zFormatCount) return;
    ShellConfiguration c = GtyRunningConfiguration();
    if (!GtyCheckRenderingVariables(c, 0)) return;
    // Written after the check, which takes c by reference and may have changed other fields; the
    // new index joins the configuration as accepted.
    c.zFormat = n;
    GtyReinitialise(c);
}

void SelectBuffering(int buffering) {
    if (buffering == Shell.bufferingMode) return;
    ShellConfiguration c = GtyRunningConfiguration();
    c.bufferingMode = buffering;
    GtyRebuild(c);
}

// F6: whether the render target is cleared before each frame.
void ToggleTargetClear() {
    if (Shell.flags & (GANTRY_CLEAR_ALWAYS | GANTRY_CLEAR_NEVER | GANTRY_NO_MENU)) return;
    Shell.clearOn = !Shell.clearOn;
    GtyUpdateMenus();
}

void ToggleFullScreen() {
    if (Shell.flags & GANTRY_NO_MENU) return;
    ShellConfiguration c = GtyRunningConfiguration();
    c.fullScreen = Shell.fullScreen != 1 ? 1 : 0;
    GtyRebuild(c);
}

// Also when the mode is the current one.
void SelectMode(int n) {
    if (!GtyModeInTables(Shell.driverIndex, n)) return;
    ShellConfiguration c = GtyRunningConfiguration();
    c.mode = n;
    // The 1 marks a pick from the Modes menu: in a window, the check then resizes the window to
    // the mode or offers full screen, where ToggleFullScreen has it look for a mode matching the
    // window.
    GtyRebuild(c, 1);
}

}  // namespace

// Returns true when the command belongs to the shell, even if it changed nothing, and false to
// leave it to the caller.
bool GtyHandleCommand(UINT command) {
    switch (command) {
    case IDM_EXIT:
        Shell.paused = 1;
        GtyShutdown();
        return true;
    case IDM_SCREEN_CAPTURE:
        GtyPrint("Gantry : Screen capture occuring\n");
        GtyScreenCapture(Shell.captureDirectory);
        return true;
    case IDM_SHOW_MODE: ShowMode(); return true;
    case IDM_VSYNC: ToggleVSync(); return true;
    case IDM_ZBUFFER: ToggleZBuffer(); return true;
    case IDM_SINGLE_BUFFER: SelectBuffering(1); return true;
    case IDM_DOUBLE_BUFFER: SelectBuffering(2); return true;
    case IDM_TRIPLE_BUFFER: SelectBuffering(3); return true;
    case IDM_CLEAR: ToggleTargetClear(); return true;
    case IDM_FULLSCREEN: ToggleFullScreen(); return true;
    default: break;
    }
    // The driver, device, Z-format and mode commands read the selected
    // driver's tables.
    const bool driverCommand = InRange(command, IDM_DRIVER_FIRST, GTY_MAX_DRIVERS);
    const bool deviceCommand = InRange(command, IDM_DEVICE_FIRST, GTY_DEVICE_COMMANDS);
    const bool zFormatCommand = InRange(command, IDM_ZFORMAT_FIRST, GTY_MAX_ZFORMATS);
    const bool modeCommand = InRange(command, IDM_MODE_FIRST, GTY_MAX_MODES);
    // Without a valid driver and device the table commands are swallowed: reported as handled, but
    // not carried out.
    if (!GtyDeviceInTables(Shell.driverIndex, Shell.deviceIndex))
        return driverCommand || deviceCommand || zFormatCommand || modeCommand;
    // Subtracting the first identifier gives the table index: IDM_DRIVER_FIRST + 2 selects driver
    // 2.
    if (driverCommand) SelectDriver((int)(command - IDM_DRIVER_FIRST));
    else if (deviceCommand) SelectDevice((int)(command - IDM_DEVICE_FIRST));
    else if (zFormatCommand) SelectZFormat((int)(command - IDM_ZFORMAT_FIRST));
    else if (modeCommand) SelectMode((int)(command - IDM_MODE_FIRST));
    else return false;
    return true;
}
