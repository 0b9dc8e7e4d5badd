// Internal declarations shared by the units of the shell. The application
// sees only shell/gantry.h.
#pragma once

#include "shell/gantry.h"

// Timer of the 2-second frame-rate measure.
#define GTY_FRAME_RATE_TIMER 99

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
