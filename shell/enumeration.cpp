// Driver, device and mode tables, filled once at start-up, and the lookups
// over them.
#include "shell/enumeration.h"

#include <cstring>

#include "shell/shell.h"

int DriverCount = 0;
DisplayModeRecord Modes[GTY_MAX_DRIVERS][GTY_MAX_MODES];
int ModeCount[GTY_MAX_DRIVERS];
int DefaultMode[GTY_MAX_DRIVERS];

static bool ValidDriver(int driver) { return driver >= 0 && driver < GTY_MAX_DRIVERS; }

void GtyClearTables() {
    DriverCount = 0;
    std::memset(Modes, 0, sizeof Modes);
    for (int d = 0; d < GTY_MAX_DRIVERS; ++d) {
        ModeCount[d] = 0;
        DefaultMode[d] = -1;
    }
}

bool GtyAddDisplayMode(int driver, DWORD width, DWORD height, DWORD bpp) {
    if (!ValidDriver(driver)) return false;
    if (ModeCount[driver] >= GTY_MAX_MODES) {
        GtyPrint("Gantry *WARNING* : Reached maximum number of display modes.\n\n");
        return false;
    }
    if (bpp < 16) return true;
    Modes[driver][ModeCount[driver]++] = DisplayModeRecord{width, height, bpp};
    return true;
}

static DWORD ModeSortKey(const DisplayModeRecord& mode) {
    return mode.width + mode.height + 1000 * mode.bpp;
}

void GtySortModes(int driver) {
    if (!ValidDriver(driver)) return;
    DisplayModeRecord* modes = Modes[driver];
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (int i = 0; i + 1 < ModeCount[driver]; ++i) {
            if (ModeSortKey(modes[i]) < ModeSortKey(modes[i + 1])) {
                DisplayModeRecord swap = modes[i];
                modes[i] = modes[i + 1];
                modes[i + 1] = swap;
                exchanged = true;
            }
        }
    }
}

int GtyFindDisplayMode(int driver, DWORD width, DWORD height, DWORD bpp) {
    if (!ValidDriver(driver)) return -1;
    for (int i = 0; i < ModeCount[driver]; ++i) {
        const DisplayModeRecord& mode = Modes[driver][i];
        if (mode.width == width && mode.height == height && mode.bpp == bpp) return i;
    }
    return -1;
}

int GtyCountBits(DWORD value) {
    int count = 0;
    for (; value; value &= value - 1) ++count;
    return count;
}
