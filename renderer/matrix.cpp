/*
 * Builds 4x4 float matrices in column-major order, where row r, column c sits at 4c + r, and
 * combines them into projection, camera and model transforms. matrixTranslate and matrixRotate
 * multiply the new transform on the right of an existing matrix, so a vertex meets the transform
 * of the last call first. matrixLookAt reuses matrixTranslate in place to add the move of the eye
 * after setting its rotation.
 */
#include "renderer/matrix.h"
#include "renderer/math_constants.h"

#include <cmath>
#include <cstring>

namespace orbiscape {

namespace {
// A float copy of the degree factor, so angles are converted without going through double.
constexpr float kDegToRadF = kPiF / 180.0f;
}

void matrixIdentity(float* m) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void matrixMultiply(float* result, const float* left, const float* right) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            // Entry (r, c) is the dot product of row r of left with column c of right; result is
            // written while both are still read, hence a separate array.
            for (int k = 0; k < 4; ++k) sum += left[4 * k + r] * right[4 * c + k];
            result[4 * c + r] = sum;
        }
    }
}

void matrixMultiplyVector(float* result, const float* m, const float* v) {
    for (int r = 0; r < 4; ++r) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += m[4 * k + r] * v[k];
        result[r] = sum;
    }
}

// Maps left..right, bottom..top and -nearZ..-farZ onto -1..1. For example left -2, right 2 gives
// rw 0.25, m[0] 0.5 and m[12] 0, so x = 2 lands on 1.
void matrixOrtho(float* m, float left, float right, float bottom, float top, float nearZ, float farZ) {
    const float rw = 1.0f / (right - left);
    const float rh = 1.0f / (top - bottom);
    const float rd = 1.0f / (farZ - nearZ);
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = 2.0f * rw;
    m[5] = 2.0f * rh;
    m[10] = -2.0f * rd;
    m[12] = -(right + left) * rw;
    m[13] = -(top + bottom) * rh;
    m[14] = -(farZ + nearZ) * rd;
    m[15] = 1.0f;
}

void matrixFrustum(float* m, float left, float right, float bottom, float top, float nearZ, float farZ) {
    const float rw = 1.0f / (right - left);
    const float rh = 1.0f / (top - bottom);
    const float rd = 1.0f / (nearZ - farZ);
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = 2.0f * nearZ * rw;
    m[5] = 2.0f * nearZ * rh;
    m[8] = (right + left) * rw;
    m[9] = (top + bottom) * rh;
    m[10] = (farZ + nearZ) * rd;
    // Puts -z into w, so the perspective divide shrinks distant points; m[15] stays 0.
    m[11] = -1.0f;
    m[14] = 2.0f * farZ * nearZ * rd;
}

void matrixTranslate(float* result, const float* m, float x, float y, float z) {
    // Only the first three columns are copied; the fourth becomes m x (x, y, z, 1). In place this
    // works because each step reads m[12 + i] before writing result[12 + i] and reads no other
    // column it writes.
    if (result != m) std::memcpy(result, m, 12 * sizeof(float));
    for (int i = 0; i < 4; ++i) result[12 + i] = m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i];
}

void matrixSetRotate(float* m, float angle, float x, float y, float z) {
    // Degrees to radians: 90 gives s 1 and c 0.
    const float a = angle * kDegToRadF;
    const float s = std::sin(a);
    const float c = std::cos(a);
    m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
    // Exact unit axes skip the normalisation. About z at 90 degrees, m[1] = 1 and m[4] = -1, so
    // the x axis turns onto y.
    if (x == 1.0f && y == 0.0f && z == 0.0f) {
        m[0] = 1.0f;
        m[5] = c;
        m[6] = s;
        m[9] = -s;
        m[10] = c;
        m[1] = m[2] = m[4] = m[8] = 0.0f;
    } else if (x == 0.0f && y == 1.0f && z == 0.0f) {
        m[5] = 1.0f;
        m[0] = c;
        m[8] = s;
        m[2] = -s;
        m[10] = c;
        m[1] = m[4] = m[6] = m[9] = 0.0f;
    } else if (x == 0.0f && y == 0.0f && z == 1.0f) {
        m[10] = 1.0f;
        m[0] = c;
        m[1] = s;
        m[4] = -s;
        m[5] = c;
        m[2] = m[6] = m[8] = m[9] = 0.0f;
    } else {
        const float len = vectorLength(x, y, z);
        // Other axes are scaled to unit length first; the general formula assumes a unit axis.
        if (len != 1.0f) {
            x /= len;
            y /= len;
            z /= len;
        }
        const float n = 1.0f - c;
        m[0] = x * x * n + c;
        m[1] = x * y * n + z * s;
        m[2] = x * z * n - y * s;
        m[4] = x * y * n - z * s;
        m[5] = y * y * n + c;
        m[6] = y * z * n + x * s;
        m[8] = x * z * n + y * s;
        m[9] = y * z * n - x * s;
        m[10] = z * z * n + c;
    }
}

void matrixRotate(float* result, const float* m, float angle, float x, float y, float z) {
    float rotation[16];
    float product[16];
    matrixSetRotate(rotation, angle, x, y, z);
    matrixMultiply(product, m, rotation);
    // The product goes through a temporary, so result may be m.
    std::memcpy(result, product, sizeof(product));
}

void matrixLookAt(float* m, const float* eye, const float* centre, const float* up) {
    float f[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
    const float fl = vectorLength(f[0], f[1], f[2]);
    for (float& v : f) v /= fl;
    // s = f x up is the camera's right; u = s x f its true up.
    float s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    const float sl = vectorLength(s[0], s[1], s[2]);
    for (float& v : s) v /= sl;
    const float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    // s, u and -f become the rows of the rotation, so the view looks down -z.
    m[0] = s[0];
    m[4] = s[1];
    m[8] = s[2];
    m[1] = u[0];
    m[5] = u[1];
    m[9] = u[2];
    m[2] = -f[0];
    m[6] = -f[1];
    m[10] = -f[2];
    m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
    // Moves the eye to the origin before the rotation applies.
    matrixTranslate(m, m, -eye[0], -eye[1], -eye[2]);
}

float vectorLength(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace orbiscape
