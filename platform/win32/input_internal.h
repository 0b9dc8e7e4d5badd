// Input of the window layer: the keyboard and its state array, the
// accelerator tables, the foreground state and the cursor.
#pragma once

#include <vector>

#include "platform/win32.h"

struct HACCEL__ {
    std::vector<ACCEL> entries;
};

namespace zg::win {

// Applies a removed key message to the state GetKeyboardState reports.
void ApplyKeyMessage(const MSG& msg);
void ResetKeyboard();
// True once after Alt was pressed and released with no other key between.
bool LoneAltReleased();

// Foreground state (tells the mouse listeners); true when it changed.
bool SetAppActive(bool active);

void ResetCursor();

}  // namespace zg::win
