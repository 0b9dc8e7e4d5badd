// DirectDraw 7 as the program uses it: drivers and display modes, surfaces
// with their pixel formats, clippers and palettes. Our own declarations; the
// objects behind the interfaces live in platform/ddraw/.
#pragma once

#include "platform/gdi.h"
#include "platform/wintypes.h"

typedef void* HMONITOR;

// Declared ahead of their definitions because the pointer types and the callbacks below need the
// names first.
struct IDirectDraw7;
struct IDirectDrawSurface7;
struct IDirectDrawClipper;
struct IDirectDrawPalette;
typedef IDirectDraw7* LPDIRECTDRAW7;
typedef IDirectDrawSurface7* LPDIRECTDRAWSURFACE7;
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;
typedef IDirectDrawPalette* LPDIRECTDRAWPALETTE;

// ---------------------------------------------------------------------------
// Interface identifiers.
inline const GUID IID_IDirectDraw7 = {0x5A1E0001, 0x7A91, 0x4C2B, {0x9E, 0x01, 0x21, 0x67, 0x00, 0x00, 0x00, 0x07}};
// An inline constant is one object for the whole program, however many sources include this
// header.
inline const GUID IID_IDirectDrawSurface7 = {0x5A1E0002, 0x7A91, 0x4C2B, {0x9E, 0x01, 0x21, 0x67, 0x00, 0x00, 0x00, 0x07}};
inline const GUID IID_IDirectDrawClipper = {0x5A1E0003, 0x7A91, 0x4C2B, {0x9E, 0x01, 0x21, 0x67, 0x00, 0x00, 0x00, 0x01}};
inline const GUID IID_IDirectDrawPalette = {0x5A1E0004, 0x7A91, 0x4C2B, {0x9E, 0x01, 0x21, 0x67, 0x00, 0x00, 0x00, 0x01}};
// The emulated second display driver (ZIGGURAT_SECONDARY=1).
inline const GUID ZG_GUID_SecondaryDisplayDriver = {0x5A1E00F2, 0x7A91, 0x4C2B, {0x9E, 0x01, 0x21, 0x67, 0x00, 0x00, 0x00, 0x02}};

// ---------------------------------------------------------------------------
// Results.
#define MAKE_DDHRESULT(code) ((HRESULT)(0x88760000u | (unsigned)(code)))
// Both count as success for SUCCEEDED, so a caller that cares about DD_FALSE has to compare with
// it directly.
#define DD_OK S_OK
#define DD_FALSE S_FALSE
// An enumeration callback returns one of these to stop or to go on. They are plain numbers and not
// results, and the stopping value equals DD_OK.
#define DDENUMRET_CANCEL 0
#define DDENUMRET_OK 1

