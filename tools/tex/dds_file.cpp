/*
 * Saves a DirectDraw texture with its mip levels as a DDS file and builds a texture from such a
 * file. In both directions a DdsLayout gives the sizes, and the file order is magic, header,
 * palette if any, then the levels from the largest down. The same walk serves both: CopyRows moves
 * one level between surface and buffer, NextLevel steps to the smaller one. The whole file is held
 * in memory in between. Failures put a text in *error, which must not be null, and return false or
 * a null surface.
 */
#include "tools/tex/dds_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/whole_file.h"
#include "textures/dds_image.h"

namespace {

// GetAttachedSurface adds a reference to the surface it hands out, so the caller must release the
// result. Null means that level was the last.
IDirectDrawSurface7* NextLevel(IDirectDrawSurface7* level) {
    DDSCAPS2 caps{};
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    IDirectDrawSurface7* next = nullptr;
    if (FAILED(level->GetAttachedSurface(&caps, &next))) return nullptr;
    return next;
}

int CountLevels(IDirectDrawSurface7* top) {
    int levels = 0;
    IDirectDrawSurface7* level = top;
    // This extra reference lets the loop release each level in the same way, the top included, and
    // leaves the caller's own reference untouched.
    level->AddRef();
    while (level) {
        ++levels;
        IDirectDrawSurface7* next = NextLevel(level);
        level->Release();
        level = next;
    }
    return levels;
}

// Bytes of one row without padding, found by dividing the level's size by its stored rows.
// Compressed levels store rows of 4 x 4 blocks, rounded up: height 10 makes 3 rows, height 2 makes
// 1.
size_t PackedRowBytes(const DdsLayout& layout, DWORD level) {
    const uint64_t rows = layout.compressed ? (layout.LevelHeight(level) + 3) / 4 : layout.LevelHeight(level);
    return static_cast<size_t>(layout.LevelBytes(level) / rows);
}

// Must count rows as PackedRowBytes does, so that the two multiplied give the level's size again.
size_t StoredRows(const DdsLayout& layout, DWORD level) {
    return layout.compressed ? (layout.LevelHeight(level) + 3) / 4 : layout.LevelHeight(level);
}

// Leaves pitchOrLinearSize at zero, because the sizes are known only after the layout has been
// worked out from this header; WriteDdsFile fills it in then.
DdsHeader HeaderFor(const DDSURFACEDESC2& desc, int levels) {
    DdsHeader h{};
    h.size = DDS_HEADER_BYTES;
    h.width = desc.dwWidth;
    h.height = desc.dwHeight;
    h.pixelFormat = desc.ddpfPixelFormat;
    h.pixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    h.caps.dwCaps = DDSCAPS_TEXTURE;
    h.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    // A single level carries no mipmap fields at all, neither the count nor the flags.
    if (levels > 1) {
        h.flags |= DDSD_MIPMAPCOUNT;
        h.mipMapCount = static_cast<DWORD>(levels);
        h.caps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    }
    return h;
}

// Copies one level between its surface and `file`, which points at that level's first byte; toFile
// picks the direction. False means the lock failed or the surface does not match the layout, and
// then nothing has been copied.
bool CopyRows(IDirectDrawSurface7* level, const DdsLayout& layout, DWORD index, unsigned char* file, bool toFile) {
    DDSURFACEDESC2 locked{};
    locked.dwSize = sizeof(locked);
    if (FAILED(level->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr))) return false;
    auto* pixels = static_cast<unsigned char*>(locked.lpSurface);
    // An uncompressed surface may pad its rows, so its pitch only has to reach rowBytes. A
    // negative pitch is ruled out before the cast, which would turn it into a huge size and pass.
    const size_t rowBytes = PackedRowBytes(layout, index), rows = StoredRows(layout, index);
    // The surface must hold the rows as the file lays them out: a file whose
    // flags make the platform choose another format (a 1-bit palette beside a
    // bump-map flag, say) would otherwise be copied past the surface's end.
    const bool ok = locked.dwWidth == layout.LevelWidth(index) && locked.dwHeight == layout.LevelHeight(index) &&
                    (layout.compressed ? locked.dwLinearSize >= rowBytes * rows
                                       : locked.lPitch >= 0 && static_cast<size_t>(locked.lPitch) >= rowBytes);
    // A mismatch skips the copying but not the Unlock below, since the lock is held by now.
    for (size_t r = 0; r < rows && ok; ++r) {
        // Compressed rows lie back to back on the surface; the others are lPitch apart. In the
        // file both are packed: a 5 pixel row of 24 bits takes 15 bytes there even if the surface
        // spends 16.
        unsigned char* surfaceRow = layout.compressed ? pixels + r * rowBytes : pixels + r * locked.lPitch;
        if (toFile) std::memcpy(file + r * rowBytes, surfaceRow, rowBytes);
        else std::memcpy(surfaceRow, file + r * rowBytes, rowBytes);
    }
    level->Unlock(nullptr);
    return ok;
}

}  // namespace

