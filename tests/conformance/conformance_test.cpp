// The conformance table: every row drawn by the rasterizer, the OpenGL
// renderer and the reference (Mesa's fixed-function OpenGL), and each of the
// two renderers compared with the reference over the pixels away from
// triangle edges (edge rules differ between the two conventions; the
// reference marks every pixel within one pixel of an edge). A row holds at
// a PSNR of at least its bound (45 dB) and a worst channel difference of at
// most its stated number of levels. Without the reference's context the
// test fails: the table is the point of the test.
//
// A failing row writes the three pictures and the differences into
// gl_cross_check/ in the build tree (every row does with
// ZIGGURAT_CONFORMANCE_PICTURES=1). ZIGGURAT_CONFORMANCE_TABLE=path writes
// the table of figures as Markdown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "platform/gl/gl_renderer.h"
#include "tests/conformance/rows.h"
#include "tests/gl/cross_check.h"
#include "tests/gl/surface_picture.h"
#include "reference/reference_renderer.h"

namespace zg::conformance {
namespace {

struct Figures {
  double psnr = INFINITY;
  uint32_t worst = 0;
  size_t compared = 0;
};

// PSNR over the colour channels and the largest channel difference, over
// the pixels the mask leaves (mask 0).
Figures CompareAwayFromEdges(const gltest::Picture& a, const gltest::Picture& b, const std::vector<uint8_t>& edges) {
  Figures f;
  double squares = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (edges[i]) continue;
    ++f.compared;
    for (int c = 0; c < 3; ++c) {
      int d = static_cast<int>((a.pixels[i] >> (8 * c)) & 255) - static_cast<int>((b.pixels[i] >> (8 * c)) & 255);
      squares += static_cast<double>(d) * d;
      f.worst = std::max(f.worst, static_cast<uint32_t>(std::abs(d)));
    }
  }
  if (f.compared && squares > 0) f.psnr = 10 * std::log10(255.0 * 255.0 * 3.0 * static_cast<double>(f.compared) / squares);
  return f;
}

std::string Slug(const std::string& name) {
  std::string s;
  for (char c : name) s += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return s;
}

std::string Decibels(double psnr) {
  if (std::isinf(psnr)) return "identical";
  std::ostringstream o;
  o << std::fixed << std::setprecision(1) << psnr;
  return o.str();
}

class Conformance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    reference_ = reference::Renderer::Create(&why).release();
    referenceWhy_ = why;
    gl_ = gl::Renderer::Create(&why).release();
    glWhy_ = why;
  }
  static void TearDownTestSuite() {
    delete reference_;
    delete gl_;
    reference_ = nullptr;
    gl_ = nullptr;
  }
  static reference::Renderer* reference_;
  static gl::Renderer* gl_;
  static std::string referenceWhy_, glWhy_;
};
reference::Renderer* Conformance::reference_ = nullptr;
gl::Renderer* Conformance::gl_ = nullptr;
std::string Conformance::referenceWhy_, Conformance::glWhy_;

TEST_F(Conformance, EveryRowMatchesTheReference) {
  ASSERT_NE(reference_, nullptr) << "no reference renderer: " << referenceWhy_;
  ASSERT_NE(gl_, nullptr) << "no OpenGL renderer: " << glWhy_;
  std::ostringstream table;
  table << "| row | rasterizer dB | worst | OpenGL dB | worst | pixels compared | rule |\n|---|---|---|---|---|---|---|\n";
  const std::vector<Row> rows = ConformanceRows();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Surface ref(kSize, kSize, row.format, DepthFormat::D24S8), soft(kSize, kSize, row.format, DepthFormat::D24S8),
        hard(kSize, kSize, row.format, DepthFormat::D24S8);
    Replay(*reference_, row, ref);
    raster::Renderer software(1);
    Replay(software, row, soft);
    Replay(*gl_, row, hard);
    gltest::Picture r = gltest::PictureOf(ref), s = gltest::PictureOf(soft), g = gltest::PictureOf(hard);
    const std::vector<uint8_t>& edges = reference_->EdgeMask();
    Figures fs = CompareAwayFromEdges(s, r, edges), fg = CompareAwayFromEdges(g, r, edges);
    table << "| " << row.name << " | " << Decibels(fs.psnr) << " | " << fs.worst << " | " << Decibels(fg.psnr) << " | "
          << fg.worst << " | " << fs.compared << " | " << row.rule << " |\n";
    bool softOk = fs.psnr >= row.minPsnr && fs.worst <= row.worstLevels;
    bool glOk = fg.psnr >= row.minPsnr && fg.worst <= row.worstLevels;
    EXPECT_TRUE(softOk) << "rasterizer: " << Decibels(fs.psnr) << " dB, worst " << fs.worst << " levels";
    EXPECT_TRUE(glOk) << "OpenGL renderer: " << Decibels(fg.psnr) << " dB, worst " << fg.worst << " levels";
    EXPECT_GT(fs.compared, static_cast<size_t>(kSize * kSize / 4)) << "too few pixels away from edges";
    if (!softOk || !glOk || std::getenv("ZIGGURAT_CONFORMANCE_PICTURES")) {
      gltest::WriteDifference("conformance_" + Slug(row.name) + "_rasterizer", s, r);
      gltest::WriteDifference("conformance_" + Slug(row.name) + "_opengl", g, r);
    }
  }
  std::cout << table.str();
  if (const char* path = std::getenv("ZIGGURAT_CONFORMANCE_TABLE")) std::ofstream(path) << table.str();
}

}  // namespace
}  // namespace zg::conformance