// These four are other names for the general COM results, so a switch cannot list both names of a
// pair as separate cases.
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_UNSUPPORTED E_NOTIMPL
// The macro sets the top bit, so each of these is negative as an HRESULT and FAILED holds: code 5
// becomes 0x88760005. Codes must stay below 65536, or they would change the upper half.
#define DDERR_ALREADYINITIALIZED MAKE_DDHRESULT(5)
#define DDERR_CANNOTATTACHSURFACE MAKE_DDHRESULT(10)
#define DDERR_CANNOTDETACHSURFACE MAKE_DDHRESULT(20)
#define DDERR_CURRENTLYNOTAVAIL MAKE_DDHRESULT(40)
#define DDERR_INVALIDCAPS MAKE_DDHRESULT(100)
#define DDERR_INVALIDMODE MAKE_DDHRESULT(120)
#define DDERR_INVALIDOBJECT MAKE_DDHRESULT(130)
#define DDERR_INVALIDPIXELFORMAT MAKE_DDHRESULT(145)
#define DDERR_INVALIDRECT MAKE_DDHRESULT(150)
#define DDERR_LOCKEDSURFACES MAKE_DDHRESULT(160)
#define DDERR_NOCLIPLIST MAKE_DDHRESULT(205)
#define DDERR_NOCLIPPERATTACHED MAKE_DDHRESULT(568)
#define DDERR_NOCOLORKEY MAKE_DDHRESULT(215)
#define DDERR_NOCOOPERATIVELEVELSET MAKE_DDHRESULT(212)
#define DDERR_NOEXCLUSIVEMODE MAKE_DDHRESULT(225)
#define DDERR_NOFLIPHW MAKE_DDHRESULT(230)
#define DDERR_NOTFOUND MAKE_DDHRESULT(255)
#define DDERR_NOPALETTEATTACHED MAKE_DDHRESULT(270)
#define DDERR_NOZBUFFERHW MAKE_DDHRESULT(350)
#define DDERR_OUTOFVIDEOMEMORY MAKE_DDHRESULT(380)
#define DDERR_SURFACEALREADYATTACHED MAKE_DDHRESULT(410)
#define DDERR_SURFACEBUSY MAKE_DDHRESULT(430)
// By DirectDraw's rules this means that the surface's memory is gone while the object still
// exists; Restore gets memory back, and the caller has to draw the contents again.
#define DDERR_SURFACELOST MAKE_DDHRESULT(450)
#define DDERR_SURFACENOTATTACHED MAKE_DDHRESULT(460)
#define DDERR_TOOBIGHEIGHT MAKE_DDHRESULT(470)
#define DDERR_TOOBIGSIZE MAKE_DDHRESULT(480)
#define DDERR_TOOBIGWIDTH MAKE_DDHRESULT(490)
#define DDERR_UNSUPPORTEDFORMAT MAKE_DDHRESULT(510)
// A busy answer and not a lasting failure: the same call can succeed when it is repeated, or when
// it is made with the matching wait flag.
#define DDERR_WASSTILLDRAWING MAKE_DDHRESULT(540)
#define DDERR_EXCLUSIVEMODEALREADYSET MAKE_DDHRESULT(581)
#define DDERR_NOTFLIPPABLE MAKE_DDHRESULT(582)
#define DDERR_NOTLOCKED MAKE_DDHRESULT(584)
#define DDERR_CANTCREATEDC MAKE_DDHRESULT(585)
#define DDERR_NODC MAKE_DDHRESULT(586)
#define DDERR_WRONGMODE MAKE_DDHRESULT(587)
#define DDERR_IMPLICITLYCREATED MAKE_DDHRESULT(588)
#define DDERR_NOTPALETTIZED MAKE_DDHRESULT(589)
#define DDERR_DCALREADYCREATED MAKE_DDHRESULT(620)

// ---------------------------------------------------------------------------
// Structures.
typedef struct _DDCOLORKEY {
    // Both ends are raw pixel values in the surface's own format and belong to the range. A single
    // colour has the same value in both.
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
} DDCOLORKEY, *LPDDCOLORKEY;

// Four DWORDs, 16 bytes in all; the asserted size of DDCAPS depends on this.
typedef struct _DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    union {
        DWORD dwCaps4;
        DWORD dwVolumeDepth;
    };
} DDSCAPS2, *LPDDSCAPS2;

// dwFlags tells which name of each union is meant, so it has to be read before the masks. A 16-bit
// 5-6-5 format has DDPF_RGB, a bit count of 16 and the masks 0xF800, 0x07E0 and 0x001F.
typedef struct _DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    union {
        DWORD dwRGBBitCount;
        DWORD dwYUVBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwAlphaBitDepth;
        DWORD dwLuminanceBitCount;
        DWORD dwBumpBitCount;
    };
    // In a depth format this slot holds the number of stencil bits and the next one the depth
    // mask. Reading them as red and green masks gives nonsense.
    union {
        DWORD dwRBitMask;
        DWORD dwYBitMask;
        DWORD dwStencilBitDepth;
        DWORD dwLuminanceBitMask;
        DWORD dwBumpDuBitMask;
    };
    union {
        DWORD dwGBitMask;
        DWORD dwUBitMask;
        DWORD dwZBitMask;
        DWORD dwBumpDvBitMask;
    };
    union {
        DWORD dwBBitMask;
        DWORD dwVBitMask;
        DWORD dwStencilBitMask;
        DWORD dwBumpLuminanceBitMask;
    };
    union {
        DWORD dwRGBAlphaBitMask;
        DWORD dwYUVAlphaBitMask;
        DWORD dwLuminanceAlphaBitMask;
        DWORD dwRGBZBitMask;
        DWORD dwYUVZBitMask;
    };
} DDPIXELFORMAT, *LPDDPIXELFORMAT;
// Eight DWORDs without a pointer, so the size is the same in 32-bit and 64-bit builds and the
// block can be copied from a file as it is.
static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT is 32 bytes, as in DDS files");