bool WriteDdsFile(const std::string& path, IDirectDrawSurface7* top, std::string* error) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    if (FAILED(top->GetSurfaceDesc(&desc))) return *error = "the texture's description cannot be read", false;
    DdsHeader header = HeaderFor(desc, CountLevels(top));
    DdsLayout layout;
    if (DescribeDdsLayout(header, &layout) != DdsProblem::None)
        return *error = "the texture's format cannot be stored in a DDS file", false;
    // The field has two meanings, told apart by the flag set next: the top level's whole size when
    // compressed, the bytes of one row when not.
    header.pitchOrLinearSize = static_cast<DWORD>(layout.compressed ? layout.LevelBytes(0) : PackedRowBytes(layout, 0));
    header.flags |= layout.compressed ? DDSD_LINEARSIZE : DDSD_PITCH;

    // Sized for the complete file up front, so the palette and the levels can be written straight
    // to their places.
    std::vector<unsigned char> file(DDS_DATA_OFFSET + layout.paletteBytes + layout.totalBytes);
    const DWORD magic = DDS_MAGIC;
    std::memcpy(file.data(), &magic, 4);
    EncodeDdsHeader(header, file.data() + 4);
    if (layout.paletteBytes) {
        IDirectDrawPalette* palette = nullptr;
        if (FAILED(top->GetPalette(&palette)) || !palette) return *error = "the texture has no palette", false;
        // An entry takes 4 bytes, so 1024 palette bytes are 256 entries.
        const HRESULT got = palette->GetEntries(0, 0, static_cast<DWORD>(layout.paletteBytes / 4),
                                                reinterpret_cast<PALETTEENTRY*>(file.data() + DDS_DATA_OFFSET));
        // GetPalette added a reference; it is dropped before the result is checked, so both
        // outcomes release it.
        palette->Release();
        if (FAILED(got)) return *error = "the texture's palette cannot be read", false;
    }
    unsigned char* cursor = file.data() + DDS_DATA_OFFSET + layout.paletteBytes;
    IDirectDrawSurface7* level = top;
    level->AddRef();
    for (DWORD index = 0; index < layout.levels && level; ++index) {
        const bool copied = CopyRows(level, layout, index, cursor, true);
        // The next level is fetched before this one is released and before `copied` is examined.
        // At each way out, `level` is then the one reference still to be released, or null.
        IDirectDrawSurface7* next = NextLevel(level);
        level->Release();
        level = next;
        if (!copied) {
            if (level) level->Release();
            return *error = "level " + std::to_string(index) + " cannot be read", false;
        }
        cursor += layout.LevelBytes(index);
    }
    if (level) level->Release();
    // Reached only when each step before has succeeded, so a texture that cannot be read leaves
    // the disk untouched.
    return zg::WriteWholeFile(path, file.data(), file.size(), error);
}

