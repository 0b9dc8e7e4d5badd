// The program's resource table: images and the icon linked into the
// executable, found by name and type as FindResourceA, LoadResource,
// LoadImageA and LoadIconA expect.
//
// Conventions of the tables:
//   - DDS images are whole .dds files under the string type "DDS";
//   - bitmaps are whole .bmp files (with their 14-byte file header) under
//     RT_BITMAP;
//   - icons are whole 32-bit .bmp files (alpha in the fourth byte of each
//     texel; 24-bit ones are taken as opaque) under RT_GROUP_ICON.
// Names and types are either strings (compared case-insensitively) or
// integer identifiers made with MAKEINTRESOURCEA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wintypes.h"

namespace zg {

struct ResourceEntry {
    const char* name;           // string, or MAKEINTRESOURCEA(id)
    const char* type;           // string such as "DDS", or RT_BITMAP etc.
    const unsigned char* data;  // the whole file
    size_t size;                // its size in bytes
};

// Adds a table to the program's resources. The table (and the strings and
// bytes it points to) must stay alive while registered; the build's
// generated table registers itself at static-initialisation time. A name
// registered later hides an equal name registered earlier, so that tests
// can lay small tables of their own over the program's.
void RegisterResources(const ResourceEntry* entries, size_t count);
// Removes a table registered with RegisterResources (tests clean up).
void UnregisterResources(const ResourceEntry* entries);
// Every registered entry, the most recently registered table first.
std::vector<ResourceEntry> RegisteredResources();

// The entry a resource handle (from FindResourceA) stands for, or null.
const ResourceEntry* ResourceFromHandle(HRSRC resource);

// An icon as the window backend draws it: rows top to bottom, each texel
// 0xAARRGGBB.
struct IconImage {
    int width, height;
    std::vector<uint32_t> argb;
};
// The picture behind an icon handle from LoadIconA, or null for a handle
// that is not a live icon.
const IconImage* IconFromHandle(HICON icon);

// Decodes a BMP file held in memory (24-bit, or 32-bit with alpha in the
// fourth byte; BI_RGB, bottom-up or top-down) into an icon picture.
// Returns false for anything malformed, truncated or of another depth.
bool DecodeIconBitmap(const unsigned char* data, size_t size, IconImage* out);

}  // namespace zg
