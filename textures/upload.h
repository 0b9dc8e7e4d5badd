// Texture upload: a surface that a reader built in system (or managed) memory
// becomes a texture in video memory on a hardware device. Also the one call
// that frees a texture, and the device facts every reader reads.
#pragma once

#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "textures/texture_flags.h"

// What the toolkit needs to know of a device, from its description.
struct DeviceFacts {
    bool hardware = false;    // a HAL or T&L HAL device: textures live in video memory
    bool squareOnly = false;  // D3DPTEXTURECAPS_SQUAREONLY
    bool canMipmap = false;   // D3DPTFILTERCAPS_MIPNEAREST
    D3DDEVICEDESC7 description{};
};
DeviceFacts ReadDeviceFacts(IDirect3DDevice7* device);

// Creates a texture of the source's size, format, mipmap chain and cube faces
// where the device and the flags place it, copies the source into it with
// IDirect3DDevice7::Load and reports where it went. 1 on success; 0 with
// *texture null on failure. The caller keeps its reference to the source.
int KovTextureUpload(IDirectDraw7* directDraw, IDirect3DDevice7* device, IDirectDrawSurface7* source,
                     DWORD flags, IDirectDrawSurface7** texture);

// Releases a texture and sets the pointer to null; returns the references
// left, or 0 when there was nothing to release.
ULONG KovTextureRelease(IDirectDrawSurface7** texture);