// The in-memory surface description. lpSurface is pointer-sized, so this is
// larger than the 124 bytes of a DDS header: never copy a file header into it.
// dwSize may be 124 (as the program writes it) or sizeof(DDSURFACEDESC2).
typedef struct _DDSURFACEDESC2 {
    DWORD dwSize;
    // DDSD_ bits naming the fields that are filled in. A field whose bit is clear carries no
    // information, even when it is zero.
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    // One slot with two meanings: DDSD_PITCH marks the bytes from one row to the next,
    // DDSD_LINEARSIZE the byte size of the whole picture, as for compressed formats. Rows may be
    // padded, so step by lPitch and not by width times pixel size.
    union {
        LONG lPitch;
        DWORD dwLinearSize;
    };
    union {
        DWORD dwBackBufferCount;
        DWORD dwDepth;
    };
    // Shared by unrelated uses: a mipmapped texture stores its level count here, an enumerated
    // display mode its refresh rate. The DDSD_ flag decides which one is valid.
    union {
        DWORD dwMipMapCount;
        DWORD dwRefreshRate;
        DWORD dwSrcVBHandle;
    };
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    // Nine DWORDs come before this, 36 bytes. With 8-byte pointers the compiler pads to offset 40,
    // the later fields shift, and the structure takes 136 bytes instead of 124.
    LPVOID lpSurface;
    union {
        DDCOLORKEY ddckCKDestOverlay;
        DWORD dwEmptyFaceColor;
    };
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    union {
        DDPIXELFORMAT ddpfPixelFormat;
        DWORD dwFVF;
    };
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
} DDSURFACEDESC2, *LPDDSURFACEDESC2;
// What the program writes into dwSize (the size of the original structure).
#define DDSURFACEDESC2_LEGACY_SIZE 124

// The one-word form of the capabilities. DDCAPS holds it in its middle beside the newer DDSCAPS2
// at its end, and needs both to reach its size.
typedef struct _DDSCAPS {
    DWORD dwCaps;
} DDSCAPS;

// Driver capabilities; 380 bytes as the program sizes it.
typedef struct _DDCAPS {
    // Every field here is a DWORD or built from DWORDs, so there is no padding and the position of
    // a field is its index times 4. Adding, removing or reordering one moves all that follow.
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwFXAlphaCaps;
    DWORD dwPalCaps;
    DWORD dwSVCaps;
    DWORD dwAlphaBltConstBitDepths;
    DWORD dwAlphaBltPixelBitDepths;
    DWORD dwAlphaBltSurfaceBitDepths;
    DWORD dwAlphaOverlayConstBitDepths;
    DWORD dwAlphaOverlayPixelBitDepths;
    DWORD dwAlphaOverlaySurfaceBitDepths;
    DWORD dwZBufferBitDepths;
    // A byte count in 32 bits: the largest amount that fits is 4294967295, just under 4 GiB.
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwMaxVisibleOverlays;
    DWORD dwCurrVisibleOverlays;
    DWORD dwNumFourCCCodes;
    DWORD dwAlignBoundarySrc;
    DWORD dwAlignSizeSrc;
    DWORD dwAlignBoundaryDest;
    DWORD dwAlignSizeDest;
    DWORD dwAlignStrideAlign;
    // A bit set with one bit for each of the 256 raster operations, 8 words of 32 bits. Operation
    // 0xCC (204) is bit 12 of word 6.
    DWORD dwRops[8];
    DDSCAPS ddsOldCaps;
    DWORD dwMinOverlayStretch;
    DWORD dwMaxOverlayStretch;
    DWORD dwMinLiveVideoStretch;
    DWORD dwMaxLiveVideoStretch;
    DWORD dwMinHwCodecStretch;
    DWORD dwMaxHwCodecStretch;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwReserved3;
    // From here the same pattern repeats for different blit paths: three capability words and then
    // eight words of raster operations, 11 DWORDs each time.
    DWORD dwSVBCaps;
    DWORD dwSVBCKeyCaps;
    DWORD dwSVBFXCaps;
    DWORD dwSVBRops[8];
    DWORD dwVSBCaps;
    DWORD dwVSBCKeyCaps;
    DWORD dwVSBFXCaps;
    DWORD dwVSBRops[8];
    DWORD dwSSBCaps;
    DWORD dwSSBCKeyCaps;
    DWORD dwSSBFXCaps;
    DWORD dwSSBRops[8];
    DWORD dwMaxVideoPorts;
    DWORD dwCurrVideoPorts;
    DWORD dwSVBCaps2;
    DWORD dwNLVBCaps;
    DWORD dwNLVBCaps2;
    DWORD dwNLVBCKeyCaps;
    DWORD dwNLVBFXCaps;
    DWORD dwNLVBRops[8];
    DDSCAPS2 ddsCaps;
} DDCAPS, *LPDDCAPS;
// The fields add up to 95 DWORDs, and 95 * 4 = 380. The check fails the build if a field is lost
// or changes its width.
static_assert(sizeof(DDCAPS) == 380, "DDCAPS is 380 bytes");

