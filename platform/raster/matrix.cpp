// Matrix products and the normal transform (see matrix.h).
#include "platform/raster/matrix.h"

namespace zg::raster {

Matrix Matrix::Identity() {
  Matrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
  return m;
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
  return r;
}

void NormalMatrix(const Matrix& m, float out[3][3]) {
  const float(*a)[4] = m.m;
  // cof[i][j] is the cofactor of a[i][j]. The inverse is cofᵀ / det, so the
  // inverse transpose is cof / det itself.
  const float cof[3][3] = {
      {a[1][1] * a[2][2] - a[1][2] * a[2][1], a[1][2] * a[2][0] - a[1][0] * a[2][2],
       a[1][0] * a[2][1] - a[1][1] * a[2][0]},
      {a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0],
       a[0][1] * a[2][0] - a[0][0] * a[2][1]},
      {a[0][1] * a[1][2] - a[0][2] * a[1][1], a[0][2] * a[1][0] - a[0][0] * a[1][2],
       a[0][0] * a[1][1] - a[0][1] * a[1][0]}};
  const float det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
  if (det == 0) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out[i][j] = a[i][j];
    return;
  }
  // A row vector n becomes n·(M⁻¹)ᵀ: n'_j = Σ_i n_i·out[i][j] with
  // out[i][j] = (M⁻¹)ᵀ[i][j] = cof[i][j] / det.
  const float inv = 1.0f / det;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = cof[i][j] * inv;
}

}  // namespace zg::raster
