/*
 * Checks the D3DX matrix functions against expected matrices worked out in the tests, then checks
 * a complete camera built from them. Points are row vectors, so a product applies its left factor
 * first and translation sits in the fourth row. The camera fixture builds view, projection and
 * their product before each of its tests, which then compare window pixels with known positions.
 */
#include <d3dx8.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// A tolerance of 0 demands equal values, though -0 still matches 0. The checks are non-fatal, so
// one run reports each element that differs.
void expectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << "row " << r << " col " << c;
}

// Keeps w undivided, so tests can check it or do the perspective divide themselves.
struct Point4 {
    float x, y, z, w;
};

// A row vector times a matrix, as the device transforms vertices.
Point4 transform(const D3DXMATRIX& m, float x, float y, float z) {
    return {x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
            x * m._13 + y * m._23 + z * m._33 + m._43, x * m._14 + y * m._24 + z * m._34 + m._44};
}

TEST(Matrices, RotationZHasCosinesAndSinesInTheirRows) {
    for (float a : {0.0f, 0.3f, kPi / 2, -2.0f, kPi}) {
        D3DXMATRIX m;
        EXPECT_EQ(D3DXMatrixRotationZ(&m, a), &m);
        float c = std::cos(a), s = std::sin(a);
        expectMatrixNear(m, D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 1e-7f);
    }
    // A quarter turn takes +x to +y: counter-clockwise as seen with +y up and +x right.
    D3DXMATRIX quarter;
    // The float nearest to a quarter turn is not exact, so its cosine is a tiny non-zero number
    // and the checks below need a tolerance.
    D3DXMatrixRotationZ(&quarter, kPi / 2);
    Point4 p = transform(quarter, 1, 0, 0);
    EXPECT_NEAR(p.x, 0, 1e-6f);
    EXPECT_NEAR(p.y, 1, 1e-6f);
}

TEST(Matrices, TranslationIsTheIdentityWithTheOffsetInTheFourthRow) {
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixTranslation(&m, 1.5f, -2.0f, 51.0f), &m);
    expectMatrixNear(m, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.5f, -2.0f, 51.0f, 1), 0);
}

TEST(Matrices, MultiplyIsTheProductEvenWhenTheOutputIsAnInput) {
    // Small whole numbers keep each float sum exact, which allows the zero tolerance below.
    // Element (0, 0) is 1 * -2 + 2 * 4 + 3 * 0 + 4 * 1 = 10.
    D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    D3DXMATRIX b(-2, 0, 1, 3, 4, 1, 0, -1, 0, 2, 5, 1, 1, -3, 2, 0);
    D3DXMATRIX expected;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a(r, k) * b(k, c);
            expected(r, c) = sum;
        }
    D3DXMATRIX out;
    EXPECT_EQ(D3DXMatrixMultiply(&out, &a, &b), &out);
    expectMatrixNear(out, expected, 0);

    // An implementation writing straight into its output would read overwritten inputs. With the
    // first operand aliased, element (0, 0) changes from 1 to 10 and element (0, 2) would come out
    // as 33 instead of 24. Each operand is aliased in turn because they are read in different
    // orders.
    D3DXMATRIX aliasFirst = a, aliasSecond = b;
    D3DXMatrixMultiply(&aliasFirst, &aliasFirst, &b);
    D3DXMatrixMultiply(&aliasSecond, &a, &aliasSecond);
    expectMatrixNear(aliasFirst, expected, 0);
    expectMatrixNear(aliasSecond, expected, 0);
}

TEST(Matrices, RotationTimesTranslationTurnsAboutTheCentreThenMoves) {
    // A sprite corner at (1, 0) of a sprite turned a quarter turn and centred at (10, 20, 51).
    D3DXMATRIX r, t, w;
    D3DXMatrixRotationZ(&r, kPi / 2);
    D3DXMatrixTranslation(&t, 10, 20, 51);
    // Rotation goes first: (1, 0) turns to (0, 1) and then moves to (10, 21). The reverse order
    // would move it to (11, 20) and swing it about the origin to (-20, 11).
    D3DXMatrixMultiply(&w, &r, &t);
    Point4 p = transform(w, 1, 0, 0);
    EXPECT_NEAR(p.x, 10, 1e-5f);
    EXPECT_NEAR(p.y, 21, 1e-5f);
    EXPECT_NEAR(p.z, 51, 1e-5f);
    EXPECT_EQ(p.w, 1);
}

