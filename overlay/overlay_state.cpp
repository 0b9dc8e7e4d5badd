// The overlay's textures: the four window frames in their stored form, the
// upload of a frame or of the font's coverage map into an ARGB 4444 texture,
// and the start and release of the whole set.
#include "overlay/overlay_state.h"

#include <cstdlib>
#include <cstring>

#include "overlay/font_data.h"
#include "overlay/lettra.h"
#include "platform/win32.h"

// Builds the overlay's five 16-bit textures and the memory its strings are written into, and keeps
// them in this one global. The frame records are derived from texel arrays by constexpr functions;
// KovLettraSetTextures hands them and the font's coverage map to UpLoad4444, which fills a
// system-memory surface and loads it into the texture used for drawing. ready becomes 1 only once
// every upload and the index list are done. released starts as 1, so the first start has nothing
// to free, while a later one frees the previous set first.
LettraState Lettra = {nullptr, nullptr, 0, 1.0f, 1.0f, 0, 1, 0, {}, {}, nullptr, {}};

void LettraLog(const char* text) { OutputDebugStringA(text); }

namespace {

using FrameTexels = std::array<uint16_t, HXQZ_FRAME_SIZE * HXQZ_FRAME_SIZE>;

// The bevelled frame as ARGB 4444 texels, texture row 0 (the bottom of the
// image) first. Light grey on the upper and left edges, dark on the lower and
// right ones, a white centre with a translucent inset.
constexpr FrameTexels kBevelledFrame = {
    // row 0
    0xF111, 0xF111, 0xF111, 0xF111, 0xF111, 0xF111, 0xF111, 0xF111,
    0xF111, 0xF111, 0xF111, 0xF111, 0xF111, 0xF111, 0xF111, 0xF111,
    // row 1
    0xF222, 0xF333, 0xF333, 0xF333, 0xF333, 0xF333, 0xF333, 0xF333,
    0xF333, 0xF333, 0xF333, 0xF333, 0xF333, 0xF222, 0xF111, 0xF111,
    // row 2
    0xF666, 0xF888, 0xF999, 0xF999, 0xF999, 0xF999, 0xF999, 0xF999,
    0xF999, 0xF999, 0xF999, 0xF999, 0xF888, 0xF555, 0xF222, 0xF111,
    // row 3
    0xF999, 0xFDDD, 0xFEEE, 0xFDDD, 0xFDDD, 0xFDDD, 0xFDDD, 0xFDDD,
    0xFDDD, 0xFDDD, 0xFDDD, 0xFEEE, 0xFDDD, 0xF888, 0xF333, 0xF111,
    // row 4
    0xFAAA, 0xFEEE, 0xFCCC, 0xFAAA, 0xF999, 0xFBBB, 0xFBBB, 0xFBBB,
    0xFBBB, 0xFBBB, 0xFCCC, 0xFDDD, 0xFEEE, 0xF999, 0xF333, 0xF111,
    // row 5
    0xFAAA, 0xFDDD, 0xF999, 0xF888, 0xF888, 0xECCC, 0xDFFF, 0xDFFF,
    0xDFFF, 0xDFFF, 0xDFFF, 0xFEEE, 0xFEEE, 0xF999, 0xF333, 0xF111,
    // row 6
    0xFAAA, 0xFDDD, 0xF999, 0xF666, 0xF666, 0xECCC, 0xDFFF, 0xDFFF,
    0xDFFF, 0xDFFF, 0xDFFF, 0xFEEE, 0xFEEE, 0xF999, 0xF333, 0xF111,
    // row 7
    0xFAAA, 0xFDDD, 0xF999, 0xF555, 0xF666, 0xECCC, 0xDFFF, 0xDFFF,
    0xDFFF, 0xDFFF, 0xDFFF, 0xFEEE, 0xFEEE, 0xF999, 0xF333, 0xF111,
    // row 8
    0xFAAA, 0xFDDD, 0xF999, 0xF555, 0xF666, 0xECCC, 0xDFFF, 0xDFFF,
    0xDFFF, 0xDFFF, 0xDFFF, 0xFEEE, 0xFEEE, 0xF999, 0xF333, 0xF111,
    // row 9
    0xFAAA, 0xFDDD, 0xF999, 0xF555, 0xF666, 0xECCC, 0xDFFF, 0xDFFF,
    0xDFFF, 0xDFFF, 0xDFFF, 0xFEEE, 0xFEEE, 0xF999, 0xF333, 0xF111,
    // row 10
    0xFAAA, 0xFDDD, 0xF999, 0xF555, 0xF555, 0xE999, 0xECCC, 0xECCC,
    0xECCC, 0xECCC, 0xECCC, 0xFEEE, 0xFEEE, 0xF999, 0xF333, 0xF111,
    // row 11
    0xFAAA, 0xFDDD, 0xF999, 0xF555, 0xF333, 0xF555, 0xF666, 0xF666,
    0xF666, 0xF666, 0xF888, 0xFEEE, 0xFEEE, 0xF999, 0xF333, 0xF111,
    // row 12
    0xFAAA, 0xFDDD, 0xF999, 0xF777, 0xF555, 0xF555, 0xF555, 0xF555,
    0xF555, 0xF666, 0xF888, 0xFEEE, 0xFEEE, 0xF999, 0xF333, 0xF111,
    // row 13
    0xFAAA, 0xFEEE, 0xFCCC, 0xF999, 0xF999, 0xF999, 0xF999, 0xF999,
    0xF999, 0xF999, 0xF999, 0xFCCC, 0xFEEE, 0xF999, 0xF333, 0xF111,
    // row 14
    0xFAAA, 0xFDDD, 0xFEEE, 0xFDDD, 0xFDDD, 0xFDDD, 0xFDDD, 0xFDDD,
    0xFDDD, 0xFDDD, 0xFDDD, 0xFEEE, 0xFDDD, 0xF888, 0xF333, 0xF111,
    // row 15
    0xF888, 0xFAAA, 0xFAAA, 0xFAAA, 0xFAAA, 0xFAAA, 0xFAAA, 0xFAAA,
    0xFAAA, 0xFAAA, 0xFAAA, 0xFAAA, 0xF999, 0xF666, 0xF222, 0xF111,
};

// Sets the alpha nibble to 15 and keeps the colour: the translucent centre texel 0xDFFF becomes
// 0xFFFF, the edge texel 0xECCC becomes 0xFCCC.
constexpr FrameTexels Opaque(const FrameTexels& texels) {
    FrameTexels out{};
    for (size_t i = 0; i < texels.size(); ++i) out[i] = static_cast<uint16_t>(texels[i] | 0xF000);
    return out;
}

// A frame of one texel value throughout: 0xDFFF is white with alpha 13 of 15, 0xFFFF is solid
// white.
constexpr FrameTexels Filled(uint16_t texel) {
    FrameTexels out{};
    for (uint16_t& t : out) t = texel;
    return out;
}

// Lowest byte first, whatever the byte order of the machine: 520 (0x208) is stored as 08 02 00 00.
constexpr void Put32(HxqzRecord& record, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) record[at + i] = static_cast<unsigned char>(value >> (8 * i));
}
constexpr void Put16(HxqzRecord& record, size_t at, uint16_t value) {
    record[at] = static_cast<unsigned char>(value);
    record[at + 1] = static_cast<unsigned char>(value >> 8);
}