IDirectDrawSurface7* ReadDdsFile(IDirectDraw7* directDraw, const std::string& path, std::string* error) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return *error = "cannot open '" + path + "'", nullptr;
    std::vector<unsigned char> file;
    unsigned char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0) file.insert(file.end(), buffer, buffer + got);
    std::fclose(in);
    DWORD magic = 0;
    // A file shorter than 4 bytes leaves magic at zero and is turned away as not being a DDS file.
    if (file.size() >= 4) std::memcpy(&magic, file.data(), 4);
    if (magic != DDS_MAGIC) return *error = "'" + path + "' is not a DDS file", nullptr;
    // Has to come before the subtraction below, which is unsigned and would wrap to a huge size
    // for a short file.
    if (file.size() < DDS_DATA_OFFSET) return *error = "'" + path + "' is too short for a DDS header", nullptr;
    DdsHeader header{};
    DecodeDdsHeader(file.data() + 4, &header);
    DdsLayout layout;
    DdsFault fault;
    // From here on the palette and levels are read at offsets taken from the layout, with no
    // further look at the file's size, so an image must pass this judgement first.
    if (JudgeDdsImage(header, file.size() - DDS_DATA_OFFSET, &layout, &fault) != DdsProblem::None)
        return *error = "'" + path + "' is refused: " + fault.Text(), nullptr;

    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = layout.width;
    desc.dwHeight = layout.height;
    desc.ddpfPixelFormat = header.pixelFormat;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    // With these flags CreateSurface makes the whole mip chain at once, and the loop below only
    // has to fill it.
    if (layout.levels > 1) {
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = layout.levels;
        desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    }
    IDirectDrawSurface7* top = nullptr;
    if (FAILED(directDraw->CreateSurface(&desc, &top, nullptr)) || !top)
        return *error = "the platform cannot make a surface of this image's format", nullptr;
    const unsigned char* cursor = file.data() + DDS_DATA_OFFSET;
    if (layout.paletteBytes) {
        IDirectDrawPalette* palette = nullptr;
        // A 4-bit palette has 16 entries, an 8-bit one 256. ALLOW256 lets the image define all of
        // them, including the first and last.
        const DWORD caps = layout.kind == DdsKind::Palette4 ? DDPCAPS_4BIT : DDPCAPS_8BIT | DDPCAPS_ALLOW256;
        std::vector<PALETTEENTRY> entries(layout.paletteBytes / 4);
        std::memcpy(entries.data(), cursor, layout.paletteBytes);
        if (FAILED(directDraw->CreatePalette(caps, entries.data(), &palette, nullptr)) ||
            FAILED(top->SetPalette(palette))) {
            // Null when creation itself failed, set when only SetPalette did.
            if (palette) palette->Release();
            top->Release();
            return *error = "the image's palette cannot be made", nullptr;
        }
        // The surface holds its own reference to the palette, so this one can go.
        palette->Release();
        cursor += layout.paletteBytes;
    }
    IDirectDrawSurface7* level = top;
    level->AddRef();
    for (DWORD index = 0; index < layout.levels && level; ++index) {
        // The cast is sound because CopyRows only reads from the buffer when toFile is false.
        const bool copied = CopyRows(level, layout, index, const_cast<unsigned char*>(cursor), false);
        cursor += layout.LevelBytes(index);
        IDirectDrawSurface7* next = NextLevel(level);
        level->Release();
        level = next;
        if (!copied) {
            if (level) level->Release();
            // The half-filled texture is given up as well, so the caller has nothing to release
            // after a null result.
            top->Release();
            return *error = "level " + std::to_string(index) + " cannot be written", nullptr;
        }
    }
    if (level) level->Release();
    // The walk took and dropped its own references; the one from CreateSurface passes to the
    // caller, who must release it.
    return top;
}
