// The tables of what the machine offers: DirectDraw drivers, their display
// modes and Direct3D devices, and the devices' Z-buffer formats; the lookups
// over them.
#pragma once

#include "platform/wintypes.h"

#define GTY_MAX_DRIVERS 5
#define GTY_MAX_MODES 52

struct DisplayModeRecord {
    DWORD width;
    DWORD height;
    DWORD bpp;
};

extern int DriverCount;
extern DisplayModeRecord Modes[GTY_MAX_DRIVERS][GTY_MAX_MODES];
extern int ModeCount[GTY_MAX_DRIVERS];
extern int DefaultMode[GTY_MAX_DRIVERS];

// Empties every table.
void GtyClearTables();
// Stores one mode of a driver (modes under 16 bits per pixel are skipped);
// false once the driver's table is full, after the warning line.
bool GtyAddDisplayMode(int driver, DWORD width, DWORD height, DWORD bpp);
// Sorts a driver's modes: greatest depth first, larger modes first within a
// depth; equal keys keep their order.
void GtySortModes(int driver);
// Index of the first mode of the driver equal in all three, or -1.
int GtyFindDisplayMode(int driver, DWORD width, DWORD height, DWORD bpp);
// Number of set bits.
int GtyCountBits(DWORD value);
