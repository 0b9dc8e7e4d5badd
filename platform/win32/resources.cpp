// The resource functions of the Windows API over the program's resource
// table (platform/resources.h): the program is one module whose resources
// are the registered tables, searched newest table first.
#include "platform/resources.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/faults.h"
#include "platform/win32.h"

namespace zg {
namespace {

struct Table {
    const ResourceEntry* entries;
    size_t count;
};

struct Registry {
    std::mutex mutex;
    std::vector<Table> tables;  // in registration order
    // Icons are shared, as LoadIconA's are: one picture per resource entry
    // (or per built-in icon), alive until the process ends.
    std::map<const void*, std::unique_ptr<IconImage>> icons;
    std::set<const IconImage*> liveIcons;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The one module of the program; any non-null value that is not a small
// integer serves.
HMODULE ProgramModule() {
    static char marker;
    return reinterpret_cast<HMODULE>(&marker);
}

bool IsIntegerId(const char* name) { return IS_INTRESOURCE(name); }

WORD IntegerId(const char* name) { return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)); }

// A string "#123" names the integer identifier 123, as on the original
// platform. Returns false when the string is not of that form.
bool ParseNumericName(const char* name, WORD* id) {
    if (name[0] != '#' || name[1] == '\0') return false;
    unsigned long value = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        value = value * 10 + static_cast<unsigned long>(*p - '0');
        if (value > 0xFFFF) return false;
    }
    *id = static_cast<WORD>(value);
    return true;
}

bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// Whether a name (or type) asked for matches one stored in a table.
bool NamesMatch(const char* wanted, const char* stored) {
    if (wanted == nullptr || stored == nullptr) return false;
    WORD wantedId = 0;
    bool wantedIsId = IsIntegerId(wanted) || ParseNumericName(wanted, &wantedId);
    if (IsIntegerId(wanted)) wantedId = IntegerId(wanted);
    if (IsIntegerId(stored)) return wantedIsId && wantedId == IntegerId(stored);
    if (wantedIsId) return false;
    return EqualNoCase(wanted, stored);
}

bool IsProgramModule(HMODULE module) { return module == nullptr || module == ProgramModule(); }

const ResourceEntry* FindEntry(const char* name, const char* type) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (auto table = registry.tables.rbegin(); table != registry.tables.rend(); ++table)
        for (size_t i = 0; i < table->count; ++i) {
            const ResourceEntry& entry = table->entries[i];
            if (NamesMatch(type, entry.type) && NamesMatch(name, entry.name)) return &entry;
        }
    return nullptr;
}

bool IsRegisteredEntry(const ResourceEntry* entry) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const Table& table : registry.tables)
        if (entry >= table.entries && entry < table.entries + table.count) return true;
    return false;
}

uint32_t ReadU16(const unsigned char* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The built-in application icon: a small window with a blue title bar.
std::unique_ptr<IconImage> MakeDefaultIcon() {
    auto icon = std::make_unique<IconImage>();
    icon->width = icon->height = 32;
    icon->argb.assign(32 * 32, 0x00000000u);
    for (int y = 4; y < 28; ++y)
        for (int x = 2; x < 30; ++x) {
            bool border = y == 4 || y == 27 || x == 2 || x == 29;
            uint32_t colour = border ? 0xFF202020u : (y < 10 ? 0xFF2050C0u : 0xFFF0F0F0u);
            icon->argb[static_cast<size_t>(y * 32 + x)] = colour;
        }
    return icon;
}

HICON ShareIcon(const void* key, std::unique_ptr<IconImage> (*make)(const void*), const void* arg) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.icons.find(key);
    if (found == registry.icons.end()) {
        std::unique_ptr<IconImage> image = make(arg);
        if (!image) return nullptr;
        registry.liveIcons.insert(image.get());
        found = registry.icons.emplace(key, std::move(image)).first;
    }
    return reinterpret_cast<HICON>(found->second.get());
}

std::unique_ptr<IconImage> DefaultIconMaker(const void*) { return MakeDefaultIcon(); }

std::unique_ptr<IconImage> EntryIconMaker(const void* arg) {
    const auto* entry = static_cast<const ResourceEntry*>(arg);
    auto image = std::make_unique<IconImage>();
    if (!DecodeIconBitmap(entry->data, entry->size, image.get())) return nullptr;
    return image;
}

}  // namespace

void RegisterResources(const ResourceEntry* entries, size_t count) {
    if (entries == nullptr || count == 0) return;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.tables.push_back({entries, count});
}

void UnregisterResources(const ResourceEntry* entries) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (auto it = registry.tables.begin(); it != registry.tables.end();) {
        if (it->entries != entries) {
            ++it;
            continue;
        }
        // Icons decoded from this table die with it.
        for (size_t i = 0; i < it->count; ++i) {
            auto icon = registry.icons.find(&it->entries[i]);
            if (icon == registry.icons.end()) continue;
            registry.liveIcons.erase(icon->second.get());
            registry.icons.erase(icon);
        }
        it = registry.tables.erase(it);
    }
}

std::vector<ResourceEntry> RegisteredResources() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    std::vector<ResourceEntry> all;
    for (auto table = registry.tables.rbegin(); table != registry.tables.rend(); ++table)
        all.insert(all.end(), table->entries, table->entries + table->count);
    return all;
}

