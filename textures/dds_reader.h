// The DDS texture reader: a DDS image from the program's resources (type
// "DDS") or from a file becomes a texture surface, the DXT data copied as
// stored or the pixels converted into the requested RGB(A) format.
#pragma once

#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "textures/texture_flags.h"

// Reads the image into a system-memory (or, on request, managed) surface.
// 1 on success with *texture holding one reference; 0 on failure.
int KovTextureReadDDS(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name, DWORD flags,
                      const DDPIXELFORMAT* format, IDirectDrawSurface7** texture);
// Reads the image and, on a hardware device without texture management,
// uploads it to video memory.
int KovTextureLoadDDS(IDirectDraw7* directDraw, IDirect3DDevice7* device, const char* name, DWORD flags,
                      const DDPIXELFORMAT* format, IDirectDrawSurface7** texture);
