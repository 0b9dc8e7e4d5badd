// Bitmap acquisition: BMP images from the program's resources or the media
// search path, as 24-bit RGB bitmaps (blue, green, red texels; rows of a
// multiple of 4 bytes in the BMP's own order) at the size asked for.
#pragma once

#include "platform/gdi.h"
#include "platform/wintypes.h"

// The largest width or height of a bitmap handed out.
#define KOVTEXTURE_MAX_BITMAP_SIZE 2048

// On entry bmWidth/bmHeight are the size wanted (0 = the image's own, else a
// power of two); on success bmBits is a new malloc'd block the caller frees.
// With a palette (room for 256 entries) nColors receives 16, 256 or 0.
int GetRGBBitmapFromBMP(const char* name, BITMAP* bitmap, PALETTEENTRY* palette, int* nColors);
// The colour table of a 4- or 8-bit DIB section.
int PaletteFromBitmap(HBITMAP image, PALETTEENTRY* palette);
// 4- or 8-bit indices to 24-bit texels, rows kept in order; always 1.
int CopyPALBitmapToRGBBitmap(const BITMAP* source, const PALETTEENTRY* palette, BITMAP* destination);
// Resamples one 24-bit bitmap into another whose block is allocated.
int ResizeBitmap(const BITMAP* source, BITMAP* destination);
// Finds a media file; path receives the last candidate tried (256 chars).
// 0 when found, DDERR_NOTFOUND when not.
HRESULT FindMediaFile(const char* name, const char* subfolder, char* path);
int FileExists(const char* path);

// Bytes per row of a 24-bit bitmap of this width.
inline LONG RGBBitmapRowBytes(LONG width) { return (3 * width + 3) & ~3; }
