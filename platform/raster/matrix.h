// 4×4 matrices as the platform's 3D device lays them out: row vectors, a point
// p becomes p·m, the translation in the last row. The one home of matrix
// products and the normal transform for both renderers, the device and the
// demo. Standard library only.
#pragma once

namespace zg::raster {

struct Matrix {
  float m[4][4];
  static Matrix Identity();
};
// a·b: a applied first, then b.
Matrix Multiply(const Matrix& a, const Matrix& b);
// The normal transform of m: the inverse of its upper 3×3, transposed, laid
// out so that a row vector n becomes n·out (out'_j = Σ_i n_i·out[i][j]), as
// positions become p·m. Both renderers transform normals with it. A singular
// m gives its own upper 3×3.
void NormalMatrix(const Matrix& m, float out[3][3]);

}  // namespace zg::raster