typedef struct _DDBLTFX {
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwROP;
    DWORD dwDDROP;
    DWORD dwRotationAngle;
    DWORD dwZBufferOpCode;
    DWORD dwZBufferLow;
    DWORD dwZBufferHigh;
    DWORD dwZBufferBaseDest;
    DWORD dwZDestConstBitDepth;
    DWORD dwZDestConst;
    DWORD dwZSrcConstBitDepth;
    DWORD dwZSrcConst;
    DWORD dwAlphaEdgeBlendBitDepth;
    DWORD dwAlphaEdgeBlend;
    DWORD dwReserved;
    DWORD dwAlphaDestConstBitDepth;
    DWORD dwAlphaDestConst;
    DWORD dwAlphaSrcConstBitDepth;
    DWORD dwAlphaSrcConst;
    // The value is written to the surface as it stands, without conversion: red is 0xF800 on a
    // 5-6-5 surface but 0xFF0000 on a 32-bit one.
    union {
        DWORD dwFillColor;   // DDBLT_COLORFILL: a pixel value of the destination format
        DWORD dwFillDepth;   // DDBLT_DEPTHFILL
        DWORD dwFillPixel;
    };
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
} DDBLTFX, *LPDDBLTFX;

// ---------------------------------------------------------------------------
// Flags.

// DirectDrawEnumerateExA
#define DDENUM_ATTACHEDSECONDARYDEVICES 0x00000001
#define DDENUM_DETACHEDSECONDARYDEVICES 0x00000002
#define DDENUM_NONDISPLAYDEVICES 0x00000004

// DDSURFACEDESC2::dwFlags
#define DDSD_CAPS 0x00000001
// The bits are combined with OR. A plain surface request with caps, height, width and pixel format
// has 0x1 | 0x2 | 0x4 | 0x1000 = 0x1007.
#define DDSD_HEIGHT 0x00000002
#define DDSD_WIDTH 0x00000004
#define DDSD_PITCH 0x00000008
#define DDSD_BACKBUFFERCOUNT 0x00000020
#define DDSD_ZBUFFERBITDEPTH 0x00000040
#define DDSD_ALPHABITDEPTH 0x00000080
#define DDSD_LPSURFACE 0x00000800
#define DDSD_PIXELFORMAT 0x00001000
#define DDSD_CKDESTOVERLAY 0x00002000
#define DDSD_CKDESTBLT 0x00004000
#define DDSD_CKSRCOVERLAY 0x00008000
#define DDSD_CKSRCBLT 0x00010000
#define DDSD_MIPMAPCOUNT 0x00020000
#define DDSD_REFRESHRATE 0x00040000
#define DDSD_LINEARSIZE 0x00080000
#define DDSD_TEXTURESTAGE 0x00100000
#define DDSD_FVF 0x00200000
#define DDSD_SRCVBHANDLE 0x00400000
#define DDSD_DEPTH 0x00800000
#define DDSD_ALL 0x00FFF9EE

