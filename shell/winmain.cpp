// The shell's entry point: start-up with its checks, the application
// contract (GantryConfigure, GantryQueryVariable), the message and frame loop
// and the end of the program.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shell/enumeration.h"
#include "shell/shell.h"

// The single copy of the shell's state. Start-up, window procedure, commands and frames all read
// and write it directly, so the order in which WinMain fills it matters.
ShellState Shell;

static const char* const kWindowClass = "GantryClass";
// WS_VISIBLE is left out, so the window stays hidden after creation until ApplyWindowSettings or
// ShowMainWindow shows it with its final caption and size.
static const DWORD kWindowStyle =
    WS_POPUP | WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
// The client area is never placed closer than this to the top of the screen.
static const int kMinimumWindowTop = 38;
// Message-box texts are formatted into a buffer of this size.
static const int kBoxTextSize = 512;

// ---- Small operations ---------------------------------------------------------------

void GtyPrint(const char* format, ...) {
    // A longer text is cut to 1023 characters; vsnprintf ends it with a zero in either case.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    OutputDebugStringA(line);
}

// Overwrites handles such as the window's without releasing them, so it belongs before anything is
// created: WinMain calls it first.
void GtyResetState() { Shell = ShellState{}; }

// ShowCursor counts its calls, and two hides would need two shows. The cursorShown flag lets a
// repeated request pass without effect, so callers need not know the present state.
void GtyShowCursor(int show) {
    if (show && !Shell.cursorShown) {
        ShowCursor(TRUE);
        Shell.cursorShown = 1;
    } else if (!show && Shell.cursorShown) {
        ShowCursor(FALSE);
        Shell.cursorShown = 0;
    }
}

// The largest window side worked with. A larger value (WIDTH=2147483647)
// would overflow the rectangle arithmetic below, and the window's picture
// grows with the square of the side (8192 x 8192 is 256 MiB). Such a window
// still exceeds the maximums and is refused later, as a larger one would be.
static const DWORD kLargestWindowSide = 8192;

// Cuts the client size in Shell itself, then works from the screen size, windowStyle and the menu
// flag. Call it again after changing one of these, or the outer size and the frame sizes that
// GtyHandleWM_SIZING uses go stale.
void GtyComputeWindowRect() {
    if (Shell.windowWidth > kLargestWindowSide) Shell.windowWidth = kLargestWindowSide;
    if (Shell.windowHeight > kLargestWindowSide) Shell.windowHeight = kLargestWindowSide;
    // Signed: a window larger than the screen gets a negative offset.
    int x = ((int)Shell.screenWidth - (int)Shell.windowWidth) / 2;
    int y = ((int)Shell.screenHeight - (int)Shell.windowHeight) / 2;
    // Also catches the negative offset of a window taller than the screen, while x may stay
    // negative. A client height of 720 on a 768-line screen gives y = 24, raised to 38.
    if (y < kMinimumWindowTop) y = kMinimumWindowTop;
    // Right and bottom are the last pixels inside the client area, hence the - 1 here and the + 1
    // when the outer size is taken below.
    RECT rect{x, y, x + (int)Shell.windowWidth - 1, y + (int)Shell.windowHeight - 1};
    AdjustWindowRect(&rect, Shell.windowStyle, (Shell.flags & GANTRY_NO_MENU) ? FALSE : TRUE);
    Shell.windowX = rect.left;
    Shell.windowY = rect.top;
    Shell.windowOuterWidth = rect.right - rect.left + 1;
    Shell.windowOuterHeight = rect.bottom - rect.top + 1;
    // What borders, caption and menu add around the client area. A drag subtracts it from the
    // proposed rectangle to get the client size and adds it back afterwards.
    Shell.frameWidth = (DWORD)(Shell.windowOuterWidth - (int)Shell.windowWidth);
    Shell.frameHeight = (DWORD)(Shell.windowOuterHeight - (int)Shell.windowHeight);
}

// The minor number counts only when the major numbers are equal: 5.0 passes a test for 4.10. A
// failed query counts as too old.
int GtyCheckWindowsVersion(DWORD major, DWORD minor) {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return 0;
    if (info.dwMajorVersion != major) return info.dwMajorVersion > major;
    return info.dwMinorVersion >= minor;
}

