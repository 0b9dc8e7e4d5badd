// Internal declarations shared by the units of the shell. The application
// sees only shell/gantry.h.
#pragma once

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
#define IDM_VSYNC 39805
#define IDM_ZBUFFER 39810
#define IDM_ZFORMAT_FIRST 39811
#define IDM_SINGLE_BUFFER 39820
#define IDM_DOUBLE_BUFFER 39821
#define IDM_TRIPLE_BUFFER 39822
#define IDM_CLEAR 39823
#define IDM_FULLSCREEN 49809
#define IDM_MODE_FIRST 49810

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
int GtyInitialiseDirect3D(int driver, int fullScreen, int mode, int zBufferOn, int bufferingMode, int device,
                          int zFormat);
// Releases everything, calling FreeView first when a view exists. Safe with
// any object missing.
void GtyReleaseAll();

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
// Checks the configuration and, when accepted, rebuilds Direct3D with it;
// a failed set-up ends the program. 0 when the check refused.
int GtyRebuild(int driver, int fullScreen, int mode, int zBufferOn, int zFormat, int bufferingMode, int device,
               int fromModesMenu);

// ---- Menus and accelerators (menus.cpp) --------------------------------------------------
// Merges the application's accelerators with the shell's seven keys.
void GtyBuildAccelerators();
// Builds the menu bar for the selected driver and device; always 1.
int GtyBuildMenus();
// Sets check marks and greys what cannot be rendered or held.
void GtyUpdateMenus();
// Detaches the application's popups and destroys the bar.
void GtyReleaseMenus();

// ---- Configuration check (config_check.cpp) --------------------------------------------
// 1 when the (possibly changed) configuration is accepted and written back;
// 0 when refused, with nothing written.
int GtyCheckRenderingVariables(int* driver, int* fullScreen, int* mode, int* zBufferOn, int* zFormat,
                               int* bufferingMode, int* device, int fromModesMenu);
// Whether a window client area of that size fits the driver's memory.
int GtyWindowMemoryCheck(int driver, DWORD width, DWORD height, int zBufferOn, DWORD zDepth);
// Whether a full-screen mode fits the driver's memory.
int GtyFullScreenMemoryCheck(int driver, DWORD width, DWORD height, DWORD bpp, int zBufferOn, DWORD zDepth,
                             DWORD buffers, DWORD totalMemory, DWORD zFreeMemory);