// DDPIXELFORMAT::dwFlags
#define DDPF_ALPHAPIXELS 0x00000001
#define DDPF_ALPHA 0x00000002
// With this bit the format is identified by dwFourCC, and the bit count and masks are not what
// describes it.
#define DDPF_FOURCC 0x00000004
#define DDPF_PALETTEINDEXED4 0x00000008
#define DDPF_PALETTEINDEXEDTO8 0x00000010
#define DDPF_PALETTEINDEXED8 0x00000020
// Combined with DDPF_ALPHAPIXELS when the pixels also have an alpha mask, which gives 0x41. Test
// the single bit and not the whole word for equality.
#define DDPF_RGB 0x00000040
#define DDPF_COMPRESSED 0x00000080
#define DDPF_RGBTOYUV 0x00000100
#define DDPF_YUV 0x00000200
#define DDPF_ZBUFFER 0x00000400
#define DDPF_PALETTEINDEXED1 0x00000800
#define DDPF_PALETTEINDEXED2 0x00001000
#define DDPF_ZPIXELS 0x00002000
#define DDPF_STENCILBUFFER 0x00004000
#define DDPF_ALPHAPREMULT 0x00008000
#define DDPF_LUMINANCE 0x00020000
#define DDPF_BUMPLUMINANCE 0x00040000
#define DDPF_BUMPDUDV 0x00080000

// Four-character codes: the ASCII bytes as a little-endian word.
#define MAKEFOURCC(a, b, c, d) \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))
// The first character lands in the lowest byte: 'D', 'X', 'T', '1' are 0x44, 0x58, 0x54, 0x31 and
// give 0x31545844. The macro's BYTE casts stop a negative char from spreading into the higher
// bytes.
#define FOURCC_DXT1 MAKEFOURCC('D', 'X', 'T', '1')
// DXT2 and DXT4 store their blocks like DXT3 and DXT5; they differ in that the colours are already
// multiplied by alpha.
#define FOURCC_DXT2 MAKEFOURCC('D', 'X', 'T', '2')
#define FOURCC_DXT3 MAKEFOURCC('D', 'X', 'T', '3')
#define FOURCC_DXT4 MAKEFOURCC('D', 'X', 'T', '4')
#define FOURCC_DXT5 MAKEFOURCC('D', 'X', 'T', '5')
#define FOURCC_YUY2 MAKEFOURCC('Y', 'U', 'Y', '2')
#define FOURCC_UYVY MAKEFOURCC('U', 'Y', 'V', 'Y')
// The program's own raw 24-bit format: three bytes B, G, R per texel.
#define FOURCC_0888 MAKEFOURCC('0', '8', '8', '8')

// DDSCAPS2::dwCaps
#define DDSCAPS_ALPHA 0x00000002
#define DDSCAPS_BACKBUFFER 0x00000004
// Marks a surface that is created together with attached ones. A flipping primary surface combines
// it with DDSCAPS_FLIP and DDSCAPS_PRIMARYSURFACE: 0x8 | 0x10 | 0x200 = 0x218.
#define DDSCAPS_COMPLEX 0x00000008
#define DDSCAPS_FLIP 0x00000010
#define DDSCAPS_FRONTBUFFER 0x00000020
#define DDSCAPS_OFFSCREENPLAIN 0x00000040
#define DDSCAPS_OVERLAY 0x00000080
#define DDSCAPS_PALETTE 0x00000100
#define DDSCAPS_PRIMARYSURFACE 0x00000200
// An alternative to DDSCAPS_VIDEOMEMORY; the local and non-local bits below only refine the
// latter.
#define DDSCAPS_SYSTEMMEMORY 0x00000800
#define DDSCAPS_TEXTURE 0x00001000
#define DDSCAPS_3DDEVICE 0x00002000
#define DDSCAPS_VIDEOMEMORY 0x00004000
#define DDSCAPS_VISIBLE 0x00008000
#define DDSCAPS_WRITEONLY 0x00010000
#define DDSCAPS_ZBUFFER 0x00020000
#define DDSCAPS_OWNDC 0x00040000
// Used with DDSCAPS_TEXTURE and DDSCAPS_COMPLEX, because the smaller levels are attached surfaces:
// 0x400000 | 0x1000 | 0x8 = 0x401008.
#define DDSCAPS_MIPMAP 0x00400000
#define DDSCAPS_ALLOCONLOAD 0x04000000
#define DDSCAPS_LOCALVIDMEM 0x10000000
#define DDSCAPS_NONLOCALVIDMEM 0x20000000