// Frames are switched off first, so that no message handled during the release leads to one. The
// timer and Direct3D go while the window still exists. DestroyWindow then sends WM_DESTROY, whose
// quit message ends RunMessageLoop at its next DrainMessages.
void GtyShutdown() {
    Shell.paused = 1;
    Shell.ready = 0;
    KillTimer(Shell.window, GTY_FRAME_RATE_TIMER);
    GtyReleaseAll();
    DestroyWindow(Shell.window);
}

// ---- The application contract -----------------------------------------------------

static void ApplyConfigureFlags(DWORD value) {
    // Flags add up over the calls, and the rules below run on the whole set, not just on the new
    // bits. Order decides conflicts: GANTRY_CLEAR_NEVER is tested last and so beats both other
    // clear flags.
    Shell.flags |= value;
    DWORD& flags = Shell.flags;
    if (flags & GANTRY_SECONDARY) flags |= GANTRY_FULLSCREEN;
    if (flags & GANTRY_ZBUFFER) Shell.zBufferOn = 1;
    if (flags & GANTRY_CLEAR) Shell.clearOn = 1;
    if (flags & GANTRY_FULLSCREEN) Shell.fullScreen = 1;
    if (flags & GANTRY_FULLSCREEN_ONLY) Shell.fullScreen = 1;
    if (flags & GANTRY_CLEAR_ALWAYS) Shell.clearOn = 1;
    if (flags & GANTRY_CLEAR_NEVER) Shell.clearOn = 0;
    // Asking for only the primary and only the secondary driver cancels both. The secondary alone
    // implies full screen only.
    if ((flags & GANTRY_PRIMARY_ONLY) && (flags & GANTRY_SECONDARY_ONLY)) {
        flags &= ~(GANTRY_PRIMARY_ONLY | GANTRY_SECONDARY_ONLY);
    } else if (flags & GANTRY_SECONDARY_ONLY) {
        flags |= GANTRY_FULLSCREEN_ONLY;
        Shell.fullScreen = 1;
    }
    // Full screen wins over the small window. Otherwise windowSizeSet makes ApplyWindowSettings
    // resize the window, which already exists when SetupApplication runs.
    if (flags & GANTRY_SMALL_WINDOW) {
        if (flags & (GANTRY_FULLSCREEN | GANTRY_FULLSCREEN_ONLY)) {
            flags &= ~GANTRY_SMALL_WINDOW;
        } else {
            Shell.windowWidth = 320;
            Shell.windowHeight = 240;
            Shell.windowSizeSet = 1;
        }
    }
    if (flags & GANTRY_NO_ZBUFFER_CLEAR) Shell.noZClear = 1;
    if (flags & GANTRY_NO_TNL_DEVICE) {
        // Searches the devices of the driver selected at this moment; a negative result means none
        // was found, and entry 0 is taken.
        int device = GtyFindDevice(Shell.driverIndex, &IID_IDirect3DHALDevice);
        Shell.deviceIndex = device < 0 ? 0 : device;
    }
}

// Has two forms. When text is one of the named variables, value is its new value and the handles
// are ignored. Otherwise text is the caption and value holds flags. Null arguments leave the
// present setting alone.
void GantryConfigure(const char* text, HMENU menu, HACCEL accelerators, HICON icon,
                     DWORD_PTR value) {
    if (text && GtySetNamedVariable(text, value)) return;
    if (text) {
        // strncpy writes no closing zero when it cuts a long caption, so the next line adds it.
        std::strncpy(Shell.caption, text, GANTRY_CAPTION_SIZE - 1);
        Shell.caption[GANTRY_CAPTION_SIZE - 1] = '\0';
    }
    if (menu) Shell.appMenu = menu;
    if (accelerators) Shell.accelerators = accelerators;
    if (icon) Shell.appIcon = icon;
    ApplyConfigureFlags((DWORD)value);
}

// Copies the pointer itself, not what it points to. The caller's out must have room for a pointer
// here and for an int in WriteInt; memcpy asks for no alignment.
static void WritePointer(void* out, const void* value) { std::memcpy(out, &value, sizeof value); }
static void WriteInt(void* out, int value) { std::memcpy(out, &value, sizeof value); }

// The colour depth rendered at: the mode's in full screen, the desktop's in a
// window.
static int DepthInUse() {
    if (Shell.fullScreen && GtyModeInTables(Shell.driverIndex, Shell.modeIndex))
        return (int)Modes[Shell.driverIndex][Shell.modeIndex].bpp;
    return (int)Shell.desktopBpp;
}

