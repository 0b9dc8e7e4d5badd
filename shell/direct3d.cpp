// Direct3D set-up and release for one configuration: the DirectDraw object,
// cooperative level and display mode, primary surface and back buffers, the
// clipper of a window, the Z buffer, the device and its viewport; then the
// application's InitView. Every rebuild creates everything anew.
#include <cstdio>

#include "shell/enumeration.h"
#include "shell/shell.h"

// Takes the pointer by reference and nulls it, so a second call does nothing and a set-up that
// stopped halfway can be released with the same code as a complete one.
template <typename T>
static void Release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// Both codes lead to a box that advises the user to free memory, mostly by a lower resolution or
// window size, in place of the general failure text.
static bool OutOfMemory(HRESULT result) { return result == DDERR_OUTOFVIDEOMEMORY || result == E_OUTOFMEMORY; }

// A failed step: optionally the cursor first, then its line and its box in
// the order the step gives.
enum class Order { LineThenBox, BoxThenLine };

// The message box blocks until it is answered, so the order decides whether the line is printed
// before or after the user responds. Steps that may fail with the cursor hidden ask for it to be
// shown, so that the box can be used with the mouse.
static void ReportFailure(bool showCursor, const char* line, const char* box, Order order = Order::LineThenBox) {
    if (showCursor) GtyShowCursor(1);
    if (order == Order::BoxThenLine) MessageBoxA(Shell.window, box, Shell.caption, MB_ICONERROR);
    GtyPrint("%s", line);
    if (order == Order::LineThenBox) MessageBoxA(Shell.window, box, Shell.caption, MB_ICONERROR);
}

// The target of the device: the back buffer when there is one.
static IDirectDrawSurface7* RenderTarget() { return Shell.backBuffer ? Shell.backBuffer : Shell.primary; }

// Changing the level can make DirectDraw send messages to the window during the call, so the flag
// is raised around it. Afterwards the flag is set to 0 rather than to its earlier value: a caller
// that raised it must raise it again. Shell.directDraw must not be null.
HRESULT GtySetCooperativeLevel(DWORD flags) {
    Shell.ignoreWindowEvents = 1;
    HRESULT result = Shell.directDraw->SetCooperativeLevel(Shell.window, flags);
    Shell.ignoreWindowEvents = 0;
    return result;
}

// Zeroes everything, then sets the size that DirectDraw checks before it accepts the structure.
// The flags tell it which other fields are filled in, so a caller that sets a width or a back
// buffer count must pass the matching flag. With 0 and 0 the result is an empty structure for
// GetSurfaceDesc to fill.
static DDSURFACEDESC2 SurfaceDesc(DWORD flags, DWORD caps) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    desc.dwFlags = flags;
    desc.ddsCaps.dwCaps = caps;
    return desc;
}

// ---- Full screen ------------------------------------------------------------------------

static bool CreateSinglePrimary() {
    // The device draws straight into this surface, hence the 3D capability on the primary.
    // Shell.backBuffer stays null, and that is how RenderTarget and the failure messages recognise
    // single buffering.
    DDSURFACEDESC2 desc = SurfaceDesc(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE);
    HRESULT result = Shell.directDraw->CreateSurface(&desc, &Shell.primary, nullptr);
    if (FAILED(result)) {
        ReportFailure(true, "Gantry *ERROR* : CreateSurface() failed (Primary surface)\n",
                      OutOfMemory(result)
                          ? "Not enough memory to create front buffer\nPlease restart the program with a lower resolution"
                          : "Failed to create primary surface",
                      Order::BoxThenLine);
        return false;
    }
    // The description is not used further; the call is a test that the new surface answers.
    DDSURFACEDESC2 check = SurfaceDesc(0, 0);
    if (FAILED(Shell.primary->GetSurfaceDesc(&check))) {
        ReportFailure(true, "Gantry *ERROR* : GetSurfaceDesc() failed (Primary surface).\n",
                      "Unable to get front buffer surface description\nExiting program");
        return false;
    }
    return true;
}