// DDSCAPS2::dwCaps2
#define DDSCAPS2_HINTDYNAMIC 0x00000004
#define DDSCAPS2_HINTSTATIC 0x00000008
#define DDSCAPS2_TEXTUREMANAGE 0x00000010
#define DDSCAPS2_OPAQUE 0x00000080
#define DDSCAPS2_CUBEMAP 0x00000200
#define DDSCAPS2_CUBEMAP_POSITIVEX 0x00000400
#define DDSCAPS2_CUBEMAP_NEGATIVEX 0x00000800
#define DDSCAPS2_CUBEMAP_POSITIVEY 0x00001000
#define DDSCAPS2_CUBEMAP_NEGATIVEY 0x00002000
#define DDSCAPS2_CUBEMAP_POSITIVEZ 0x00004000
#define DDSCAPS2_CUBEMAP_NEGATIVEZ 0x00008000
// The OR of the six face bits. DDSCAPS2_CUBEMAP itself is not in it, so a request for a whole cube
// is 0xFC00 | 0x200 = 0xFE00.
#define DDSCAPS2_CUBEMAP_ALLFACES 0x0000FC00
#define DDSCAPS2_MIPMAPSUBLEVEL 0x00010000
#define DDSCAPS2_D3DTEXTUREMANAGE 0x00020000
#define DDSCAPS2_DONOTPERSIST 0x00040000
#define DDSCAPS2_VOLUME 0x00200000

// DDCAPS::dwCaps
#define DDCAPS_3D 0x00000001
#define DDCAPS_BLT 0x00000040
#define DDCAPS_BLTQUEUE 0x00000080
#define DDCAPS_BLTFOURCC 0x00000100
#define DDCAPS_BLTSTRETCH 0x00000200
#define DDCAPS_GDI 0x00000400
#define DDCAPS_PALETTE 0x00008000
#define DDCAPS_ZBLTS 0x00100000
#define DDCAPS_COLORKEY 0x00400000
#define DDCAPS_BLTDEPTHFILL 0x02000000
#define DDCAPS_BLTCOLORFILL 0x04000000
// The top bit of the word: a value holding it is negative once stored in a signed 32-bit type, so
// test it with != 0 and not with > 0.
#define DDCAPS_CANBLTSYSMEM 0x80000000

// DDCAPS::dwCaps2
#define DDCAPS2_CERTIFIED 0x00000001
#define DDCAPS2_WIDESURFACES 0x00001000
#define DDCAPS2_NONLOCALVIDMEM 0x00040000
#define DDCAPS2_CANRENDERWINDOWED 0x00080000
#define DDCAPS2_FLIPNOVSYNC 0x00400000
#define DDCAPS2_CANMANAGETEXTURE 0x00800000

// DDCAPS::dwPalCaps and CreatePalette
#define DDPCAPS_4BIT 0x00000001
#define DDPCAPS_8BITENTRIES 0x00000002
#define DDPCAPS_8BIT 0x00000004
// Zero, so it adds nothing to a flag word and an AND with it can never detect it.
#define DDPCAPS_INITIALIZE 0x00000000
#define DDPCAPS_PRIMARYSURFACE 0x00000010
// Without this flag, DirectDraw's convention reserves the first and last of the 256 entries for
// black and white.
#define DDPCAPS_ALLOW256 0x00000040
#define DDPCAPS_1BIT 0x00000100
#define DDPCAPS_2BIT 0x00000200
#define DDPCAPS_ALPHA 0x00000400

// Blt
#define DDBLT_COLORFILL 0x00000400
#define DDBLT_DDFX 0x00000800
#define DDBLT_KEYDEST 0x00002000
#define DDBLT_KEYSRC 0x00008000
#define DDBLT_ROP 0x00020000
#define DDBLT_WAIT 0x01000000
#define DDBLT_DEPTHFILL 0x02000000
#define DDBLT_DONOTWAIT 0x08000000
// BltFast has a flag set of its own. Its wait flag is 0x10, not the 0x01000000 of DDBLT_WAIT, so
// the two sets must not be mixed; plain copying is the value 0 and cannot be tested with AND.
#define DDBLTFAST_NOCOLORKEY 0x00000000
#define DDBLTFAST_WAIT 0x00000010

// Flip
#define DDFLIP_WAIT 0x00000001
#define DDFLIP_EVEN 0x00000002
#define DDFLIP_ODD 0x00000004
// Flips without waiting for the vertical blank, which can show parts of two frames at once.
// DDCAPS2_FLIPNOVSYNC is the matching driver capability.
#define DDFLIP_NOVSYNC 0x00000008
#define DDFLIP_DONOTWAIT 0x00000020