// The stored record: header, then each texel with its alpha field turned
// into transparency (value XOR 0xF000), little-endian.
constexpr HxqzRecord Record(const FrameTexels& texels) {
    HxqzRecord record{};
    record[0] = 'H';
    record[1] = 'X';
    record[2] = 'Q';
    record[3] = 'Z';
    // Counts what comes after this field: 16 header bytes and 512 texel bytes make 528, less the 8
    // up to here, so 520.
    Put32(record, 4, HXQZ_RECORD_BYTES - 8);
    Put32(record, 8, 0x00000902);
    Put16(record, 12, HXQZ_FRAME_SIZE);
    Put16(record, 14, HXQZ_FRAME_SIZE);
    // Texel 0xDFFF becomes 0x2FFF and is stored as FF 2F. UpLoad4444 applies the same XOR to get
    // the alpha back.
    for (size_t i = 0; i < texels.size(); ++i)
        Put16(record, HXQZ_HEADER_BYTES + 2 * i, static_cast<uint16_t>(texels[i] ^ 0xF000));
    return record;
}

// Describes a square surface with four bits each of alpha, red, green and blue from the top down.
// The masks have to agree with the way UpLoad4444 packs its texels, and dwFlags has to name the
// fields that are filled in.
DDSURFACEDESC2 Describe4444(unsigned size, DWORD caps, DWORD caps2) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.dwWidth = size;
    desc.dwHeight = size;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
    desc.ddpfPixelFormat.dwRGBBitCount = 16;
    desc.ddpfPixelFormat.dwRGBAlphaBitMask = 0xF000;
    desc.ddpfPixelFormat.dwRBitMask = 0x0F00;
    desc.ddpfPixelFormat.dwGBitMask = 0x00F0;
    desc.ddpfPixelFormat.dwBBitMask = 0x000F;
    desc.ddsCaps.dwCaps = caps;
    desc.ddsCaps.dwCaps2 = caps2;
    return desc;
}

