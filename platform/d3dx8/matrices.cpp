/*
 * Builds the left-handed view, projection, rotation and translation matrices for row vectors,
 * where a point is multiplied from the left and the leftmost matrix in a product applies first.
 * Each builder computes its values first, then overwrites *pOut and returns the same pointer, so
 * calls can be nested. The vector helpers serve the look-at builder, which derives its axes from
 * them. Angles are in radians.
 */
#include <d3dx8.h>

#include <cmath>

#include "platform/common/matrix_product.h"

namespace {

D3DXVECTOR3 subtract(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

D3DXVECTOR3 cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A zero vector stays zero rather than turning into NaNs.
D3DXVECTOR3 normalize(const D3DXVECTOR3& v) {
    float length = std::sqrt(dot(v, v));
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

// With row vectors a positive angle turns x towards y: at a quarter turn (1, 0, 0) becomes (0, 1,
// 0).
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* pOut, float Angle) {
    float c = std::cos(Angle);
    float s = std::sin(Angle);
    *pOut = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* pOut, float x, float y, float z) {
    *pOut = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                      const D3DXMATRIX* pM2) {
    // The product is a value, so the output may alias either input.
    *pOut = platform::multiply(*pM1, *pM2);
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye,
                                      const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp) {
    D3DXVECTOR3 zAxis = normalize(subtract(*pAt, *pEye));
    // The order of the operands sets handedness: up (0, 1, 0) crossed with forward (0, 0, 1) gives
    // (1, 0, 0), and swapping them would mirror the view. If up is parallel to the view direction,
    // or eye and target coincide, the cross product is zero and so are both the x and y axes.
    D3DXVECTOR3 xAxis = normalize(cross(*pUp, zAxis));
    // Needs no normalising, since z and x are already perpendicular unit vectors.
    D3DXVECTOR3 yAxis = cross(zAxis, xAxis);
    *pOut = D3DXMATRIX(xAxis.x, yAxis.x, zAxis.x, 0,  //
                       xAxis.y, yAxis.y, zAxis.y, 0,  //
                       xAxis.z, yAxis.z, zAxis.z, 0,  //
                       -dot(xAxis, *pEye), -dot(yAxis, *pEye), -dot(zAxis, *pEye), 1);
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, float fovy, float Aspect, float zn,
                                              float zf) {
    float yScale = 1.0f / std::tan(fovy / 2.0f);
    float xScale = yScale / Aspect;
    // Maps view depth zn to 0 and zf to 1 after the divide by w, which the matrix sets to view z.
    // With zn = 1 and zf = 101 the scale is 1.01: depth 1 gives 1.01 - 1.01 = 0, and depth 101
    // gives (102.01 - 1.01) / 101 = 1. The planes must differ, or this divides by zero.
    float depthScale = zf / (zf - zn);
    *pOut = D3DXMATRIX(xScale, 0, 0, 0,      //
                       0, yScale, 0, 0,      //
                       0, 0, depthScale, 1,  //
                       0, 0, -zn * depthScale, 0);
    return pOut;
}