const ResourceEntry* ResourceFromHandle(HRSRC resource) {
    const auto* entry = reinterpret_cast<const ResourceEntry*>(resource);
    return entry != nullptr && IsRegisteredEntry(entry) ? entry : nullptr;
}

const IconImage* IconFromHandle(HICON icon) {
    const auto* image = reinterpret_cast<const IconImage*>(icon);
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.liveIcons.count(image) ? image : nullptr;
}

bool DecodeIconBitmap(const unsigned char* data, size_t size, IconImage* out) {
    constexpr size_t kFileHeader = 14;
    if (data == nullptr || out == nullptr || size < kFileHeader + 40) return false;
    if (data[0] != 'B' || data[1] != 'M') return false;
    uint32_t pixelOffset = ReadU32(data + 10);
    const unsigned char* info = data + kFileHeader;
    uint32_t headerSize = ReadU32(info);
    if (headerSize < 40 || headerSize > size - kFileHeader) return false;
    int32_t width = static_cast<int32_t>(ReadU32(info + 4));
    int32_t height = static_cast<int32_t>(ReadU32(info + 8));
    uint32_t planes = ReadU16(info + 12);
    uint32_t bits = ReadU16(info + 14);
    uint32_t compression = ReadU32(info + 16);
    if (planes != 1 || (bits != 24 && bits != 32) || compression != BI_RGB) return false;
    if (width <= 0 || width > 1024 || height == 0 || height < -1024 || height > 1024) return false;
    bool bottomUp = height > 0;
    int rows = bottomUp ? height : -height;
    size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    if (pixelOffset < kFileHeader + headerSize || pixelOffset > size ||
        (size - pixelOffset) / stride < static_cast<size_t>(rows))
        return false;

    out->width = width;
    out->height = rows;
    out->argb.assign(static_cast<size_t>(width) * static_cast<size_t>(rows), 0);
    bool anyAlpha = false;
    for (int y = 0; y < rows; ++y) {
        int stored = bottomUp ? rows - 1 - y : y;
        const unsigned char* row = data + pixelOffset + static_cast<size_t>(stored) * stride;
        for (int x = 0; x < width; ++x) {
            const unsigned char* texel = row + static_cast<size_t>(x) * (bits / 8);
            uint32_t alpha = bits == 32 ? texel[3] : 0xFFu;
            anyAlpha |= alpha != 0;
            out->argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                (alpha << 24) | (static_cast<uint32_t>(texel[2]) << 16) | (static_cast<uint32_t>(texel[1]) << 8) |
                texel[0];
        }
    }
    // A 32-bit picture whose fourth bytes are all zero carries no alpha:
    // it is opaque, as classic GDI treats such bitmaps.
    if (!anyAlpha)
        for (uint32_t& texel : out->argb) texel |= 0xFF000000u;
    return true;
}

}  // namespace zg

HMODULE GetModuleHandleA(LPCSTR name) {
    // The program is the only module; other names are not loaded.
    return name == nullptr ? zg::ProgramModule() : nullptr;
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (zg::ShouldFail("FindResourceA")) return nullptr;
    if (!zg::IsProgramModule(module) || name == nullptr || type == nullptr) return nullptr;
    return reinterpret_cast<HRSRC>(const_cast<zg::ResourceEntry*>(zg::FindEntry(name, type)));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    if (zg::ShouldFail("LoadResource")) return nullptr;
    if (!zg::IsProgramModule(module)) return nullptr;
    const zg::ResourceEntry* entry = zg::ResourceFromHandle(resource);
    if (entry == nullptr) return nullptr;
    // The bytes are in the executable's read-only data; the handle is their
    // address, as LockResource gives it back.
    static const unsigned char kEmpty[1] = {0};
    return const_cast<unsigned char*>(entry->data != nullptr ? entry->data : kEmpty);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    if (!zg::IsProgramModule(module)) return 0;
    const zg::ResourceEntry* entry = zg::ResourceFromHandle(resource);
    return entry == nullptr ? 0 : static_cast<DWORD>(entry->size);
}

// Resources live as long as the program; there is nothing to free.
BOOL FreeResource(HGLOBAL) { return FALSE; }

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (zg::ShouldFail("LoadIconA")) return nullptr;
    if (name == nullptr) return nullptr;
    if (instance == nullptr) {
        // Without a module only the system's own icons can be asked for.
        static const char kDefaultKey = 0;
        return name == IDI_APPLICATION ? zg::ShareIcon(&kDefaultKey, zg::DefaultIconMaker, nullptr) : nullptr;
    }
    if (!zg::IsProgramModule(instance)) return nullptr;
    const zg::ResourceEntry* entry = zg::FindEntry(name, RT_GROUP_ICON);
    if (entry == nullptr) return nullptr;
    return zg::ShareIcon(entry, zg::EntryIconMaker, entry);
}

// Icons from LoadIconA are shared and stay alive; destroying one succeeds
// and changes nothing, as on the original platform.
BOOL DestroyIcon(HICON icon) { return zg::IconFromHandle(icon) != nullptr ? TRUE : FALSE; }