static const GUID* SelectedDeviceGuid() {
    int driver = Shell.driverIndex, device = Shell.deviceIndex;
    // The result points into the Devices table rather than to a copy, and is null while the
    // selection lies outside the tables.
    if (!GtyDeviceInTables(driver, device)) return nullptr;
    return &Devices[driver][device].desc.deviceGUID;
}

// The number decides whether a pointer or an int is written. Numbers below 1 are ignored silently,
// unknown higher ones give the warning, and out stays untouched in both cases.
void GantryQueryVariable(int number, void* out) {
    if (number < 1) return;
    switch (number) {
    case GANTRY_VAR_INSTANCE: WritePointer(out, Shell.instance); break;
    case GANTRY_VAR_PREV_INSTANCE: WritePointer(out, Shell.prevInstance); break;
    case GANTRY_VAR_WINDOW: WritePointer(out, Shell.window); break;
    case GANTRY_VAR_FULLSCREEN: WriteInt(out, Shell.fullScreen); break;
    case GANTRY_VAR_PRIMARY: WritePointer(out, Shell.primary); break;
    case GANTRY_VAR_BACK_BUFFER: WritePointer(out, Shell.backBuffer); break;
    case GANTRY_VAR_ZBUFFER: WritePointer(out, Shell.zBuffer); break;
    case GANTRY_VAR_DEVICE_GUID: WritePointer(out, SelectedDeviceGuid()); break;
    case GANTRY_VAR_COLOUR_DEPTH: WriteInt(out, DepthInUse()); break;
    // A window reports 2 whatever bufferingMode holds; the stored mode counts in full screen only.
    case GANTRY_VAR_BUFFERING_MODE: WriteInt(out, Shell.fullScreen ? Shell.bufferingMode : 2); break;
    case GANTRY_VAR_FRAME_RATE: WriteInt(out, Shell.frameRate); break;
    case GANTRY_VAR_SETTING: WriteInt(out, Shell.setting); break;
    default: GtyPrint("Gantry *WARNING* : Invalid variable name.\n"); break;
    }
}

// ---- Start-up -----------------------------------------------------------------------

// A failure that ends start-up: its line, then its box.
static void StartupFailure(const char* line, HWND owner, const char* box, UINT style) {
    // Printed through "%s" so that a percent sign in the line is not taken for a format.
    GtyPrint("%s", line);
    MessageBoxA(owner, box, Shell.caption, style);
}

// No icon is set, since the application has not supplied one yet; ApplyWindowSettings puts it into
// the class later.
static void RegisterWindowClass() {
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = GtyWindowProc;
    windowClass.hInstance = Shell.instance;
    windowClass.hCursor = Shell.arrowCursor;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass);
}

// The desktop's size and colour depth.
static void ReadScreen() {
    // WM_DISPLAYCHANGE later updates the same three fields when the desktop mode changes.
    Shell.screenWidth = (DWORD)GetSystemMetrics(SM_CXSCREEN);
    Shell.screenHeight = (DWORD)GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    Shell.desktopBpp = (DWORD)GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
}

// Smaller screens get smaller windows; no window is larger than the screen.
static void FitWindowToScreen() {
    // The narrower test comes second and overrides the first. A 640 x 480 screen gets a 512 x 384
    // window, a 512 x 384 screen one of 320 x 240. The limits stored here also bound a sizing
    // drag.
    Shell.maxWindowWidth = Shell.screenWidth < 1024 ? Shell.screenWidth : 1024;
    Shell.maxWindowHeight = Shell.screenHeight < 768 ? Shell.screenHeight : 768;
    if (Shell.screenWidth < 800) {
        Shell.windowWidth = 512;
        Shell.windowHeight = 384;
    }
    if (Shell.screenWidth < 640) {
        Shell.windowWidth = 320;
        Shell.windowHeight = 240;
    }
    if (Shell.windowWidth > Shell.maxWindowWidth) Shell.windowWidth = Shell.maxWindowWidth;
    if (Shell.windowHeight > Shell.maxWindowHeight) Shell.windowHeight = Shell.maxWindowHeight;
}

static bool CreateMainWindow() {
    GtyComputeWindowRect();
    // GtyWindowProc receives its first messages while this call is still running, when
    // Shell.window is not yet set.
    Shell.window = CreateWindowExA(0, kWindowClass, Shell.caption, Shell.windowStyle, Shell.windowX,
                                   Shell.windowY, Shell.windowOuterWidth, Shell.windowOuterHeight,
                                   nullptr, nullptr, Shell.instance, nullptr);
    return Shell.window != nullptr;
}