// Clears the pointer as well, so releasing an empty slot does nothing.
void ReleaseSlot(IDirectDrawSurface7** surface) {
    if (*surface) (*surface)->Release();
    *surface = nullptr;
}

}  // namespace

static_assert(HXQZ_RECORD_BYTES - 8 == 520, "an HXQZ frame record says 520 bytes follow its length");

// The order is tied to the slot numbers, since record i is uploaded to slot LETTRA_SLOT_FRAME + i:
// record 2, the opaque bevelled frame, lands in slot 3.
const HxqzRecord LettraFrameRecords[4] = {
    Record(kBevelledFrame),
    Record(Filled(0xDFFF)),
    Record(Opaque(kBevelledFrame)),
    Record(Filled(0xFFFF)),
};

// Works in two steps: the texels are written into a system-memory surface, then the device loads
// that into the texture. The slot should be empty on entry, because the new surfaces overwrite its
// pointers without releasing old ones. size is taken from the caller; the width and height in a
// record's header are not read here.
int UpLoad4444(int slot, const void* data, unsigned size, int kind) {
    if (slot < 0 || slot >= LETTRA_TEXTURE_SLOTS || !data || !Lettra.directDraw || !Lettra.device) return 0;
    IDirectDrawSurface7** systemCopy = &Lettra.systemCopy[slot];
    IDirectDrawSurface7** texture = &Lettra.texture[slot];

    DDSURFACEDESC2 desc = Describe4444(size, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, 0);
    if (FAILED(Lettra.directDraw->CreateSurface(&desc, systemCopy, nullptr)) || !*systemCopy) {
        *systemCopy = nullptr;
        LettraLog("UpLoad4444 : Unable to create surface\n");
        return 0;
    }

    DDSURFACEDESC2 locked{};
    locked.dwSize = DDSURFACEDESC2_LEGACY_SIZE;
    if (FAILED((*systemCopy)->Lock(nullptr, &locked, 0, nullptr)) || !locked.lpSurface) {
        LettraLog("UpLoad4444 : Lock failed\n");
        ReleaseSlot(systemCopy);
        return 0;
    }
    // Rows follow the surface's own pitch; the source rows are tightly packed.
    const size_t pitch = (locked.dwFlags & DDSD_PITCH) && locked.lPitch > 0 ? static_cast<size_t>(locked.lPitch)
                                                                          : size_t{size} * 2;
    const unsigned char* source = static_cast<const unsigned char*>(data);
    unsigned char* rows = static_cast<unsigned char*>(locked.lpSurface);
    for (unsigned y = 0; y < size; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(rows + y * pitch);
        for (unsigned x = 0; x < size; ++x) {
            const size_t index = size_t{y} * size + x;
            if (kind == 0) {
                // Texel x = 3, y = 2 of a 16-wide frame has index 35, so its two bytes start at 16
                // + 70 = 86.
                const unsigned char* pixel = source + HXQZ_HEADER_BYTES + 2 * index;
                const uint16_t stored = static_cast<uint16_t>(pixel[0] | (pixel[1] << 8));
                row[x] = static_cast<uint16_t>(stored ^ 0xF000);
            } else {
                // The top four bits of the coverage become alpha over white: coverage 0xA7 gives
                // 0xAFFF. White lets the vertex colour decide the colour of the text.
                row[x] = static_cast<uint16_t>(((source[index] & 0xF0) << 8) | 0x0FFF);
            }
        }
    }
    // The surface has to be unlocked before the device can load from it.
    if (FAILED((*systemCopy)->Unlock(nullptr))) return 0;

    // On a hardware device Direct3D manages where the texture lives; on other devices it stays in
    // system memory.
    desc = Lettra.hardware ? Describe4444(size, DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD, DDSCAPS2_TEXTUREMANAGE)
                           : Describe4444(size, DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD | DDSCAPS_SYSTEMMEMORY, 0);
    if (FAILED(Lettra.directDraw->CreateSurface(&desc, texture, nullptr)) || !*texture) {
        *texture = nullptr;
        LettraLog("UpLoad4444 : CreateSurface failed\n");
        ReleaseSlot(systemCopy);
        return 0;
    }
    // A failure here empties both pointers of the slot, so no half-built pair is left behind.
    if (FAILED(Lettra.device->Load(*texture, nullptr, *systemCopy, nullptr, 0))) {
        LettraLog("UpLoad4444 : Load failed\n");
        ReleaseSlot(texture);
        ReleaseSlot(systemCopy);
        return 0;
    }
    return 1;
}