// Lock
#define DDLOCK_SURFACEMEMORYPTR 0x00000000
#define DDLOCK_WAIT 0x00000001
#define DDLOCK_EVENT 0x00000002
#define DDLOCK_READONLY 0x00000010
#define DDLOCK_WRITEONLY 0x00000020
#define DDLOCK_NOSYSLOCK 0x00000800
#define DDLOCK_NOOVERWRITE 0x00001000
// A promise by the caller that the old contents are not needed, so whatever it does not write must
// be taken as undefined.
#define DDLOCK_DISCARDCONTENTS 0x00002000
#define DDLOCK_DONOTWAIT 0x00004000

// SetCooperativeLevel
#define DDSCL_FULLSCREEN 0x00000001
#define DDSCL_ALLOWREBOOT 0x00000002
#define DDSCL_NOWINDOWCHANGES 0x00000004
#define DDSCL_NORMAL 0x00000008
// Goes together with DDSCL_FULLSCREEN, 0x11 in all, and excludes DDSCL_NORMAL, which is the level
// for a program in a window.
#define DDSCL_EXCLUSIVE 0x00000010
#define DDSCL_ALLOWMODEX 0x00000040
#define DDSCL_MULTITHREADED 0x00000400
#define DDSCL_FPUSETUP 0x00000800
#define DDSCL_FPUPRESERVE 0x00001000

// WaitForVerticalBlank, GetBltStatus, GetFlipStatus
#define DDWAITVB_BLOCKBEGIN 0x00000001
#define DDWAITVB_BLOCKBEGINEVENT 0x00000002
#define DDWAITVB_BLOCKEND 0x00000004
// These values overlap with the DDWAITVB_ ones above; a flag has a meaning only for the method
// that it is passed to.
#define DDGBS_CANBLT 0x00000001
#define DDGBS_ISBLTDONE 0x00000002

// Colour keys
#define DDCKEY_COLORSPACE 0x00000001
#define DDCKEY_DESTBLT 0x00000002
#define DDCKEY_DESTOVERLAY 0x00000004
#define DDCKEY_SRCBLT 0x00000008
#define DDCKEY_SRCOVERLAY 0x00000010

// Bit depths (D3DDEVICEDESC7::dwDeviceRenderBitDepth and friends)
#define DDBD_1 0x00004000
// The bits run against the depths: 32 bits per pixel is the smallest value and 1 the largest. They
// form a set, so 16 and 32 together are 0x500, and comparing them by size says nothing about
// depth.
#define DDBD_2 0x00002000
#define DDBD_4 0x00001000
#define DDBD_8 0x00000800
#define DDBD_16 0x00000400
#define DDBD_24 0x00000200
#define DDBD_32 0x00000100

// EnumDisplayModes
#define DDEDM_REFRESHRATES 0x00000001
#define DDEDM_STANDARDVGAMODES 0x00000002

// ---------------------------------------------------------------------------
// Callbacks.
typedef BOOL (*LPDDENUMCALLBACKEXA)(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR monitor);
// `context` is the caller's own pointer handed through the enumeration, the way for a plain
// function to reach its object. The description belongs to the enumeration, so copy what has to
// outlive the call.
typedef HRESULT (*LPDDENUMMODESCALLBACK2)(LPDDSURFACEDESC2 mode, LPVOID context);
// By COM's rules the surface comes with a reference that the callback has to release.
typedef HRESULT (*LPDDENUMSURFACESCALLBACK7)(IDirectDrawSurface7* surface, LPDDSURFACEDESC2 desc, LPVOID context);

// ---------------------------------------------------------------------------
// Interfaces.
struct IDirectDrawClipper : public IUnknown {
    // Ties the clip region to a window, so that blits through a surface with this clipper stay
    // within the window's visible part.
    virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
    virtual HRESULT GetHWnd(HWND* window) = 0;
};

struct IDirectDrawPalette : public IUnknown {
    virtual HRESULT GetCaps(LPDWORD caps) = 0;
    virtual HRESULT GetEntries(DWORD flags, DWORD base, DWORD count, LPPALETTEENTRY entries) = 0;
    virtual HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, LPPALETTEENTRY entries) = 0;
};

