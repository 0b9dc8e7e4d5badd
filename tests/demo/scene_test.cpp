// The scene's pure pieces: the back-to-front orders, the arrow quads and the
// sky sphere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../textures/log_capture.h"
#include "demo/maze.h"
#include "demo/scene.h"

namespace {

std::vector<int> Order(float coordinate) {
    int order[5];
    AxisDrawOrder(coordinate, order);
    return std::vector<int>(order, order + 5);
}

TEST(AxisDrawOrder, FarthestCellsFirstAndTheEyesCellLast) {
    struct Case {
        float coordinate;
        std::vector<int> order;
    };
    const Case cases[] = {
        {0.0f, {0, 1, 4, 3, 2}},       // the middle cell
        {-2000.0f, {4, 3, 2, 1, 0}},   // outside, in front of the maze
        {-500.0f, {4, 3, 2, 1, 0}},    // on the near face: the first cell
        {2000.0f, {0, 1, 2, 3, 4}},    // outside, beyond the far face
        {500.0f, {0, 1, 2, 3, 4}},     // on the far face: the last cell
        {150.0f, {0, 1, 2, 4, 3}},     // cell 3 spans 100 to 300
        {-299.0f, {0, 4, 3, 2, 1}},    // cell 1 spans -300 to -100
    };
    for (const Case& c : cases) EXPECT_EQ(Order(c.coordinate), c.order) << c.coordinate;
}

TEST(SideCode, TellsWhichSideOfTheCellTheEyeIsOn) {
    // Cell 2 spans -100 to 100; both comparisons are strict.
    EXPECT_EQ(SideCode(100.5f, 2), 0);
    EXPECT_EQ(SideCode(100.0f, 2), 1);
    EXPECT_EQ(SideCode(-100.0f, 2), 1);
    EXPECT_EQ(SideCode(-100.5f, 2), 2);
    EXPECT_EQ(SideCode(-400.0f, 0), 1);
    EXPECT_EQ(SideCode(-400.0f, 4), 2);
    EXPECT_EQ(SideCode(450.0f, 0), 0);
}

TEST(FaceOrder, EveryRowDrawsEachFaceOnce) {
    for (int s = 0; s < 27; ++s) {
        std::vector<int> faces(FaceOrder[s], FaceOrder[s] + 6);
        std::sort(faces.begin(), faces.end());
        EXPECT_EQ(faces, (std::vector<int>{0, 1, 2, 3, 4, 5})) << "row " << s;
    }
    // With the eye inside the cell every face is as near as any other; the
    // row for "inside" on all three axes is the plain reverse order.
    EXPECT_EQ(std::vector<int>(FaceOrder[13], FaceOrder[13] + 6), (std::vector<int>{5, 4, 3, 2, 1, 0}));
}

struct Rect {
    float left, top, right, bottom;
};
Rect Bounds(const ScreenVertex v[4]) {
    Rect r{v[0].x, v[0].y, v[0].x, v[0].y};
    for (int n = 1; n < 4; ++n) {
        r.left = std::min(r.left, v[n].x);
        r.top = std::min(r.top, v[n].y);
        r.right = std::max(r.right, v[n].x);
        r.bottom = std::max(r.bottom, v[n].y);
    }
    return r;
}

TEST(ArrowVertices, QuadsStandNearTheTopRightCornerOfAn800PixelTarget) {
    // b = 800 - 152 = 648.
    struct Case {
        int code;
        Rect rect;
    };
    const Case cases[] = {
        {8, {584, -8, 712, 120}},
        {2, {584, 184, 712, 312}},
        {4, {488, 88, 616, 216}},
        {6, {680, 88, 808, 216}},
    };
    for (const Case& c : cases) {
        ScreenVertex v[4];
        ASSERT_EQ(ArrowVertices(c.code, 800.0f, v), 1);
        const Rect r = Bounds(v);
        EXPECT_FLOAT_EQ(r.left, c.rect.left) << c.code;
        EXPECT_FLOAT_EQ(r.top, c.rect.top) << c.code;
        EXPECT_FLOAT_EQ(r.right, c.rect.right) << c.code;
        EXPECT_FLOAT_EQ(r.bottom, c.rect.bottom) << c.code;
        for (const ScreenVertex& vertex : v) {
            EXPECT_FLOAT_EQ(vertex.z, 0.001f);
            EXPECT_FLOAT_EQ(vertex.rhw, 0.009f);
            EXPECT_EQ(vertex.diffuse, 0xFFFFFFFFu);
            EXPECT_EQ(vertex.specular, 0xFF000000u);
        }
    }
    ScreenVertex v[4];
    for (int code : {0, -1, 1, 5, 7, 9}) EXPECT_EQ(ArrowVertices(code, 800.0f, v), 0) << code;
}

// The image points up. Where the image's tip (its top edge, v near 0) lands on
// screen tells the direction the arrow points.
TEST(ArrowVertices, TextureCoordinatesTurnTheImageToTheArrowsDirection) {
    struct Case {
        int code;
        float dx, dy;  // screen direction of the tip from the quad's centre
    };
    const Case cases[] = {{8, 0, -1}, {2, 0, 1}, {4, -1, 0}, {6, 1, 0}};
    for (const Case& c : cases) {
        ScreenVertex v[4];
        ASSERT_EQ(ArrowVertices(c.code, 640.0f, v), 1);
        const Rect r = Bounds(v);
        const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        // The two vertices with the smallest v hold the image's top edge.
        float tipX = 0, tipY = 0;
        for (const ScreenVertex& vertex : v)
            if (vertex.v < 0.5f) tipX += vertex.x / 2, tipY += vertex.y / 2;
        EXPECT_FLOAT_EQ((tipX - cx) / 64.0f, c.dx) << c.code;
        EXPECT_FLOAT_EQ((tipY - cy) / 64.0f, c.dy) << c.code;
    }
}

TEST(CreateSphere, TenRingsOfTenSegmentsMakeOneStripOf220Vertices) {
    MazeVertex* vertices = nullptr;
    int count = 0;
    CreateSphere(10, 10, 10000.0f, &vertices, &count);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(count, 220);
    // Vertex 0: the top pole, u 0, v 0; its normal is the position.
    EXPECT_NEAR(vertices[0].x, 0.0f, 1e-3);
    EXPECT_NEAR(vertices[0].y, 10000.0f, 1e-3);
    EXPECT_NEAR(vertices[0].z, 0.0f, 1e-3);
    EXPECT_FLOAT_EQ(vertices[0].ny, vertices[0].y);
    EXPECT_FLOAT_EQ(vertices[0].u, 0.0f);
    EXPECT_FLOAT_EQ(vertices[0].v, 0.0f);
    // Vertex 1: the next ring at phi = 0.314159, theta 0; v = 8 / 10.
    EXPECT_NEAR(vertices[1].x, 0.0f, 1e-3);
    EXPECT_NEAR(vertices[1].y, 10000.0f * std::cos(0.314159), 0.05);
    EXPECT_NEAR(vertices[1].z, 10000.0f * std::sin(0.314159), 0.05);
    EXPECT_FLOAT_EQ(vertices[1].v, 0.8f);
    // Vertex 3: segment 1 of the second ring, theta = 0.628318, u = -0.8.
    EXPECT_NEAR(vertices[3].x, 10000.0f * std::sin(0.314159) * std::sin(0.628318), 0.05);
    EXPECT_NEAR(vertices[3].z, 10000.0f * std::sin(0.314159) * std::cos(0.628318), 0.05);
    EXPECT_FLOAT_EQ(vertices[3].u, -0.8f);
    // The last vertex closes the seam at the bottom pole: u -8, v 8.
    EXPECT_NEAR(vertices[219].y, -10000.0f, 0.05);
    EXPECT_FLOAT_EQ(vertices[219].u, -8.0f);
    EXPECT_FLOAT_EQ(vertices[219].v, 8.0f);
    for (int n = 0; n < count; ++n) {
        const MazeVertex& v = vertices[n];
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 10000.0f, 0.1f) << n;
    }
    FreeSphere(&vertices);
    EXPECT_EQ(vertices, nullptr);
    FreeSphere(&vertices);  // a second free does nothing
}

TEST(CreateSphere, BadParametersLogAndLeaveTheOutputsAlone) {
    LogCapture log;
    struct Case {
        int rings, segments;
    };
    for (const Case c : {Case{2, 10}, Case{10, 3}, Case{0, 0}}) {
        log.Clear();
        MazeVertex* vertices = nullptr;
        int count = -7;
        CreateSphere(c.rings, c.segments, 1.0f, &vertices, &count);
        EXPECT_EQ(vertices, nullptr);
        EXPECT_EQ(count, -7);
        EXPECT_EQ(log.Text(), "CreateSphere : Bad parameters\n");
    }
    log.Clear();
    int count = 0;
    CreateSphere(10, 10, 1.0f, nullptr, &count);
    EXPECT_EQ(log.Text(), "CreateSphere : Bad parameters\n");
}

}  // namespace
