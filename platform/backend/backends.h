// The backends the platform can run on; PlatformStart picks one.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"

namespace zg::win {

// The virtual screen (ZIGGURAT_SCREEN), with no display.
std::unique_ptr<Backend> MakeHeadlessBackend();
// A real window through SDL2; null, with the reason, when none can be had.
std::unique_ptr<Backend> MakeSdlBackend(std::string& error);

}  // namespace zg::win