// The order of the methods fixes the layout of the virtual table, so the objects and all their
// callers have to be built from the same declaration. Lifetime is by reference count: call
// Release, not delete.
struct IDirectDrawSurface7 : public IUnknown {
    virtual HRESULT AddAttachedSurface(IDirectDrawSurface7* surface) = 0;
    // A null rectangle stands for the whole surface, and rectangles of different sizes scale the
    // picture. A fill has no source and takes its value from `fx`.
    virtual HRESULT Blt(LPRECT destRect, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags,
                        LPDDBLTFX fx) = 0;
    // Takes a position instead of a destination rectangle, so it cannot scale; its flags come from
    // the DDBLTFAST_ set.
    virtual HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, LPRECT sourceRect, DWORD flags) = 0;
    virtual HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7* surface) = 0;
    virtual HRESULT EnumAttachedSurfaces(LPVOID context, LPDDENUMSURFACESCALLBACK7 callback) = 0;
    // The surfaces of the chain exchange their memory and the objects stay where they are, so a
    // pointer to the back buffer remains right after a flip. A null target means the next buffer
    // in the chain.
    virtual HRESULT Flip(IDirectDrawSurface7* target, DWORD flags) = 0;
    // Searches the attached surfaces for the given capabilities; the one returned carries a
    // reference that the caller releases.
    virtual HRESULT GetAttachedSurface(LPDDSCAPS2 caps, IDirectDrawSurface7** surface) = 0;
    virtual HRESULT GetBltStatus(DWORD flags) = 0;
    virtual HRESULT GetCaps(LPDDSCAPS2 caps) = 0;
    virtual HRESULT GetClipper(IDirectDrawClipper** clipper) = 0;
    virtual HRESULT GetColorKey(DWORD flags, LPDDCOLORKEY key) = 0;
    // Every successful call needs a ReleaseDC with the same handle before the surface is used for
    // blits or locks again.
    virtual HRESULT GetDC(HDC* dc) = 0;
    virtual HRESULT GetFlipStatus(DWORD flags) = 0;
    virtual HRESULT GetPalette(IDirectDrawPalette** palette) = 0;
    virtual HRESULT GetPixelFormat(LPDDPIXELFORMAT format) = 0;
    virtual HRESULT GetSurfaceDesc(LPDDSURFACEDESC2 desc) = 0;
    virtual HRESULT GetDDInterface(LPVOID* directDraw) = 0;
    virtual HRESULT IsLost() = 0;
    // Fills in the address and pitch through `desc`. They hold only until Unlock and may differ at
    // the next lock, so they must not be kept.
    virtual HRESULT Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
    virtual HRESULT SetColorKey(DWORD flags, LPDDCOLORKEY key) = 0;
    virtual HRESULT SetPalette(IDirectDrawPalette* palette) = 0;
    virtual HRESULT Unlock(LPRECT rect) = 0;
};

struct IDirectDraw7 : public IUnknown {
    virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) = 0;
    virtual HRESULT CreatePalette(DWORD flags, LPPALETTEENTRY entries, IDirectDrawPalette** palette,
                                  IUnknown* outer) = 0;
    // `outer` exists for COM aggregation and is normally null, here as in the other creating
    // methods.
    virtual HRESULT CreateSurface(LPDDSURFACEDESC2 desc, IDirectDrawSurface7** surface, IUnknown* outer) = 0;
    virtual HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK2 callback) = 0;
    virtual HRESULT FlipToGDISurface() = 0;
    virtual HRESULT GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) = 0;
    virtual HRESULT GetDisplayMode(LPDDSURFACEDESC2 desc) = 0;
    virtual HRESULT GetAvailableVidMem(LPDDSCAPS2 caps, LPDWORD total, LPDWORD free) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
    // Comes before creating surfaces or switching the display mode; DDERR_NOCOOPERATIVELEVELSET is
    // the answer to a call made too early.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    // A refresh rate of 0 leaves the choice to the driver.
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refreshRate, DWORD flags) = 0;
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
};

// ---------------------------------------------------------------------------
// Entry points. A null GUID, or an all-zero one, names the primary display
// driver.
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags);
// The result is an untyped pointer, so the compiler cannot check that `iid` fits the variable it
// is stored in: pass IID_IDirectDraw7 for an IDirectDraw7*. The caller owns the reference it
// receives.
HRESULT DirectDrawCreateEx(GUID* guid, LPVOID* directDraw, REFIID iid, IUnknown* outer);
