// The tables of what the machine offers: DirectDraw drivers, their display
// modes and Direct3D devices, and the devices' Z-buffer formats; the lookups
// over them.
#pragma once

#include "platform/d3d.h"
#include "platform/ddraw.h"

#define GTY_MAX_DRIVERS 5
#define GTY_MAX_MODES 52
#define GTY_MAX_DEVICES 10
#define GTY_MAX_ZFORMATS 8
#define GTY_DRIVER_NAME_SIZE 50
#define GTY_DRIVER_DESCRIPTION_SIZE 258

struct DriverRecord {
    GUID guid;  // all zero for the primary display driver
    char name[GTY_DRIVER_NAME_SIZE];
    char description[GTY_DRIVER_DESCRIPTION_SIZE];
    DDCAPS caps;
    int canRenderWindowed;
    int sharedMemory;  // frame and Z buffers come from the same pool
    DWORD totalVideoMemory;
    DWORD freeZBufferMemory;
    DWORD freeFrameMemory;
};

struct DisplayModeRecord {
    DWORD width;
    DWORD height;
    DWORD bpp;
};

struct DeviceRecord {
    int isHardware;
    D3DDEVICEDESC7 desc;
    int zFormatCount;
    DDPIXELFORMAT zFormats[GTY_MAX_ZFORMATS];
    char name[GTY_DRIVER_NAME_SIZE];
    char description[GTY_DRIVER_DESCRIPTION_SIZE];
};

extern DriverRecord Drivers[GTY_MAX_DRIVERS];
extern int DriverCount;
extern DisplayModeRecord Modes[GTY_MAX_DRIVERS][GTY_MAX_MODES];
extern int ModeCount[GTY_MAX_DRIVERS];
extern int DefaultMode[GTY_MAX_DRIVERS];
extern DeviceRecord Devices[GTY_MAX_DRIVERS][GTY_MAX_DEVICES];
extern int DeviceCount[GTY_MAX_DRIVERS];

// Fills every table from DirectDraw and Direct3D; 0 on failure, after its line.
int GtyGetDirectDrawConfig();
// Empties every table.
void GtyClearTables();

// Free and total bytes of video memory for surfaces with those DDSCAPS_ bits.
DWORD GtyFreeVideoMemoryInfo(IDirectDraw7* directDraw, DWORD surfaceCaps);
DWORD GtyTotalVideoMemoryInfo(IDirectDraw7* directDraw, DWORD surfaceCaps);
// Reads a driver's free frame and Z-buffer memory and whether they are shared.
void GtyReadMemoryFigures(int driver, IDirectDraw7* directDraw);

// Stores one mode of a driver (modes under 16 bits per pixel are skipped);
// false once the driver's table is full, after the warning line.
bool GtyAddDisplayMode(int driver, DWORD width, DWORD height, DWORD bpp);
// Sorts a driver's modes: greatest depth first, larger modes first within a
// depth; equal keys keep their order.
void GtySortModes(int driver);
// Sorts a device's Z formats: fewer Z bits first, then less stencil.
void GtySortZBufferFormats(int driver, int device);

// Whether an index lies in the tables as enumerated (a command or a
// command-line word can name a driver, device or mode that does not exist).
bool GtyDriverInTables(int driver);
bool GtyDeviceInTables(int driver, int device);
bool GtyModeInTables(int driver, int mode);
// Index of the first mode of the driver equal in all three, or -1.
int GtyFindDisplayMode(int driver, DWORD width, DWORD height, DWORD bpp);
// Index of the driver's first device with that GUID, or -1 (always -1 for
// the T&L HAL device with GANTRY_NO_TNL_DEVICE).
int GtyFindDevice(int driver, const GUID* guid);
// The T&L HAL device, else the HAL device, else 0.
int GtyDefaultDevice(int driver);
// The first Z format with stencil (wantStencil) or without; 0 when none.
int GtyChooseZBufferFormat(int driver, int device, int wantStencil);
// dwZBufferBitDepth of a device's Z format; 0 for a driver, device or
// format that is not in the tables.
DWORD GtyZDepthOf(int driver, int device, int zFormat);
// The DDBD_ bit of a colour depth, 0 for a depth that has none.
DWORD GtyDepthToDDBD(DWORD bpp);
// Number of set bits.
int GtyCountBits(DWORD value);
