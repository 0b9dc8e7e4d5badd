// The user's cache of wall textures made from picture files: one file per
// picture, named by a hash of the picture file's bytes and the encoder's
// settings, so that a second start with the same pictures reads the DXT1
// textures instead of making them again. An entry is written under a
// temporary name in the same folder and renamed when complete, so no reader
// ever sees half an entry; an entry that does not check out (wrong frame,
// wrong length, wrong checksum) is ignored and written anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// $XDG_CACHE_HOME/ziggurat, or ~/.cache/ziggurat (HOME); empty when neither
// variable is set.
std::string TextureCacheFolder();

// The name of the entry of a picture file's bytes under the given settings:
// 32 hexadecimal digits of an XXH3 128-bit hash.
std::string TextureCacheKey(const uint8_t* data, size_t size, const std::string& settings);

// The payload of an entry; false when it is absent or does not check out.
bool ReadTextureCacheEntry(const std::string& folder, const std::string& key, std::vector<uint8_t>* payload);

// Writes an entry (making the folder when needed); false with *why when it
// cannot, leaving no file behind.
bool WriteTextureCacheEntry(const std::string& folder, const std::string& key, const std::vector<uint8_t>& payload,
                            std::string* why);

// The path of an entry's file.
std::string TextureCacheEntryPath(const std::string& folder, const std::string& key);