// The selection the application and the command line start from.
static void SelectInitialConfiguration() {
    // Has to run before SetupApplication and GtyParseCommandLine, whose choices it would otherwise
    // overwrite.
    Shell.driverIndex = 0;
    Shell.fullScreen = 0;
    Shell.vsyncOn = 1;
    Shell.zBufferOn = 0;
    Shell.zFormatIndex = 0;
    Shell.bufferingMode = 2;
    Shell.modeIndex = DefaultMode[0];
    Shell.deviceIndex = GtyDefaultDevice(0);
}

static bool WantsSecondaryDriver() {
    return (Shell.flags & (GANTRY_SECONDARY | GANTRY_SECONDARY_ONLY)) != 0;
}

// Turns the flags the application and the command line left into the
// selection.
static void ApplyFlagsToSelection() {
    // The driver is settled first because the reference device is looked up in its list. WinMain
    // has already checked that driver 1 exists. Where flags conflict the later line wins: triple
    // buffering over double over single, and the reference device over RGB.
    DWORD flags = Shell.flags;
    if (WantsSecondaryDriver()) {
        Shell.driverIndex = 1;
        Shell.modeIndex = DefaultMode[1];
        Shell.deviceIndex = GtyDefaultDevice(1);
    }
    if (flags & (GANTRY_FULLSCREEN | GANTRY_FULLSCREEN_ONLY)) Shell.fullScreen = 1;
    if (flags & GANTRY_NO_VSYNC) Shell.vsyncOn = 0;
    if (flags & (GANTRY_ZBUFFER | GANTRY_ZBUFFER_FORCED)) Shell.zBufferOn = 1;
    if (flags & (GANTRY_START_SINGLE_BUFFER | GANTRY_SINGLE_BUFFER_ONLY)) Shell.bufferingMode = 1;
    if (flags & GANTRY_DOUBLE_BUFFER_ONLY) Shell.bufferingMode = 2;
    if (flags & (GANTRY_START_TRIPLE_BUFFER | GANTRY_TRIPLE_BUFFER_ONLY)) Shell.bufferingMode = 3;
    if (flags & GANTRY_RGB_DEVICE) Shell.deviceIndex = 0;
    if (flags & GANTRY_REF_DEVICE) {
        Shell.deviceIndex = GtyFindDevice(Shell.driverIndex, &IID_IDirect3DRefDevice);
        if (Shell.deviceIndex < 0) {
            GtyPrint("Gantry *WARNING* : Reference driver not available.\nUse the registry file enablerefrast.reg in "
                     "the DirectX 7 SDK to enable it.\nUsing RGB driver.\n");
            GtyPrint("Gantry : Here the environment variable ZIGGURAT_REFDEVICE=1 offers the reference driver.\n");
            Shell.deviceIndex = 0;
        }
    }
}

// The default Z format of the selected device, or the last one with the
// depths asked for on the command line.
static void SelectZBufferFormat() {
    int driver = Shell.driverIndex, device = Shell.deviceIndex;
    // Uses the selected device, so ApplyFlagsToSelection must have run. This default stays when no
    // format matches the request; a stencil depth asked for without a Z depth has no effect.
    Shell.zFormatIndex = GtyChooseZBufferFormat(driver, device, (Shell.flags & GANTRY_STENCIL) != 0);
    if (Shell.requestedZDepth == 0) return;
    if (!GtyDeviceInTables(driver, device)) return;
    const DeviceRecord& record = Devices[driver][device];
    // Runs to the end on purpose of taking the last match. With 16, 24 and 24 + 8 stencil bits
    // listed in that order, a request for 24 alone selects the third format.
    for (int i = 0; i < record.zFormatCount; ++i) {
        const DDPIXELFORMAT& format = record.zFormats[i];
        bool zMatches = GtyCountBits(format.dwZBitMask) == Shell.requestedZDepth;
        bool matches = zMatches;
        if (Shell.requestedStencilDepth != 0)
            matches = zMatches && (format.dwFlags & DDPF_STENCILBUFFER) &&
                      GtyCountBits(format.dwStencilBitMask) == Shell.requestedStencilDepth;
        if (matches) Shell.zFormatIndex = i;
    }
}