int KovLettraSetTextures(IDirect3DDevice7* device, IDirectDraw7* directDraw, unsigned width, unsigned height) {
    Lettra.device = device;
    Lettra.directDraw = directDraw;
    // The factor is 1 / 640 and the one below is 1 / 480: a 1280 x 960 target gives 2.0 for both,
    // and layout can be done in 640 x 480 units.
    Lettra.scaleX = static_cast<float>(width) * 0.0015625f;
    Lettra.scaleY = static_cast<float>(height) * 0.0020833334f;
    // Cleared before anything can fail, so each early return below leaves drawing switched off.
    Lettra.ready = 0;

    D3DDEVICEDESC7 caps{};
    // Without a device or its capabilities the zeroed description matches neither hardware GUID,
    // so hardware and blendCapable both become 0.
    if (!device || FAILED(device->GetCaps(&caps))) caps = D3DDEVICEDESC7{};
    Lettra.hardware = caps.deviceGUID == IID_IDirect3DTnLHalDevice || caps.deviceGUID == IID_IDirect3DHALDevice;
    Lettra.blendCapable = (caps.dpcTriCaps.dwZCmpCaps & D3DPCMPCAPS_ALWAYS) != 0;

    if (!Lettra.released) {
        // Keep the new device across the release of the old set.
        KovLettraReleaseTextures();
        Lettra.device = device;
        Lettra.directDraw = directDraw;
    }
    // Marked as held before the first allocation: after a failure half way, the next start or
    // release still frees the part that was built.
    Lettra.released = 0;

    Lettra.vertexMemory = static_cast<unsigned char*>(std::malloc(LETTRA_VERTEX_BYTES));
    if (!Lettra.vertexMemory) {
        LettraLog("\nDTLettraInit: Memory allocation error.");
        return 0;
    }
    for (int frame = 0; frame < 4; ++frame)
        if (!UpLoad4444(LETTRA_SLOT_FRAME + frame, LettraFrameRecords[frame].data(), HXQZ_FRAME_SIZE, 0)) return 0;
    if (!UpLoad4444(LETTRA_SLOT_FONT, fontAlphaMap, 256, 1)) return 0;

    // Two triangles per quad, over corners ordered upper left, upper right, lower left, lower
    // right. Quad 1 gets 4, 5, 7 and 7, 6, 4, both clockwise on screen, which Direct3D's default
    // culling keeps. The last quad ends at index 19,999, which fits 16 bits.
    for (int quad = 0; quad < LETTRA_MAX_QUADS; ++quad) {
        const uint16_t first = static_cast<uint16_t>(4 * quad);
        uint16_t* six = &Lettra.quadIndices[6 * quad];
        six[0] = first;
        six[1] = static_cast<uint16_t>(first + 1);
        six[2] = static_cast<uint16_t>(first + 3);
        six[3] = static_cast<uint16_t>(first + 3);
        six[4] = static_cast<uint16_t>(first + 2);
        six[5] = first;
    }
    Lettra.ready = 1;
    return 1;
}

// May be called again with nothing held: empty slots are skipped and freeing a null pointer does
// nothing. Drawing stays off until the next successful KovLettraSetTextures.
void KovLettraReleaseTextures() {
    for (IDirectDrawSurface7*& surface : Lettra.texture) ReleaseSlot(&surface);
    for (IDirectDrawSurface7*& surface : Lettra.systemCopy) ReleaseSlot(&surface);
    std::free(Lettra.vertexMemory);
    Lettra.vertexMemory = nullptr;
    Lettra.released = 1;
    Lettra.ready = 0;
    // The device and DirectDraw are the caller's and may go away after this:
    // forget them so that nothing reaches a released device.
    Lettra.device = nullptr;
    Lettra.directDraw = nullptr;
}
