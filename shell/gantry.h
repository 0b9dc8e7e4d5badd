// The application contract of the Gantry shell: the shell's state record, its
// flags word, the six callbacks the application supplies, and the two calls
// the application makes back into the shell (GantryConfigure and
// GantryQueryVariable).
#pragma once

#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "platform/win32.h"

// ---- The flags word ----------------------------------------------------------
#define GANTRY_SECONDARY 0x00000001u
#define GANTRY_RGB_DEVICE 0x00000002u
#define GANTRY_REF_DEVICE 0x00000004u
#define GANTRY_ZBUFFER 0x00000008u
#define GANTRY_START_SINGLE_BUFFER 0x00000010u
#define GANTRY_START_TRIPLE_BUFFER 0x00000020u
#define GANTRY_CLEAR 0x00000040u
#define GANTRY_FULLSCREEN 0x00000080u
#define GANTRY_PRIMARY_ONLY 0x00000100u
#define GANTRY_SECONDARY_ONLY 0x00000200u
#define GANTRY_ZBUFFER_FORCED 0x00000400u
#define GANTRY_ZBUFFER_LOCKED 0x00000800u
#define GANTRY_SINGLE_BUFFER_ONLY 0x00001000u
#define GANTRY_DOUBLE_BUFFER_ONLY 0x00002000u
#define GANTRY_TRIPLE_BUFFER_ONLY 0x00004000u
#define GANTRY_CLEAR_ALWAYS 0x00008000u
#define GANTRY_CLEAR_NEVER 0x00010000u
#define GANTRY_FULLSCREEN_ONLY 0x00020000u
#define GANTRY_NO_SINGLE_BUFFER 0x00040000u
#define GANTRY_NO_TRIPLE_BUFFER 0x00080000u
#define GANTRY_MODES_UP_TO_1024 0x00100000u
#define GANTRY_FIXED_WINDOW 0x00200000u
#define GANTRY_NO_ZBUFFER_CLEAR 0x00400000u
#define GANTRY_SMALL_WINDOW 0x00800000u
#define GANTRY_FRAME_RATE_PER_FRAME 0x01000000u
#define GANTRY_STENCIL 0x02000000u
#define GANTRY_NO_VSYNC 0x04000000u
#define GANTRY_NO_TNL_DEVICE 0x08000000u
#define GANTRY_SILENT_FAILURES 0x10000000u
#define GANTRY_NO_MENU 0x20000000u
#define GANTRY_NO_MEMORY_CHECK 0x80000000u

// Sizes of the shell's text buffers, terminator included.
#define GANTRY_CAPTION_SIZE 128
#define GANTRY_PAUSED_MESSAGE_SIZE 64
#define GANTRY_CAPTURE_DIRECTORY_SIZE 256
#define GANTRY_COMMAND_LINE_SIZE 300

// ---- The shell's state --------------------------------------------------------
// One process-wide record, read by every unit of the shell. The member
// initialisers are the values the shell starts from (GtyResetState). Who
// writes what after that:
// - winmain.cpp: the handles (instance, prevInstance, window, arrowCursor,
//   and appIcon, appMenu, accelerators, caption from GantryConfigure), the
//   screen figures and windowStyle at start-up, maxWindowWidth/Height, the
//   outer rectangle and frame sizes (GtyComputeWindowRect, which the check
//   calls too), flags and the switches GantryConfigure derives from them
//   (zBufferOn, clearOn, fullScreen, noZClear, windowWidth/Height for a small
//   window), the start-up selection (driverIndex to zFormatIndex, vsyncOn)
//   and cursorShown (GtyShowCursor).
// - options.cpp: what the named variables and the command line set, before
//   the first set-up: flags, pausedMessage, clearColour, windowWidth/Height,
//   windowSizeSet, modeIndex, bufferingMode, requestedZDepth and
//   requestedStencilDepth, autoKill, autoKillFrames, captureFrame,
//   captureDirectory, setting, commandWidth/Height/Bpp, defaultScreen*.
// - direct3d.cpp: the seven Direct3D objects, viewInitialised, and the
//   running configuration (driverIndex, deviceIndex, modeIndex, zBufferOn,
//   zFormatIndex, bufferingMode, fullScreen), which once running only
//   GtyInitialiseDirect3D stores (but for zFormatIndex, see commands.cpp);
//   displayChanged back to 0.
// - config_check.cpp: windowWidth/Height when a mode is picked in a window or
//   the window is cut to the screen.
// - commands.cpp: vsyncOn, clearOn, and zFormatIndex at once before a driver,
//   device or Z-buffer rebuild.
// - window_proc.cpp: minimized; windowX/Y and the outer size when the window
//   moves or is resized, windowWidth/Height on a resize; screenWidth/Height,
//   desktopBpp and displayChanged on a desktop change; reclipCursor = 1.
// - frame.cpp: frameCount, rateFrames, frameRate, the counter fields,
//   autoKilled; reclipCursor back to 0.
// - menus.cpp: mainMenu and its popups; accelerators (the merged table).
// - paused and ready: set by whichever unit stops or resumes rendering (the
//   set-up, the check, the loop and GtyShutdown, the window procedure, the
//   commands, the capture); ignoreWindowEvents around every call that moves,
//   resizes or re-menus the window or changes the cooperative level.
struct ShellState {
    HINSTANCE instance = nullptr;
    HINSTANCE prevInstance = nullptr;
    HWND window = nullptr;
    HCURSOR arrowCursor = nullptr;
    HICON appIcon = nullptr;
    HMENU appMenu = nullptr;
    HACCEL accelerators = nullptr;
    // The menu bar and the shell's popups in it.
    HMENU mainMenu = nullptr, fileMenu = nullptr, devicesMenu = nullptr, bufferingMenu = nullptr,
          modesMenu = nullptr;