TEST(Matrices, LookAtHasTheCameraAxesAsColumns) {
    struct Case {
        D3DXVECTOR3 eye, at, up;
    };
    // The first case gives the identity, the second adds roll and an eye away from the origin, and
    // the third has an up vector that is not perpendicular to the view direction.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{1, 2, 3}, {1, 2, 4}, {std::sin(-0.5f), std::cos(-0.5f), 0}},  // rolled camera
        {{-3, 4, 2}, {5, -1, 9}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        D3DXMATRIX m;
        EXPECT_EQ(D3DXMatrixLookAtLH(&m, &c.eye, &c.at, &c.up), &m);
        // z = normalise(at - eye), x = normalise(up × z), y = z × x, computed here in double.
        double z[3] = {c.at.x - c.eye.x, c.at.y - c.eye.y, c.at.z - c.eye.z};
        // Taken before z is normalised, and used again at the end as the expected depth of the
        // target. The third case gives (8, -5, 7), of length sqrt(138), about 11.75.
        double zl = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
        for (double& v : z) v /= zl;
        double x[3] = {c.up.y * z[2] - c.up.z * z[1], c.up.z * z[0] - c.up.x * z[2],
                       c.up.x * z[1] - c.up.y * z[0]};
        // The cross product is shorter than 1 when up is not perpendicular to z, so x must be
        // normalised. y needs no such step, being the product of two perpendicular unit vectors.
        double xl = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        for (double& v : x) v /= xl;
        double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2],
                       z[0] * x[1] - z[1] * x[0]};
        double e[3] = {c.eye.x, c.eye.y, c.eye.z};
        auto dot = [&](const double* v) { return v[0] * e[0] + v[1] * e[1] + v[2] * e[2]; };
        // The fourth row holds the negated projections of the eye on each axis, which cancel the
        // eye's own position.
        D3DXMATRIX expected(float(x[0]), float(y[0]), float(z[0]), 0,  //
                            float(x[1]), float(y[1]), float(z[1]), 0,  //
                            float(x[2]), float(y[2]), float(z[2]), 0,  //
                            float(-dot(x)), float(-dot(y)), float(-dot(z)), 1);
        expectMatrixNear(m, expected, 1e-5f);
        // The eye lands at the origin and the target straight ahead.
        Point4 eye = transform(m, c.eye.x, c.eye.y, c.eye.z);
        Point4 at = transform(m, c.at.x, c.at.y, c.at.z);
        EXPECT_NEAR(eye.x, 0, 1e-5f);
        EXPECT_NEAR(eye.z, 0, 1e-5f);
        EXPECT_NEAR(at.x, 0, 1e-5f);
        EXPECT_NEAR(at.y, 0, 1e-5f);
        EXPECT_NEAR(at.z, zl, 1e-4f);
    }
}

TEST(Matrices, PerspectiveFovScalesByTheCotangentAndMapsNearAndFarToZeroAndOne) {
    const float fovy = 1.0471973f, aspect = 0.75f, zn = 1.0f, zf = 100.0f;
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixPerspectiveFovLH(&m, fovy, aspect, zn, zf), &m);
    // Half of 60° has tangent 0.577, so yScale is about 1.732, and dividing by the aspect of 0.75
    // gives an x scale of about 2.309.
    float yScale = 1.0f / std::tan(fovy / 2);
    D3DXMATRIX expected(yScale / aspect, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0,
                        -zn * zf / (zf - zn), 0);
    expectMatrixNear(m, expected, 1e-6f);
    // Depth is (z - 1) * 100 / 99 / z for these planes: 0 at z = 1, and 99 * 100 / 99 / 100 = 1 at
    // z = 100.
    for (auto [z, depth] : {std::pair{zn, 0.0f}, std::pair{zf, 1.0f}}) {
        Point4 p = transform(m, 0, 0, z);
        EXPECT_NEAR(p.z / p.w, depth, 1e-6f);
        EXPECT_EQ(p.w, z);  // w is the view-space depth
    }
}

