// 4x4 matrix operations; the inverse of an affine matrix is the adjugate of its linear part, of any other
// Gauss-Jordan elimination with partial pivoting, both in double.
// Pure functions on values; any thread.
#include "Engine/Matrix4x4.h"

#include <cmath>
#include <utility>

namespace Engine {

Matrix4x4 Matrix4x4::Identity() {
    Matrix4x4 r;
    // Only the diagonal is written, so this counts on a default Matrix4x4 starting out all zero.
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
    return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
    Matrix4x4 r = Identity();
    // Indices are row, then column: vectors are columns multiplied on the right, so the
    // translation sits in the last column.
    r.m[0][3] = t.x;
    r.m[1][3] = t.y;
    r.m[2][3] = t.z;
    return r;
}

Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
    // The formulas below hold for unit quaternions only; another length would distort the matrix.
    q = q.Normalized();
    Matrix4x4 r = Identity();
    r.m[0][0] = 1 - 2 * (q.y * q.y + q.z * q.z);
    r.m[0][1] = 2 * (q.x * q.y - q.w * q.z);
    r.m[0][2] = 2 * (q.x * q.z + q.w * q.y);
    r.m[1][0] = 2 * (q.x * q.y + q.w * q.z);
    r.m[1][1] = 1 - 2 * (q.x * q.x + q.z * q.z);
    r.m[1][2] = 2 * (q.y * q.z - q.w * q.x);
    r.m[2][0] = 2 * (q.x * q.z - q.w * q.y);
    r.m[2][1] = 2 * (q.y * q.z + q.w * q.x);
    r.m[2][2] = 1 - 2 * (q.x * q.x + q.y * q.y);
    return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
    Matrix4x4 r = Identity();
    r.m[0][0] = s.x;
    r.m[1][1] = s.y;
    r.m[2][2] = s.z;
    return r;
}

// Applied right to left: scale, rotate, translate. With t = (5, 0, 0), no rotation and s = (2, 2,
// 2), the point (1, 0, 0) goes to (7, 0, 0).
Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion q, Vector3 s) { return Translate(t) * Rotate(q) * Scale(s); }

// Takes fovY in degrees and looks down -Z; after the divide by w = -z, depth runs from -1 at zNear
// to 1 at zFar. With planes 1 and 3, m[2][2] is -2 and m[2][3] is -3, so z = -3 gives 3 / 3 = 1.
// The planes must differ, or the depth terms divide by zero.
Matrix4x4 Matrix4x4::Perspective(float fovY, float aspect, float zNear, float zFar) {
    Matrix4x4 r;
    float f = 1.0f / std::tan(fovY * 0.017453292f * 0.5f);
    r.m[0][0] = aspect != 0 ? f / aspect : 0;
    r.m[1][1] = f;
    r.m[2][2] = (zFar + zNear) / (zNear - zFar);
    r.m[2][3] = 2 * zFar * zNear / (zNear - zFar);
    r.m[3][2] = -1;
    return r;
}

Matrix4x4 Matrix4x4::LookAt(Vector3 eye, Vector3 target, Vector3 up) {
    // Camera space is right-handed with -Z forward: its Z axis points away from the target.
    Quaternion look = Quaternion::LookRotation(target - eye, up);
    // LookRotation points +Z at the target, so the -1 scale flips that axis to suit Perspective.
    // The inverse then turns camera-to-world into the view matrix.
    Matrix4x4 cameraToWorld = TRS(eye, look, {1, 1, -1});
    return cameraToWorld.Inverse();
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += m[i][k] * o.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

Vector4 Matrix4x4::operator*(Vector4 v) const {
    float in[4] = {v.x, v.y, v.z, v.w}, out[4];
    for (int i = 0; i < 4; ++i) out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2] + m[i][3] * in[3];
    return {out[0], out[1], out[2], out[3]};
}

Matrix4x4 Matrix4x4::Transpose() const {
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m[j][i];
    return r;
}

