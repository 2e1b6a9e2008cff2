// 4x4 matrix and 4-vector helpers in 32-bit floats, column-major (element of row r,
// column c at 4c + r, as OpenGL takes it untransposed); angles in degrees.
#pragma once

namespace orbiscape {

void matrixIdentity(float* m);
// result = left x right; result must be a third array.
void matrixMultiply(float* result, const float* left, const float* right);
void matrixMultiplyVector(float* result, const float* m, const float* v);
void matrixOrtho(float* m, float left, float right, float bottom, float top, float nearZ, float farZ);
void matrixFrustum(float* m, float left, float right, float bottom, float top, float nearZ, float farZ);
// result = m x translation(x, y, z); result may be m itself.
void matrixTranslate(float* result, const float* m, float x, float y, float z);
void matrixSetRotate(float* m, float angle, float x, float y, float z);
// result = m x rotation(angle, x, y, z); result may be m itself.
void matrixRotate(float* result, const float* m, float angle, float x, float y, float z);
void matrixLookAt(float* m, const float* eye, const float* centre, const float* up);
float vectorLength(float x, float y, float z);

}  // namespace orbiscape
