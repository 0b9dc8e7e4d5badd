// The user's own pictures on the walls, asked for with ZIGGURAT_TEXTURES=DIR:
// every PNG, JPEG, TGA, BMP and DDS file of DIR (sorted by name, not
// recursing) becomes a wall texture, made on every core while the window
// shows the loading message with the count of pictures done, and laid over
// the carried wall textures under their names, so that the texture set loads
// them as it loads its own (cycled when there are fewer than 68, the first 68
// when there are more). Without the variable nothing here does anything.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

// The window the progress is shown in while the pictures are made.
void OwnTexturesSetWindow(HWND window);

// The first time it is called with ZIGGURAT_TEXTURES set: makes the wall
// textures of the folder's pictures (from the cache where it has them) and
// lays them over the carried ones. An empty or missing folder, or one with
// no readable picture, leaves the carried textures, with a line saying so.
void PrepareOwnTextures();

// Whether the wall textures are the user's pictures.
bool OwnTexturesInUse();

// The picture file behind wall texture `index`, or "" when the carried
// textures are in use.
std::string OwnTexturePath(int index);

// The uncompressed levels of wall texture `index` made again from its
// picture file (the comparison view's source). False with *why when the
// file cannot be read any more.
// Levels as 8-bit RGBA, largest first.
bool OwnTextureSource(int index, std::vector<std::vector<unsigned char>>* levels, std::string* why);

// The picture files of a folder that are taken as wall textures: regular
// files whose names end in .png, .jpg, .jpeg, .tga, .bmp or .dds (any case),
// not starting with a dot, sorted by name. False with *why when the folder
// cannot be read.
bool ListPictureFiles(const std::string& folder, std::vector<std::string>* names, std::string* why);

// Makes the wall textures of the files (full paths), on `threads` threads,
// each from the cache at `cacheFolder` when it has it (an empty folder: no
// cache). `onProgress` is called on the calling thread now and then with the
// number of files done. Each result is the DDS file, or empty with `why`.
struct OwnTextureResult {
    std::vector<unsigned char> dds;
    std::string why;
    bool fromCache = false;
};
std::vector<OwnTextureResult> MakeOwnTextures(const std::vector<std::string>& paths, int threads,
                                              const std::string& cacheFolder,
                                              void (*onProgress)(int done, int total, void* context), void* context);
