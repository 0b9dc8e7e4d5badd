// The clock (real or virtual), the frame counters, and the scripted input
// (ZIGGURAT_INPUT) that is keyed to them.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace zg::win {

// Clock.
void InitClock();
void AdvanceVirtualClock(DWORD ms);
DWORD NowMs();
// The count of presented frames (backend_entry.h's NoteFramePresented).
unsigned PresentedFrames();
// The frame count scripted input is keyed to: every presented frame, and one
// per pass of the message loop while the main window is minimised or the
// program inactive, when no frame can be presented. Without the second, an
// event after a scripted minimise or deactivate would never come due.
void NoteFrameNotPresentable();
unsigned ScriptFrames();
// A pass of the message loop that found nothing to do: when no frame was
// presented since the previous such pass, nothing is being drawn, and the
// virtual clock moves on by its step as if a frame had gone by.
void NotePassWithoutFrame();
// Milliseconds since the platform started (virtual ones with the virtual
// clock): what "@MS" script events are keyed to.
unsigned ScriptMs();

// Scripted input (ZIGGURAT_INPUT).
bool LoadInputScript(const std::string& path, std::string& error);
bool ParseInputScript(const std::string& text, std::string& error);
void ApplyDueScriptEvents();
// Whether a script was given and all its events have been applied.
bool ScriptExhausted();
// Whether scripted events are still to be applied (false without a script).
bool ScriptEventsToCome();
void ClearInputScript();

}  // namespace zg::win
