// Flexible vertex formats: which ones the devices accept and where each
// element lies in a vertex.
#pragma once

#include "platform/d3d.h"

namespace zg::d3d {

struct VertexLayout {
    DWORD fvf = 0;
    UINT stride = 0;         // bytes per vertex
    bool transformed = false;  // D3DFVF_XYZRHW: screen x, y, z and rhw
    int normal = -1;         // byte offsets, -1 when absent
    int diffuse = -1;
    int specular = -1;
    int texCount = 0;
    int tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int texDims[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // floats per set (1 to 4)
};

// Fills the layout of a vertex format; false for a format the devices do
// not accept (no position, blend weights, reserved bits, normals on
// transformed vertices, more than 8 texture sets).
bool DescribeFvf(DWORD fvf, VertexLayout* layout);

}  // namespace zg::d3d
