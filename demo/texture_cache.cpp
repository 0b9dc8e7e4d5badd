// Cache entries: an 8-byte tag, the payload's length and its XXH3 64-bit
// checksum (both little-endian 64-bit), then the payload.
#include "demo/texture_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <xxhash.h>

#include "platform/whole_file.h"

namespace {

constexpr char kTag[8] = {'Z', 'G', 'W', 'A', 'L', 'L', '0', '1'};
// Eight bytes each for the tag, the length and the checksum, which puts the length at offset 8 and
// the checksum at offset 16.
constexpr size_t kFrameBytes = 24;

// Shifts fix the byte order whatever the host's own is: 0x0102 is stored as 02 01 followed by six
// zero bytes.
void PutU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t GetU64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Makes the folder and its parents; true when it is there afterwards.
bool MakeFolders(const std::string& folder) {
    // The search starts at index 1 so that the leading slash of an absolute path does not yield an
    // empty part: "/a/b" makes "/a", then "/a/b".
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    // mkdir reports EEXIST for a plain file of that name too, so only this check proves that the
    // result is a folder.
    struct stat info{};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}


}  // namespace

std::string TextureCacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is passed over in favour of HOME, so the cache does not depend on
    // the working directory.
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/ziggurat";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.cache/ziggurat";
    return "";
}

std::string TextureCacheKey(const uint8_t* data, size_t size, const std::string& settings) {
    XXH3_state_t* state = XXH3_createState();
    XXH3_128bits_reset(state);
    const uint64_t settingsLength = settings.size();
    // Hashing the length first fixes where the settings end; otherwise settings "ab" with data "c"
    // would hash the same bytes as "a" with "bc".
    XXH3_128bits_update(state, &settingsLength, sizeof settingsLength);
    XXH3_128bits_update(state, settings.data(), settings.size());
    XXH3_128bits_update(state, data, size);
    const XXH128_hash_t hash = XXH3_128bits_digest(state);
    XXH3_freeState(state);
    // Two zero-padded groups of 16 digits and the terminating null.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return text;
}

std::string TextureCacheEntryPath(const std::string& folder, const std::string& key) {
    return folder + "/" + key + ".zgtex";
}

bool ReadTextureCacheEntry(const std::string& folder, const std::string& key, std::vector<uint8_t>* payload) {
    if (folder.empty()) return false;
    FILE* file = std::fopen(TextureCacheEntryPath(folder, key).c_str(), "rb");
    if (file == nullptr) return false;
    uint8_t frame[kFrameBytes];
    bool ok = std::fread(frame, 1, kFrameBytes, file) == kFrameBytes && std::memcmp(frame, kTag, 8) == 0;
    const uint64_t length = ok ? GetU64(frame + 8) : 0;
    // The length is checked before it sizes the buffer, so a damaged entry cannot ask for more
    // than 2^28 bytes (256 MiB). Empty payloads count as invalid.
    ok = ok && length > 0 && length <= (uint64_t{1} << 28);
    if (ok) {
        payload->resize(static_cast<size_t>(length));
        uint8_t extra = 0;
        // The one-byte read past the payload must find nothing, so an entry with trailing bytes is
        // rejected as well as a short one.
        ok = std::fread(payload->data(), 1, payload->size(), file) == payload->size() &&
             std::fread(&extra, 1, 1, file) == 0 &&
             XXH3_64bits(payload->data(), payload->size()) == GetU64(frame + 16);
    }
    std::fclose(file);
    // Bytes that failed a check never reach the caller, whereas the two early returns above leave
    // payload as it was passed in.
    if (!ok) payload->clear();
    return ok;
}

bool WriteTextureCacheEntry(const std::string& folder, const std::string& key, const std::vector<uint8_t>& payload,
                            std::string* why) {
    if (folder.empty()) return *why = "no cache folder (neither XDG_CACHE_HOME nor HOME is set)", false;
    if (!MakeFolders(folder)) return *why = "cannot make " + folder + ": " + std::strerror(errno), false;
    uint8_t frame[kFrameBytes];
    std::memcpy(frame, kTag, 8);
    PutU64(frame + 8, payload.size());
    PutU64(frame + 16, XXH3_64bits(payload.data(), payload.size()));
    // Written whole or not at all, under a temporary name of this writer's
    // own, so that writers of the same entry never share a file.
    zg::WholeFile file;
    // The first step that fails skips the rest, so Commit is reached only after both the frame and
    // the payload have been written.
    if (file.Open(TextureCacheEntryPath(folder, key)) && file.Write(frame, kFrameBytes) &&
        file.Write(payload.data(), payload.size()) && file.Commit())
        return true;
    *why = file.Error();
    return false;
}
