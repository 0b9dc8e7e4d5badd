// DDS files of every format a surface may hold, for the tool: written from a
// texture surface (every level as the surface holds it, rows top first, the
// palette of palettised formats before the first level) and read back into a
// surface of the file's own format.
#pragma once

#include <string>

#include "platform/ddraw.h"

// Writes the surface and its mipmap levels; false with *error set on failure.
bool WriteDdsFile(const std::string& path, IDirectDrawSurface7* top, std::string* error);

// Reads the first face of a DDS file, every level, into a system-memory
// surface of the file's format (with its palette). Null with *error set when
// the file is unreadable, malformed or truncated.
IDirectDrawSurface7* ReadDdsFile(IDirectDraw7* directDraw, const std::string& path, std::string* error);