    IDirectDraw7* directDraw = nullptr;
    IDirectDrawSurface7* primary = nullptr;
    IDirectDrawSurface7* backBuffer = nullptr;
    IDirectDrawSurface7* zBuffer = nullptr;
    IDirectDrawClipper* clipper = nullptr;
    IDirect3D7* direct3D = nullptr;
    IDirect3DDevice7* device = nullptr;

    DWORD flags = 0;
    char caption[GANTRY_CAPTION_SIZE] = "Gantry";
    char pausedMessage[GANTRY_PAUSED_MESSAGE_SIZE] = "Loading";
    char captureDirectory[GANTRY_CAPTURE_DIRECTORY_SIZE] = "";

    DWORD windowStyle = 0;
    DWORD screenWidth = 0, screenHeight = 0, desktopBpp = 0;
    DWORD windowWidth = 640, windowHeight = 480;
    int windowX = 0, windowY = 0, windowOuterWidth = 0, windowOuterHeight = 0;
    DWORD frameWidth = 0, frameHeight = 0;
    DWORD maxWindowWidth = 1024, maxWindowHeight = 768;
    DWORD minWindowWidth = 128, minWindowHeight = 128;
    int windowSizeSet = 0;

    int driverIndex = -1, modeIndex = -1, deviceIndex = -1, zFormatIndex = -1;
    int fullScreen = 0;
    int zBufferOn = 0;
    int bufferingMode = 2;
    int vsyncOn = 1;
    int clearOn = 0;  // the render target is cleared before each frame (F6)
    int noZClear = 0;
    DWORD clearColour = 0x969696;
    int requestedZDepth = 0, requestedStencilDepth = 0;

    int paused = 1;
    int ready = 0;
    int minimized = 0;
    int ignoreWindowEvents = 1;
    int displayChanged = 0;
    int viewInitialised = 0;
    int reclipCursor = 0;
    int cursorShown = 1;  // GtyShowCursor's own idea of the cursor

    int autoKill = 0, autoKillFrames = 20, autoKilled = 0;
    int frameCount = 0;
    int frameRate = 0, rateFrames = 0;
    // The per-frame rate measure: counter frequency and last reading (low
    // 32 bits each), read on its first use.
    int counterStarted = 0;
    DWORD counterFrequency = 0, lastCounter = 0;
    int captureFrame = -1;
    int setting = -1;

    // Command-line sizes, applied once all words are read.
    DWORD commandWidth = 0, commandHeight = 0, commandBpp = 0;
    // Last values of the named screen variables.
    DWORD defaultScreenWidth = 0, defaultScreenHeight = 0, defaultScreenBpp = 0;
};

extern ShellState Shell;

// ---- The callbacks the application supplies -------------------------------------
void SetupApplication(HINSTANCE instance, HWND window, char* commandLine);
void CloseApplication();
LRESULT OnUserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int InitView(IDirectDraw7* directDraw, IDirect3D7* direct3D, IDirect3DDevice7* device, DWORD width,
             DWORD height);
void FreeView();
int RenderScene(IDirect3DDevice7* device);

// ---- Calls into the shell -----------------------------------------------------------
// Named form: text is one of "_DefaultPausedMessage" (value points to the
// text), "_DefaultClearColor", "_DefaultWindowWidth", "_DefaultWindowHeight",
// "_DefaultScreenWidth", "_DefaultScreenHeight", "_DefaultScreenBPP".
// General form otherwise: caption, menu, accelerators, icon and flags.
// value is pointer-sized so that the paused message's address fits.
void GantryConfigure(const char* text, HMENU menu, HACCEL accelerators, HICON icon,
                     DWORD_PTR value);

// Variable numbers of GantryQueryVariable. Handles and pointers are written
// as a pointer (the out parameter must point to one); the others as a 32-bit
// int.
enum GantryVariable {
    GANTRY_VAR_INSTANCE = 1,         // HINSTANCE
    GANTRY_VAR_PREV_INSTANCE = 2,    // HINSTANCE
    GANTRY_VAR_WINDOW = 3,           // HWND
    GANTRY_VAR_FULLSCREEN = 4,       // int
    GANTRY_VAR_PRIMARY = 5,          // IDirectDrawSurface7*
    GANTRY_VAR_BACK_BUFFER = 6,      // IDirectDrawSurface7*
    GANTRY_VAR_ZBUFFER = 7,          // IDirectDrawSurface7*
    GANTRY_VAR_DEVICE_GUID = 8,      // const GUID*
    GANTRY_VAR_COLOUR_DEPTH = 9,     // int
    GANTRY_VAR_BUFFERING_MODE = 10,  // int
    GANTRY_VAR_FRAME_RATE = 11,      // int
    GANTRY_VAR_SETTING = 12,         // int
};
void GantryQueryVariable(int number, void* out);