// Reduces a double copy to upper triangular form and multiplies the pivots. Subtracting a multiple
// of one row from another leaves the determinant unchanged, while each row swap flips its sign.
float Matrix4x4::Determinant() const {
    double a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i][j] = m[i][j];
    double det = 1;
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        // The largest candidate is zero, so the whole remaining column is zero and the matrix is
        // singular.
        if (a[pivot][c] == 0) return 0;
        if (pivot != c) {
            std::swap(a[pivot], a[c]);
            det = -det;
        }
        det *= a[c][c];
        for (int r = c + 1; r < 4; ++r) {
            double f = a[r][c] / a[c][c];
            for (int k = c; k < 4; ++k) a[r][k] -= f * a[c][k];
        }
    }
    return static_cast<float>(det);
}

namespace {

// A matrix is singular, for its inverse, when its determinant is this small against the product of its
// columns' lengths (Hadamard's bound on the determinant). The test follows the matrix's own scale: a thin
// axis or a far translation stays regular, while columns that rounding left barely independent (a rank lost in
// float arithmetic, where exact arithmetic has a zero pivot) count as singular.
constexpr double kSingular = 1e-5;

double ColumnLength(const double (*a)[8], int column, int rows) {
    double s = 0;
    for (int r = 0; r < rows; ++r) s += a[r][column] * a[r][column];
    return std::sqrt(s);
}

// True when |det| is not clearly above the bound (NaN included).
bool Singular(double det, double bound) { return !(std::fabs(det) > kSingular * bound); }

}  // namespace

Matrix4x4 Matrix4x4::Inverse() const {
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    bool affine = m[3][0] == 0 && m[3][1] == 0 && m[3][2] == 0 && m[3][3] == 1;
    if (affine) {
        // The linear part by its adjugate; the translation's size has no bearing on regularity.
        double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
        double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
        double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
        double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
        if (Singular(det, ColumnLength(a, 0, 3) * ColumnLength(a, 1, 3) * ColumnLength(a, 2, 3))) return Zero();
        double inv[3][3] = {
            {c00, a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][1] * a[1][2] - a[0][2] * a[1][1]},
            {c01, a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][2] * a[1][0] - a[0][0] * a[1][2]},
            {c02, a[0][1] * a[2][0] - a[0][0] * a[2][1], a[0][0] * a[1][1] - a[0][1] * a[1][0]},
        };
        Matrix4x4 r = Identity();
        for (int i = 0; i < 3; ++i) {
            double t = 0;
            for (int j = 0; j < 3; ++j) {
                r.m[i][j] = static_cast<float>(inv[i][j] / det);
                t -= inv[i][j] / det * a[j][3];
            }
            r.m[i][3] = static_cast<float>(t);
        }
        return r;
    }
    double bound = ColumnLength(a, 0, 4) * ColumnLength(a, 1, 4) * ColumnLength(a, 2, 4) * ColumnLength(a, 3, 4);
    double det = 1;
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (a[pivot][c] == 0) return Zero();
        if (pivot != c) {
            std::swap(a[pivot], a[c]);
            det = -det;
        }
        det *= a[c][c];
        double inv = 1.0 / a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == c || a[r][c] == 0) continue;
            double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    if (Singular(det, bound)) return Zero();
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(a[i][j + 4]);
    return r;
}

void Matrix4x4::SetColumn(int column, Vector4 v) {
    // `column` must be 0 to 3; it is not checked.
    m[0][column] = v.x;
    m[1][column] = v.y;
    m[2][column] = v.z;
    m[3][column] = v.w;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    Vector4 r = *this * Vector4{p.x, p.y, p.z, 1};
    // A w of 0 has no finite point, so the coordinates are returned undivided.
    float w = r.w != 0 ? r.w : 1;
    return {r.x / w, r.y / w, r.z / w};
}

// Skips the bottom row and the divide, so it matches MultiplyPoint only when that row is (0, 0, 0,
// 1), as in a TRS matrix but not a Perspective one.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

// Leaves out the last column, so translation does not move a direction; scale still changes its
// length.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

}  // namespace Engine