// The game's camera: eye at the origin looking along +z with +y up, 60° vertical field of view
// over a 480 × 640 window.
class GameCamera : public testing::Test {
  protected:
    void SetUp() override {
        D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1.0f);
        // The sine of -0.0 is -0.0, so up is (-0, 1, 0), an unrolled camera.
        D3DXVECTOR3 up(float(std::sin(-0.0)), float(std::cos(-0.0)), 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 1.0471973f, 0.75f, 1.0f, 100.0f);
        D3DXMatrixMultiply(&viewProjection, &view, &projection);
    }

    // Window pixel coordinates of a world point: x right from the left edge, y down from the top.
    std::pair<float, float> toWindow(float x, float y, float z) const {
        Point4 p = transform(viewProjection, x, y, z);
        // The divide needs a non-zero w, which for this camera equals the point's z. The centre
        // (0, 0) maps to (240, 320), and y is flipped because window rows grow downwards.
        return {(p.x / p.w + 1) * 0.5f * 480, (1 - p.y / p.w) * 0.5f * 640};
    }

    D3DXMATRIX view, projection, viewProjection;
};

TEST_F(GameCamera, ViewAtTheResetCameraIsTheIdentity) {
    expectMatrixNear(view, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 0);
}

TEST_F(GameCamera, PointAt22UnitsRightAtActorDepthIsJustInsideTheRightEdge) {
    // Half the visible width at depth 51 is 51 * 0.57735 * 0.75 = 22.08, so x = 22 lands near
    // pixel 479.1.
    auto [px, py] = toWindow(22.0f, 0, 51.0f);
    EXPECT_GT(px, 478.0f);
    EXPECT_LT(px, 480.0f);
    EXPECT_NEAR(py, 320.0f, 1e-3f);
}

TEST_F(GameCamera, VisibleFieldAtTheThreeSpriteDepths) {
    struct Row {
        float depth, xRange, yRange, pixelsPerUnit;
    };
    // The ranges are half extents from the centre. At depth 51, yRange is 51 * 0.57735 = 29.44 and
    // the scale is 320 / 29.44 = 10.87 pixels per unit. The same scale holds across, since 480 /
    // 640 equals the aspect.
    const Row rows[] = {
        {51.0f, 22.08f, 29.44f, 10.87f},
        {50.5f, 21.87f, 29.16f, 10.98f},
        {50.0f, 21.65f, 28.87f, 11.09f},
    };
    for (const Row& r : rows) {
        // The table's ranges are rounded to 0.01 units, about 0.05 pixel.
        auto [right, top] = toWindow(r.xRange, r.yRange, r.depth);
        auto [left, bottom] = toWindow(-r.xRange, -r.yRange, r.depth);
        EXPECT_NEAR(right, 480, 0.06f) << r.depth;
        EXPECT_NEAR(left, 0, 0.06f) << r.depth;
        EXPECT_NEAR(top, 0, 0.06f) << r.depth;
        EXPECT_NEAR(bottom, 640, 0.06f) << r.depth;
        auto [x0, y0] = toWindow(0, 0, r.depth);
        auto [x1, y1] = toWindow(1, 0, r.depth);
        EXPECT_NEAR(x1 - x0, r.pixelsPerUnit, 0.005f) << r.depth;
        EXPECT_NEAR(x0, 240, 1e-4f);
        EXPECT_NEAR(y0, 320, 1e-4f);
        EXPECT_NEAR(y1, 320, 1e-4f);
    }
}

}  // namespace