static bool CreateFlippingChain(int bufferingMode) {
    DDSURFACEDESC2 desc = SurfaceDesc(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                                      DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
    // The mode counts all the buffers, the field only those behind the primary: 2 gives one back
    // buffer, 3 gives two. Mode 1 takes the single-primary path instead.
    desc.dwBackBufferCount = (DWORD)(bufferingMode - 1);
    HRESULT result = Shell.directDraw->CreateSurface(&desc, &Shell.primary, nullptr);
    if (FAILED(result)) {
        ReportFailure(true, "Gantry *ERROR* : CreateSurface() failed (Primary surface).\n",
                      OutOfMemory(result) ? "Not enough memory to create surfaces\nPlease restart the program with a "
                                            "lower resolution or with a lower Buffering mode"
                                          : "Failed to create surface",
                      Order::BoxThenLine);
        return false;
    }
    // The back buffers were created along with the primary, so the first one is asked for, not
    // created. The call adds a reference, which GtyReleaseAll gives back separately from the
    // primary's.
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    if (FAILED(Shell.primary->GetAttachedSurface(&caps, &Shell.backBuffer))) {
        ReportFailure(true, "Gantry *ERROR* : GetAttachedSurface() failed (Primary surface) \n",
                      "Unable to retrieve variable to back buffer");
        return false;
    }
    DDSURFACEDESC2 check = SurfaceDesc(0, 0);
    if (FAILED(Shell.backBuffer->GetSurfaceDesc(&check))) {
        ReportFailure(true, "Gantry *ERROR* : GetSurfaceDesc() failed (Back buffer).\n",
                      "Unable to get back buffer surface description");
        return false;
    }
    return true;
}

// The order matters: exclusive access comes first because the full-screen mode change depends on
// it, and the surfaces come last so that they are created in the new mode. A failure returns false
// and leaves what was already made in Shell for a later release.
static bool SetUpFullScreen(const DisplayModeRecord& mode) {
    if (FAILED(GtySetCooperativeLevel(DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN))) {
        GtyPrint("Gantry *ERROR* : SetCooperativeLevel() (EXCLUSIVE | FULLSCREEN) failed.\n");
        GtyShowCursor(1);
        MessageBoxA(Shell.window, "Failed to set Cooperative Level to FullScreen\nExiting program", Shell.caption,
                    MB_ICONERROR);
        return false;
    }
    // The mode change sends messages to the window, for instance about its new size; the flag
    // marks them as the shell's own doing.
    Shell.ignoreWindowEvents = 1;
    // The first 0 is the refresh rate and leaves the choice to the driver.
    HRESULT result = Shell.directDraw->SetDisplayMode(mode.width, mode.height, mode.bpp, 0, 0);
    Shell.ignoreWindowEvents = 0;
    if (FAILED(result)) {
        char box[512];
        std::snprintf(box, sizeof box, "Unable to set display mode to %ux%ux%u\nExiting program", mode.width,
                      mode.height, mode.bpp);
        ReportFailure(false, "Gantry *ERROR* : SetDisplayMode() failed\n", box);
        return false;
    }
    // Reads the buffering mode from Shell, where StoreConfiguration put it before any step ran.
    bool created = Shell.bufferingMode == 1 ? CreateSinglePrimary() : CreateFlippingChain(Shell.bufferingMode);
    if (!created) return false;
    GtyShowCursor(0);
    return true;
}

// ---- Window -------------------------------------------------------------------------------

static bool SetUpWindow() {
    // In a window the primary is the desktop shared with other programs, so there is no flipping
    // chain: the device renders into a separate surface, and a clipper on the primary keeps copies
    // to it within the visible part of the window.
    if (FAILED(GtySetCooperativeLevel(DDSCL_NORMAL))) {
        ReportFailure(false, "Gantry *ERROR* : SetCooperativeLevel() (NORMAL) failed.\n",
                      "Unable to set Cooperative Level to Normal for Window mode\nExiting program");
        return false;
    }
    Shell.ignoreWindowEvents = 1;
    // The outer size includes the frame and menu, unlike windowWidth and windowHeight, which size
    // the back buffer below. The call sends move and size messages, so the flag is raised around
    // it too.
    SetWindowPos(Shell.window, nullptr, Shell.windowX, Shell.windowY, Shell.windowOuterWidth,
                 Shell.windowOuterHeight, SWP_SHOWWINDOW | SWP_NOZORDER);
    Shell.ignoreWindowEvents = 0;

    DDSURFACEDESC2 primary = SurfaceDesc(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE);
    HRESULT result = Shell.directDraw->CreateSurface(&primary, &Shell.primary, nullptr);
    if (FAILED(result)) {
        ReportFailure(false, "Gantry *ERROR* : CreateSurface() failed (Primary surface).\n",
                      OutOfMemory(result)
                          ? "Not enough memory to create primary surface\nPlease restart the program with a lower window size"
                          : "Failed to create primary surface for Window mode\nExiting program",
                      Order::BoxThenLine);
        return false;
    }

    // No pixel format is given, so the surface takes the desktop's. This is why the configuration
    // check tests the device against the desktop's depth for a window.
    DDSURFACEDESC2 back =
        SurfaceDesc(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    back.dwWidth = Shell.windowWidth;
    back.dwHeight = Shell.windowHeight;
    result = Shell.directDraw->CreateSurface(&back, &Shell.backBuffer, nullptr);
    if (FAILED(result)) {
        ReportFailure(false, "Gantry *ERROR* : CreateSurface() failed (Back buffer).\n",
                      OutOfMemory(result)
                          ? "Not enough memory to create back buffer\nPlease restart the program with a lower window size"
                          : "Failed to create back buffer in Window mode\nExiting program",
                      Order::BoxThenLine);
        return false;
    }

    if (FAILED(Shell.directDraw->CreateClipper(0, &Shell.clipper, nullptr))) {
        ReportFailure(false, "Gantry *ERROR* : CreateClipper() failed.\n", "Failed to create Clipper\nExiting program");
        return false;
    }
    if (FAILED(Shell.clipper->SetHWnd(0, Shell.window))) {
        ReportFailure(false, "Gantry *ERROR* : SetHWnd() failed.\n",
                      "Failed to set window handle for clipping\nExiting program");
        return false;
    }
    // The primary takes its own reference to the clipper. Shell keeps the first one, and
    // GtyReleaseAll detaches the clipper before giving it up.
    Shell.primary->SetClipper(Shell.clipper);
    GtyShowCursor(1);
    return true;
}

// ---- Z buffer, device, viewport ---------------------------------------------------------------

static bool CreateZBuffer(DWORD width, DWORD height) {
    // Width and height must be those of the render target, or the surface cannot serve as its
    // depth buffer. A hardware device needs it in video memory, a software device in system
    // memory.
    const DeviceRecord& device = Devices[Shell.driverIndex][Shell.deviceIndex];
    DDSURFACEDESC2 desc = SurfaceDesc(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT,
                                      DDSCAPS_ZBUFFER | (device.isHardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY));
    desc.dwWidth = width;
    desc.dwHeight = height;
    // ValidConfiguration does not look at the Z format, so the index is held here against the
    // number of formats this device has.
    if (Shell.zFormatIndex >= 0 && Shell.zFormatIndex < device.zFormatCount)
        desc.ddpfPixelFormat = device.zFormats[Shell.zFormatIndex];
    HRESULT result = Shell.directDraw->CreateSurface(&desc, &Shell.zBuffer, nullptr);
    if (FAILED(result)) {
        if (OutOfMemory(result))
            ReportFailure(true, "Gantry *ERROR* : Not enough memory to create Z-Buffer.\n",
                          "Not enough memory to create Z-Buffer surface\nExiting program");
        else
            ReportFailure(true, "Gantry *ERROR* : CreateSurface() failed (Z-Buffer).\n",
                          "Failed to create Z-Buffer\nExiting program");
        return false;
    }
    // Attached before CreateDevice runs, because a device picks up the depth buffer of its target
    // when it is created. RenderTarget gives the primary when there is no back buffer, and the
    // messages make the same distinction.
    if (FAILED(RenderTarget()->AddAttachedSurface(Shell.zBuffer))) {
        if (Shell.backBuffer)
            ReportFailure(true, "Gantry *ERROR* : AddAttachedSurface() failed (Z-Buffer to Back buffer).\n",
                          "Failed to attach Z-Buffer to back buffer\nExiting program");
        else
            ReportFailure(true, "Gantry *ERROR* : AddAttachedSurface() failed (Z-Buffer to Primary surface).\n",
                          "Failed to attach Z-Buffer to primary buffer\nExiting program");
        return false;
    }
    return true;
}

// Needs the target surface in place, with the Z buffer already attached if one is wanted. The
// indices were checked by ValidConfiguration, so the table can be read directly.
static bool CreateDevice() {
    const GUID& guid = Devices[Shell.driverIndex][Shell.deviceIndex].desc.deviceGUID;
    if (SUCCEEDED(Shell.direct3D->CreateDevice(guid, RenderTarget(), &Shell.device))) return true;
    ReportFailure(true,
                  Shell.backBuffer ? "Gantry *ERROR* : CreateDevice() failed (D3D Device to Back buffer).\n"
                                   : "Gantry *ERROR* : CreateDevice() failed (D3D Device to primary surface) .\n",
                  "Unable to create D3D device 3\nExiting program");
    return false;
}

// Covers the whole target and the full depth range from 0 to 1. The size must not exceed that of
// the target, which holds because both come from the same width and height.
static bool SetViewport(DWORD width, DWORD height) {
    D3DVIEWPORT7 viewport{};
    viewport.dwX = 0;
    viewport.dwY = 0;
    viewport.dwWidth = width;
    viewport.dwHeight = height;
    viewport.dvMinZ = 0.0f;
    viewport.dvMaxZ = 1.0f;
    if (SUCCEEDED(Shell.device->SetViewport(&viewport))) return true;
    ReportFailure(true, "Gantry *ERROR* : SetViewport() failed.\n", "Failed to set viewport\nExiting program");
    return false;
}

// The application's own set-up, run once device and viewport are ready. A zero result stops the
// initialisation; GANTRY_SILENT_FAILURES mutes the report of this step but not the failure itself.
static bool InitialiseView(DWORD width, DWORD height) {
    if (InitView(Shell.directDraw, Shell.direct3D, Shell.device, width, height)) return true;
    if (!(Shell.flags & GANTRY_SILENT_FAILURES))
        ReportFailure(true, "Gantry *ERROR* : InitView() failed.\n", "The InitView() function has failed\nExiting program");
    return false;
}

// Full screen confines the cursor to the window; a window leaves it free.
static void ClipCursorToWindow() {
    // The clip rectangle is shared by the whole desktop and outlives a rebuild, so a window must
    // lift the one that full screen may have set.
    if (!Shell.fullScreen) {
        ClipCursor(nullptr);
        return;
    }
    // ClipCursor works in screen coordinates, so the client rectangle is converted first.
    RECT screen = GtyClientRectOnScreen(Shell.window);
    ClipCursor(&screen);
}

// ---- GtyInitialiseDirect3D and GtyReleaseAll ----------------------------------------------------

static bool ValidConfiguration(const ShellConfiguration& c) {
    // The mode matters in full screen alone: a window takes its size from Shell and does not read
    // the mode table, so an out-of-range mode is accepted there.
    return GtyDeviceInTables(c.driver, c.device) && (!c.fullScreen || GtyModeInTables(c.driver, c.mode));
}

// Done before anything is built, because the steps that follow read the driver, device, Z format
// and buffering from Shell and not from the configuration.
static void StoreConfiguration(const ShellConfiguration& c) {
    Shell.driverIndex = c.driver;
    Shell.fullScreen = c.fullScreen;
    Shell.modeIndex = c.mode;
    Shell.zBufferOn = c.zBufferOn;
    Shell.bufferingMode = c.bufferingMode;
    Shell.deviceIndex = c.device;
    Shell.zFormatIndex = c.zFormat;
}

// The reverse of StoreConfiguration. The commands start from this copy, change one field and pass
// it on for a rebuild; a field added to one of the two functions must be added to the other.
ShellConfiguration GtyRunningConfiguration() {
    return ShellConfiguration{.driver = Shell.driverIndex,
                              .device = Shell.deviceIndex,
                              .mode = Shell.modeIndex,
                              .zBufferOn = Shell.zBufferOn,
                              .zFormat = Shell.zFormatIndex,
                              .bufferingMode = Shell.bufferingMode,
                              .fullScreen = Shell.fullScreen};
}

// All seven parameters are ints and their order differs from that of the structure, so the fields
// are set by name to keep them from being swapped.
int GtyInitialiseDirect3D(int driver, int fullScreen, int mode, int zBufferOn, int bufferingMode, int device,
                          int zFormat) {
    return GtyInitialiseDirect3D(ShellConfiguration{.driver = driver,
                                                    .device = device,
                                                    .mode = mode,
                                                    .zBufferOn = zBufferOn,
                                                    .zFormat = zFormat,
                                                    .bufferingMode = bufferingMode,
                                                    .fullScreen = fullScreen});
}

// Builds each object on the ones before it and stops at the first failure with 0, leaving paused
// at 1, ready at 0 and the finished objects in Shell. Nothing is undone here; GtyReleaseAll does
// that. It must also have run before a rebuild, since the creation calls overwrite the pointers in
// Shell and the old objects would be lost.
int GtyInitialiseDirect3D(const ShellConfiguration& configuration) {
    GtyPrint("*******************************\n");
    GtyPrint("** Gantry Initialising D3D **\n");
    GtyPrint("*******************************\n");
    StoreConfiguration(configuration);
    Shell.paused = 1;
    Shell.ready = 0;

    // The tables bound every index used below; a selection outside them
    // cannot be built.
    if (!ValidConfiguration(configuration)) {
        ReportFailure(true, "Gantry *ERROR* : No such driver, device or mode in GtyInitialiseDirect3D()\n",
                      "Failed to create DirectDraw object");
        return 0;
    }

    const int driver = configuration.driver;
    if (FAILED(DirectDrawCreateEx(&Drivers[driver].guid, (LPVOID*)&Shell.directDraw, IID_IDirectDraw7, nullptr))) {
        ReportFailure(true, "Gantry *ERROR* : DirectDrawCreateEx() failed\n", "Failed to create DirectDraw object");
        return 0;
    }
    // This interface holds a reference of its own, so it is released separately from
    // Shell.directDraw.
    if (FAILED(Shell.directDraw->QueryInterface(IID_IDirect3D7, (void**)&Shell.direct3D))) {
        ReportFailure(true, "Gantry *ERROR* : QueryInterface() for IDirect3D7 failed\n",
                      "Unable to get D3D7 interface from DirectDraw7\n");
        return 0;
    }
    // Comes before the mode change and before any surface is created: the full-screen memory check
    // relies on figures read at the desktop's depth.
    GtyReadMemoryFigures(driver, Shell.directDraw);
    if (!GtyBuildMenus()) {
        GtyPrint("Gantry *ERROR* : GtyBuildMenus() failed in GtyInitialiseDirect3D\n");
        return 0;
    }

    // This one size goes to the Z buffer, the viewport and InitView, so that they agree with the
    // target: the client size in a window, the mode's size in full screen.
    DWORD width = Shell.windowWidth, height = Shell.windowHeight;
    if (configuration.fullScreen) {
        const DisplayModeRecord& selected = Modes[driver][configuration.mode];
        width = selected.width;
        height = selected.height;
        if (!SetUpFullScreen(selected)) return 0;
    } else if (!SetUpWindow()) {
        return 0;
    }

    // The Z buffer is optional but has to come before the device, which finds it through the
    // render target.
    if (configuration.zBufferOn && !CreateZBuffer(width, height)) return 0;
    if (!CreateDevice()) return 0;
    if (!SetViewport(width, height)) return 0;
    if (!InitialiseView(width, height)) return 0;
    ClipCursorToWindow();

    // Set once InitView has succeeded, so that GtyReleaseAll calls FreeView for a view that was
    // really set up and not after an earlier failure.
    Shell.viewInitialised = 1;
    GtyUpdateMenus();
    Shell.paused = 0;
    Shell.displayChanged = 0;
    // Raised last, when everything that rendering needs exists.
    Shell.ready = 1;
    return 1;
}

// Takes things down in roughly the reverse order of their creation. Each step tests its pointer or
// flag, so the function can follow a partial set-up or be called twice.
void GtyReleaseAll() {
    Shell.ready = 0;
    // The device holds a reference to the texture that is set; dropping it first lets the
    // application's textures really go when FreeView releases them.
    if (Shell.device) Shell.device->SetTexture(0, nullptr);
    if (Shell.viewInitialised) {
        // Called while the device still exists, since the application may need it to free what it
        // created. The flag is cleared so that a second release does not call it again.
        FreeView();
        Shell.viewInitialised = 0;
    }
    Release(Shell.device);
    if (Shell.zBuffer) {
        // Asked for while the back buffer pointer is still set; once that was released,
        // RenderTarget would name the primary, to which the Z buffer was not attached.
        IDirectDrawSurface7* target = RenderTarget();
        if (target && FAILED(target->DeleteAttachedSurface(0, Shell.zBuffer))) {
            GtyPrint(Shell.backBuffer
                         ? "Gantry *WARNING* : Failed to delete Z-Buffer surface from back buffer in GtyReleaseAll()\n"
                         : "Gantry *WARNING* : Failed to delete Z-Buffer surface from primary surface in GtyReleaseAll()\n");
        }
        Release(Shell.zBuffer);
    }
    if (Shell.clipper) {
        // Detached first, so that the primary gives up its reference and the release below can
        // free the clipper.
        if (Shell.primary) Shell.primary->SetClipper(nullptr);
        Release(Shell.clipper);
    }
    Release(Shell.backBuffer);
    Release(Shell.primary);
    // Gives up exclusive access, and with it the full-screen mode, while the DirectDraw object
    // still exists to be asked; the surfaces are gone by then.
    if (Shell.directDraw) GtySetCooperativeLevel(DDSCL_NORMAL);
    Release(Shell.direct3D);
    Release(Shell.directDraw);
    GtyReleaseMenus();
}