// Caption, icon, style and (when asked for) size of the window, as the
// application and the command line set them.
static void ApplyWindowSettings() {
    SetWindowTextA(Shell.window, Shell.caption);
    SetClassLongA(Shell.window, GCL_HICON, (LONG_PTR)Shell.appIcon);
    // The style is changed in Shell too, and before the size is worked out, because
    // GtyComputeWindowRect derives the borders from it.
    if (Shell.flags & GANTRY_FIXED_WINDOW) {
        Shell.windowStyle &= ~WS_THICKFRAME;
        SetWindowLongA(Shell.window, GWL_STYLE, (LONG)Shell.windowStyle);
    }
    if (Shell.windowSizeSet || (Shell.flags & GANTRY_NO_MENU)) {
        GtyComputeWindowRect();
        // SetWindowPos sends WM_SIZE before it returns. Without this switch GtyHandleWM_SIZE would
        // build Direct3D with a configuration that has not been checked yet.
        Shell.ignoreWindowEvents = 1;
        SetWindowPos(Shell.window, nullptr, Shell.windowX, Shell.windowY, Shell.windowOuterWidth,
                     Shell.windowOuterHeight, SWP_SHOWWINDOW | SWP_NOZORDER);
        Shell.ignoreWindowEvents = 0;
    }
}

static void ShowMainWindow(int showCommand) {
    SetCursor(Shell.arrowCursor);
    GtyShowCursor(1);
    // Comes after SetupApplication, so that the application's own table is there to be merged.
    GtyBuildAccelerators();
    ShowWindow(Shell.window, showCommand);
    UpdateWindow(Shell.window);
}

// ---- Loop and end ---------------------------------------------------------------------

