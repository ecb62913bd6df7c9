// Quaternion conversions: Euler angles (Z, then X, then Y, in degrees), axis-angle and look rotations.
// Pure functions on values; any thread.
#include "Engine/MathTypes.h"

#include <algorithm>
#include <cstdio>

namespace Engine {

namespace {
constexpr float kDeg2Rad = 0.017453292f;
constexpr float kRad2Deg = 57.29578f;
// Below this |cos x| (x within about 0.115 degrees of a pole) Y and Z can no longer be told apart in float: the
// quaternion's rounding alone would move them by more than 0.01 degrees.
constexpr double kGimbalCos = 2e-3;

// fmod keeps the sign of its input, so -90 stays -90 and then becomes 270.
float Wrap360(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a < 0) a += 360.0f;
    // A tiny negative such as -1e-6 rounds to exactly 360 when 360 is added; this brings it back
    // to 0.
    if (a >= 360.0f) a -= 360.0f;
    return a;
}
}  // namespace

std::string Vector3::ToString() const {
    char buf[96];
    // Very large components can exceed the buffer; snprintf then cuts the text short but still
    // terminates it.
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", static_cast<double>(x), static_cast<double>(y),
                  static_cast<double>(z));
    return buf;
}

Quaternion Quaternion::Normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    if (m < 1e-12f) return Identity();
    return {x / m, y / m, z / m, w / m};
}

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
    float hx = ex * kDeg2Rad * 0.5f, hy = ey * kDeg2Rad * 0.5f, hz = ez * kDeg2Rad * 0.5f;
    Quaternion qx{std::sin(hx), 0, 0, std::cos(hx)};
    Quaternion qy{0, std::sin(hy), 0, std::cos(hy)};
    Quaternion qz{0, 0, std::sin(hz), std::cos(hz)};
    // The rightmost factor acts first, which gives the order Z, X, Y. Euler(0, 90, 0) has hy at 45
    // degrees and yields about (0, 0.707, 0, 0.707).
    return qy * qx * qz;
}

Vector3 Quaternion::EulerAngles() const {
    Quaternion n = Normalized();
    // Rotation matrix elements needed for R = Ry * Rx * Rz, in double so that only the quaternion's own
    // rounding limits the angles.
    double x = n.x, y = n.y, z = n.z, w = n.w;
    double m00 = 1 - 2 * (y * y + z * z);
    double m02 = 2 * (x * z + w * y);
    double m10 = 2 * (x * y + w * z);
    double m11 = 1 - 2 * (x * x + z * z);
    double m12 = 2 * (y * z - w * x);
    double m20 = 2 * (x * z - w * y);
    double m22 = 1 - 2 * (x * x + y * y);
    // |cos x| from the Z column's terms, accurate near the poles where asin is not.
    double cx = std::hypot(m10, m11);
    double ax = std::atan2(-m12, cx), ay, az;
    if (cx >= kGimbalCos) {
        ay = std::atan2(m02, m22);
        az = std::atan2(m10, m11);
    } else {
        // At the pole Y and Z turn about the same axis: the turn is read as Y alone.
        ay = std::atan2(-m20, m00);
        az = 0;
    }
    constexpr double kToDegrees = 57.29577951308232;
    return {Wrap360(static_cast<float>(ax * kToDegrees)), Wrap360(static_cast<float>(ay * kToDegrees)),
            Wrap360(static_cast<float>(az * kToDegrees))};
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.Normalized();
    if (n == Vector3::Zero()) return Identity();
    float h = degrees * kDeg2Rad * 0.5f, s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

// Each branch divides by four times the component it takes from the diagonal, chosen so that s
// stays well away from zero. A half turn about Y has diagonal (-1, 1, -1) and trace -1, so the
// third branch gets s = 4 and returns (0, 1, 0, 0).
Quaternion Quaternion::FromAxes(Vector3 r, Vector3 u, Vector3 f) {
    // Columns r, u, f of the rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards) {
    Vector3 f = forward.Normalized();
    if (f == Vector3::Zero()) return Identity();
    Vector3 r = Vector3::Cross(upwards, f).Normalized();
    if (r == Vector3::Zero()) {
        // Up parallel to forward: take the world axis least aligned with forward as up.
        Vector3 alt = std::fabs(f.y) < 0.9f ? Vector3::Up() : Vector3::Forward();
        r = Vector3::Cross(alt, f).Normalized();
    }
    // Recomputed from f and r because `upwards` need not be perpendicular to forward; both are
    // unit length and at right angles, so u needs no normalizing.
    Vector3 u = Vector3::Cross(f, r);
    return FromAxes(r, u, f);
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // q and -q are the same rotation, hence the absolute value; the cap keeps acos in its domain.
    float d = std::min(std::fabs(Dot(a.Normalized(), b.Normalized())), 1.0f);
    // Angles below roughly 0.16 degrees read as exactly 0.
    return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

}  // namespace Engine
