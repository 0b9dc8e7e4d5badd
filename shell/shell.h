// Internal declarations shared by the units of the shell. The application
// sees only shell/gantry.h.
#pragma once

#include <cstdint>

#include "shell/gantry.h"

// Timer of the 2-second frame-rate measure.
#define GTY_FRAME_RATE_TIMER 99

// Command identifiers, shared by the menus, the accelerators and the window
// procedure.
#define IDM_EXIT 19802
#define IDM_SCREEN_CAPTURE 19803
#define IDM_SHOW_MODE 19804
#define IDM_DRIVER_FIRST 29810
#define IDM_DEVICE_FIRST 29820
// The handler takes device commands for the first five devices only
// (29820 to 29824). A driver can list GTY_MAX_DEVICES (10) devices and the
// Devices menu shows them all; choosing one beyond the fifth does nothing.
#define GTY_DEVICE_COMMANDS 5
#define IDM_VSYNC 39805
#define IDM_ZBUFFER 39810
#define IDM_ZFORMAT_FIRST 39811
#define IDM_SINGLE_BUFFER 39820
#define IDM_DOUBLE_BUFFER 39821
#define IDM_TRIPLE_BUFFER 39822
#define IDM_CLEAR 39823  // the clear of the render target each frame on or off (F6)
#define IDM_FULLSCREEN 49809
#define IDM_MODE_FIRST 49810

// ---- The configuration ------------------------------------------------------------------
// One Direct3D configuration, as a rebuild asks for it and the set-up builds
// it: indices into the tables of shell/enumeration.h and the three switches.
// Passed as one value so that no two of its ints can change places on the way.
struct ShellConfiguration {
    int driver = -1;
    int device = -1;
    int mode = -1;
    int zBufferOn = 0;
    int zFormat = -1;
    int bufferingMode = 2;
    int fullScreen = 0;
};

// ---- Start-up, state and end (winmain.cpp) -------------------------------------
// Puts every field of Shell back to the value the shell starts from.
void GtyResetState();
// Ends the running program: stops rendering, releases Direct3D and destroys
// the window (whose WM_DESTROY posts the quit message).
void GtyShutdown();
// Shows or hides the cursor, moving the system's display count by at most one.
void GtyShowCursor(int show);
// Centres the client area on the screen and derives the outer rectangle.
void GtyComputeWindowRect();
// True when the running system's version is at least major.minor.
int GtyCheckWindowsVersion(DWORD major, DWORD minor);
// Writes one formatted diagnostic line to the debugger output.
void GtyPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Options (options.cpp) ----------------------------------------------------------
// Applies one of the seven named default variables; false when name is none of
// them (the caller then takes the general form).
bool GtySetNamedVariable(const char* name, DWORD_PTR value);
// Writes the application's copy of the command line: upper-cased, with the
// shell's own words removed. copy holds GANTRY_COMMAND_LINE_SIZE characters;
// a longer command line is cut.
void GtyStripShellOptions(const char* commandLine, char* copy);
// Removes the first occurrence of text from copy, with the character after it.
void GtyRemoveOption(char* copy, const char* text);
// Applies the shell's command-line words to Shell. Splits commandLine in place.
void GtyParseCommandLine(char* commandLine);

// ---- Direct3D set-up and release (direct3d.cpp) ----------------------------------------
// Builds everything for one configuration and calls InitView; 0 after the
// failing step's message (what was created stays for GtyReleaseAll).
int GtyInitialiseDirect3D(const ShellConfiguration& configuration);
// The same with the configuration's values one by one, in this order.
int GtyInitialiseDirect3D(int driver, int fullScreen, int mode, int zBufferOn, int bufferingMode, int device,
                          int zFormat);
// The configuration the running set-up was built with (the ShellState fields
// driverIndex, deviceIndex, modeIndex, zBufferOn, zFormatIndex, bufferingMode
// and fullScreen).
ShellConfiguration GtyRunningConfiguration();
// Releases everything, calling FreeView first when a view exists. Safe with
// any object missing.
void GtyReleaseAll();
// directDraw->SetCooperativeLevel for the window, with ignoreWindowEvents set
// around the call (the window messages it causes start no rebuild).
HRESULT GtySetCooperativeLevel(DWORD flags);

// ---- Frames (frame.cpp) -------------------------------------------------------------------
// Renders and presents one frame; 0 on failure, after its line.
int GtyRender();
// The frame's clear, GtyRender's first step: the target when clearing is on,
// the Z buffer when there is one and its clear is not turned off.
void GtyClearTarget();
// Restores lost surfaces; 0 when the primary or the Z buffer stays lost.
int CheckForLostSurfaces();
// The 2-second frame-rate timer.
void GtyFrameRateTimer(HWND window, UINT message, UINT_PTR id, DWORD time);
// Frames per second from the time since the previous call.
DWORD GtyHighResFrameRate();
// Hands the screen to GDI and paints the paused picture.
void GtyShowPaused();
// A rectangle of the window's client area moved to screen coordinates, and
// the whole client area so moved.
RECT GtyClientToScreen(HWND window, const RECT& rect);
RECT GtyClientRectOnScreen(HWND window);
// Fills the rectangle black with the null pen and writes the text in white
// in its middle, leaving the DC's objects and modes as they were.
void GtyPaintTextOnBlack(HDC dc, const RECT& area, const char* text);