// Drains the message queue; true when the quit message came, with its code.
static bool DrainMessages(int* exitCode) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // The code is the one given to PostQuitMessage: 555 when autoKilled is set, else 0.
        if (message.message == WM_QUIT) {
            *exitCode = (int)message.wParam;
            return true;
        }
        // A key taken as an accelerator has already been sent as a command, so it must not be
        // dispatched as a key press as well.
        if (Shell.accelerators && TranslateAcceleratorA(Shell.window, Shell.accelerators, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return false;
}

// A frame that failed ends the program.
static void RenderingFailed() {
    // Both switches come before the message box, which runs a message loop of its own and lets
    // GtyWindowProc handle messages while it is open.
    Shell.ready = 0;
    Shell.paused = 1;
    GtyShowCursor(1);
    if (!(Shell.flags & GANTRY_SILENT_FAILURES)) {
        GtyPrint("Gantry : GtyRender() has failed! Aborting program\n");
        MessageBoxA(Shell.window, "Rendering has failed\nAborting program", Shell.caption, MB_ICONERROR);
    }
    GtyShutdown();
}

static int RunMessageLoop() {
    int exitCode = 0;
    while (!DrainMessages(&exitCode)) {
        // The tests run left to right, so GtyRender is called only when a frame is allowed. After
        // a failure the loop goes on until DrainMessages finds the quit message posted by
        // GtyShutdown.
        if (!Shell.minimized && !Shell.paused && Shell.ready && !GtyRender()) RenderingFailed();
    }
    return exitCode;
}

static int EndProgram(int exitCode) {
    Sleep(100);
    ClipCursor(nullptr);
    // The table has to outlive the message loop, which translates keys with it.
    if (Shell.accelerators) DestroyAcceleratorTable(Shell.accelerators);
    Shell.accelerators = nullptr;
    CloseApplication();
    GtyShowCursor(1);
    GtyPrint("Gantry : End of program\n");
    return exitCode;
}

// The end of a start-up that failed.
static int EndStartup() {
    // Does not call CloseApplication. The failure paths after SetupApplication do so themselves
    // first; the earlier ones have no application to close.
    GtyPrint("Gantry : End of program\n");
    return 0;
}

// Copies the command line into a buffer of size characters. A longer line is
// cut after its last whole word, with one warning line, so that no word is
// read shortened (AUTOKILL_TIME=30 as AUTOKILL_TIME=3).
static void CutCommandLine(const char* commandLine, char* out, size_t size) {
    size_t length = std::strlen(commandLine);
    if (length < size) {
        std::memcpy(out, commandLine, length + 1);
        return;
    }
    // A word ends where a blank or "-" follows it; keep everything before the
    // last such separator that still fits.
    size_t kept = size - 1;
    while (kept > 0 && commandLine[kept] != ' ' && commandLine[kept] != '-') --kept;
    // The separator at kept is not copied. With size 8, "A=1 TIME=30" is searched back from index
    // 7 to the blank at 3 and leaves "A=1". A line without any separator leaves an empty string.
    std::memcpy(out, commandLine, kept);
    out[kept] = '\0';
    GtyPrint("Gantry *WARNING* : Command line longer than %u characters, cut after its last whole word.\n",
             (unsigned)(size - 1));
}

// Each step feeds the next: the window goes to the application, the default selection is changed
// by application and command line, their flags become the final selection, and only then is it
// checked and built.
int WinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR commandLine, int showCommand) {
    GtyResetState();
    GtyClearTables();
    Shell.instance = instance;

    if (!GtyCheckWindowsVersion(4, 0)) {
        StartupFailure("Gantry *ERROR* : Windows 98 minimum is required to run Gantry for DirectX 7.\n",
                       nullptr, "Windows 98 minimum is required to run Gantry for DirectX 7.",
                       MB_ICONERROR);
        return EndStartup();
    }

    Shell.arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    if (!prevInstance) RegisterWindowClass();

    Shell.prevInstance = prevInstance;
    Shell.windowStyle = kWindowStyle;
    ReadScreen();
    if (Shell.desktopBpp < 16) {
        char box[kBoxTextSize];
        std::snprintf(box, sizeof box,
                      "Can not run program with a color depth of %u\nColor depth must be at least 16 bpp",
                      Shell.desktopBpp);
        StartupFailure("Gantry *ERROR* : Color depth is lower than 16 bpp.\n", nullptr, box,
                       MB_ICONERROR);
        return EndStartup();
    }

    FitWindowToScreen();
    if (!CreateMainWindow()) {
        StartupFailure("Gantry *ERROR* : Window could not be created\n", nullptr,
                       "Unable to create Window", MB_ICONERROR);
        return EndStartup();
    }

    if (!GtyGetDirectDrawConfig()) {
        StartupFailure("Gantry *ERROR* : GtyGetDirectDrawConfig() failed.\n", nullptr,
                       "DirectDraw configuration does not match minimal requirements", MB_ICONERROR);
        return EndStartup();
    }
    SelectInitialConfiguration();

    // The command line is handled in buffers of a fixed size; a longer one is cut.
    char shellCopy[GANTRY_COMMAND_LINE_SIZE];
    char applicationCopy[GANTRY_COMMAND_LINE_SIZE];
    CutCommandLine(commandLine ? commandLine : "", shellCopy, sizeof shellCopy);
    // Must precede GtyParseCommandLine, which splits shellCopy in place. Parsing waits until after
    // SetupApplication, so the user's words are applied on top of the application's settings.
    GtyStripShellOptions(shellCopy, applicationCopy);
    SetupApplication(Shell.instance, Shell.window, applicationCopy);
    GtyParseCommandLine(shellCopy);

    if (WantsSecondaryDriver() && DriverCount < 2) {
        StartupFailure("Gantry *ERROR* : No secondary device exists so it can't be forced On!\n", nullptr,
                       "Secondary device has been selected in the User Preferences\nbut no secondary "
                       "device is available. Exiting program",
                       MB_ICONWARNING);
        CloseApplication();
        return EndStartup();
    }
    ApplyFlagsToSelection();
    SelectZBufferFormat();

    ApplyWindowSettings();
    ShowMainWindow(showCommand);

    // The check may change this copy, and the set-up receives it as accepted, not as first
    // selected.
    ShellConfiguration selection = GtyRunningConfiguration();
    if (!GtyCheckRenderingVariables(selection, 0)) {
        StartupFailure("Gantry *ERROR* : GtyCheckRenderingVariables failed in Winmain().\n", Shell.window,
                       "Default variables are not supported", MB_ICONERROR);
        CloseApplication();
        return EndStartup();
    }

    if (!GtyInitialiseDirect3D(selection)) {
        StartupFailure("Gantry *ERROR* : GtyInitialiseDirect3D() failed in Winmain().\n", Shell.window,
                       "Failed to initialise Direct3D\n", MB_ICONERROR);
        CloseApplication();
        // A failed set-up leaves the objects it had created, and they are released here.
        GtyReleaseAll();
        return EndStartup();
    }
    // From here on RunMessageLoop may render; before this point Direct3D was not complete.
    Shell.ready = 1;
    Shell.paused = 0;
    if (!(Shell.flags & GANTRY_FRAME_RATE_PER_FRAME))
        SetTimer(Shell.window, GTY_FRAME_RATE_TIMER, 2000, GtyFrameRateTimer);

    return EndProgram(RunMessageLoop());
}
