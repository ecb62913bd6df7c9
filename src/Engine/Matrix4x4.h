#pragma once
// A 4x4 float matrix in column-vector convention (a point p maps to M * p): translation in the fourth column.
// Translation-rotation-scale, general inverse, perspective projection, look-at and point/vector transforms.
// Plain value; any thread. A singular matrix inverts to all zeros; singular means a determinant below 1e-5 of
// the product of the column lengths, so float rounding of a dependent column counts as singular.
#include <array>

#include "Engine/MathTypes.h"

namespace Engine {

struct Matrix4x4 {
    // m[row][column]
    std::array<std::array<float, 4>, 4> m{};

    constexpr float operator()(int row, int column) const { return m[row][column]; }
    constexpr float& operator()(int row, int column) { return m[row][column]; }
    bool operator==(const Matrix4x4&) const = default;

    static Matrix4x4 Identity();
    static Matrix4x4 Zero() { return {}; }
    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Rotate(Quaternion q);
    static Matrix4x4 Scale(Vector3 s);
    static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
    // A perspective projection to clip space with depth -1..1 (fovY in degrees); the camera looks down -Z.
    static Matrix4x4 Perspective(float fovY, float aspect, float zNear, float zFar);
    // A world-to-camera matrix for a camera at `eye` looking at `target` (camera space looks down -Z).
    static Matrix4x4 LookAt(Vector3 eye, Vector3 target, Vector3 up);

    Matrix4x4 operator*(const Matrix4x4& o) const;
    Vector4 operator*(Vector4 v) const;
    Matrix4x4 Transpose() const;
    float Determinant() const;
    Matrix4x4 Inverse() const;
    Vector4 GetColumn(int column) const { return {m[0][column], m[1][column], m[2][column], m[3][column]}; }
    void SetColumn(int column, Vector4 v);

    // Full projective transform (divides by w).
    Vector3 MultiplyPoint(Vector3 p) const;
    // Affine transform (ignores the bottom row).
    Vector3 MultiplyPoint3x4(Vector3 p) const;
    Vector3 MultiplyVector(Vector3 v) const;
};

}  // namespace Engine
