/*
 * Turns a vertex format code into byte offsets by walking the elements in their order in memory
 * and adding up their sizes; the final sum is the stride. A false result can leave the layout
 * partly filled, so callers must ignore it then.
 */
#include "platform/d3d/fvf.h"

namespace zg::d3d {

bool DescribeFvf(DWORD fvf, VertexLayout* layout) {
    *layout = VertexLayout{};
    layout->fvf = fvf;
    if (fvf & (D3DFVF_RESERVED0 | D3DFVF_RESERVED2)) return false;
    DWORD position = fvf & D3DFVF_POSITION_MASK;
    UINT offset = 0;
    if (position == D3DFVF_XYZ) {
        offset = 12;
    } else if (position == D3DFVF_XYZRHW) {
        offset = 16;
        layout->transformed = true;
        if (fvf & (D3DFVF_NORMAL | D3DFVF_RESERVED1)) return false;
    } else {
        return false;  // no position, or blend weights (no vertex blending here)
    }
    if (fvf & D3DFVF_NORMAL) {
        layout->normal = static_cast<int>(offset);
        offset += 12;
    }
    // The reserved DWORD takes space but gets no offset of its own. Position, this, diffuse,
    // specular and one two-float set give 12 + 4 + 4 + 4 + 8 = 32 bytes.
    if (fvf & D3DFVF_RESERVED1) offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        layout->diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout->specular = static_cast<int>(offset);
        offset += 4;
    }
    int sets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (sets > 8) return false;
    // Size bits of sets that do not exist must be clear.
    DWORD sizeBits = fvf >> 16;
    if (sets < 8 && (sizeBits >> (2 * sets)) != 0) return false;
    // Indexed by the two-bit size code; code 0 means two floats, so a format without size bits
    // gets ordinary u, v pairs.
    static const int kDims[4] = {2, 3, 4, 1};  // D3DFVF_TEXTUREFORMAT2, 3, 4, 1
    layout->texCount = sets;
    for (int i = 0; i < sets; ++i) {
        layout->tex[i] = static_cast<int>(offset);
        layout->texDims[i] = kDims[(sizeBits >> (2 * i)) & 3];
        offset += 4u * static_cast<UINT>(layout->texDims[i]);
    }
    layout->stride = offset;
    return true;
}

}  // namespace zg::d3d
