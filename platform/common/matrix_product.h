#pragma once
// The 4 x 4 product in the row-vector convention (a then b), shared by the device's
// world-view-projection and D3DXMatrixMultiply so that both round alike. Over any matrix type
// with a float m[4][4], so the D3DX of the Windows build uses it with the real headers too.

namespace platform {

template <class Matrix>
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] +
                          a.m[r][3] * b.m[3][c];
    return out;
}

}  // namespace platform