// ---- Screen capture (capture.cpp) ------------------------------------------------------------
// Writes the rendered picture to the first free ScreenNN.bmp in directory
// (empty, or ending in a separator); 0 after its warning line.
int GtyScreenCapture(const char* directory);
int GtyFileExists(const char* path);

// ---- Window procedure (window_proc.cpp) ----------------------------------------------
LRESULT GtyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_SIZE: minimising, restoring (with a rebuild when needed) and resizing.
void GtyHandleWM_SIZE(LRESULT* result, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Keeps a sizing drag within the size limits and the video memory, anchored
// at the top-left corner.
void GtyHandleWM_SIZING(RECT* rectangle);
// WM_PAINT while paused: the last frame, or the paused message before one.
void GtyPaintPaused(HWND window);

// ---- Commands (commands.cpp) --------------------------------------------------------------
// Carries out a WM_COMMAND identifier; false for one the shell does not know.
bool GtyHandleCommand(UINT command);
// Releases everything and sets Direct3D up again with the configuration, no
// check; when the set-up fails, reportFailure (when given) and then
// GtyShutdown end the program.
void GtyReinitialise(const ShellConfiguration& configuration, void (*reportFailure)() = nullptr);
// The rebuild sequence: checks the requested configuration and, when
// accepted, reinitialises with what the check accepted. 0 when the check
// refused (nothing else happens then).
int GtyRebuild(ShellConfiguration requested, int fromModesMenu = 0, void (*reportFailure)() = nullptr);

// ---- Menus and accelerators (menus.cpp) --------------------------------------------------
// Merges the application's accelerators with the shell's seven keys.
void GtyBuildAccelerators();
// Builds the menu bar for the selected driver and device; always 1.
int GtyBuildMenus();
// Sets check marks and greys what cannot be rendered or held.
void GtyUpdateMenus();
// Detaches the application's popups and destroys the bar.
void GtyReleaseMenus();

// ---- Video-memory fit (video_memory.cpp) -------------------------------------------------
// The one rule by which the check, the menu greying and the window sizing
// decide whether surfaces fit a driver's video memory.

// Bytes of count surfaces of width x height at bits per pixel, truncated to
// whole bytes: (width x height x bits x count) / 8. Worked out in 64 bits: in
// 32 bits a mode of 512 MiB or more wraps round to a small figure and fits.
uint64_t GtySurfaceBytes(DWORD width, DWORD height, DWORD bits, DWORD count = 1);

// What a configuration asks of video memory: its frame buffers and, when it
// has one, its Z buffer.
struct VideoMemoryNeed {
    uint64_t frameBytes = 0;
    bool zBuffer = false;
    uint64_t zBytes = 0;
};

// What it is measured against: one pool for both kinds of surface when the
// driver shares its memory, else a frame pool and a Z pool.
struct VideoMemoryPools {
    bool shared = false;
    DWORD framePool = 0;
    DWORD zPool = 0;
};

enum class MemoryShortfall {
    None,     // everything fits
    ZBuffer,  // the Z buffer does not fit (with a shared pool: frames and Z together)
    Frames,   // the frame buffers do not fit
};

// Shared pool: frames and Z buffer together against it. Separate pools: the
// Z buffer against the Z pool first, then the frames against the frame pool.
MemoryShortfall GtyVideoMemoryShortfall(const VideoMemoryNeed& need, const VideoMemoryPools& pools);

// ---- Configuration check (config_check.cpp) --------------------------------------------
// 1 when the (possibly changed) configuration is accepted and written back
// into requested; 0 when refused, with nothing written.
int GtyCheckRenderingVariables(ShellConfiguration& requested, int fromModesMenu);
// The same with the configuration's values one by one, in this order.
int GtyCheckRenderingVariables(int* driver, int* fullScreen, int* mode, int* zBufferOn, int* zFormat,
                               int* bufferingMode, int* device, int fromModesMenu);
// Whether a window client area of that size fits the driver's memory.
int GtyWindowMemoryCheck(int driver, DWORD width, DWORD height, int zBufferOn, DWORD zDepth);
// Whether a full-screen mode fits the driver's memory.
int GtyFullScreenMemoryCheck(int driver, DWORD width, DWORD height, DWORD bpp, int zBufferOn, DWORD zDepth,
                             DWORD buffers, DWORD totalMemory, DWORD zFreeMemory);
