// Transform maths against known values: matrix inverse (singular after float rounding too), Euler round trips
// (up to the gimbal angle), look rotations, world/local conversion through a parent chain and re-parenting with
// and without keeping the world pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Engine/Matrix4x4.h"
#include "Engine/SceneObject.h"

using namespace Engine;

namespace {

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void ExpectIdentity(const Matrix4x4& m, float eps = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(m(i, j), i == j ? 1.0f : 0.0f, eps) << i << "," << j;
}

}  // namespace

TEST(TransformMath, InverseTimesMatrixIsIdentity) {
    Matrix4x4 trs = Matrix4x4::TRS({1, -2, 3}, Quaternion::Euler(30, 45, 60), {2, 0.5f, 3});
    ExpectIdentity(trs.Inverse() * trs);
    ExpectIdentity(trs * trs.Inverse());
    // A general matrix (projective bottom row) as well.
    Matrix4x4 general = Matrix4x4::Perspective(60, 1.5f, 0.3f, 1000) * trs;
    ExpectIdentity(general.Inverse() * general, 1e-4f);
    EXPECT_NEAR(Matrix4x4::Scale({2, 3, 4}).Determinant(), 24.0f, 1e-5f);
    // A singular matrix inverts to zeros.
    EXPECT_EQ(Matrix4x4::Scale({1, 0, 1}).Inverse(), Matrix4x4::Zero());
}

TEST(TransformMath, EulerConventionAndRoundTrips) {
    // Y up, Z forward: 90 about Y turns forward onto +X; 90 about X turns forward onto -Y.
    ExpectNear(Quaternion::Euler(0, 90, 0).Rotate(Vector3::Forward()), {1, 0, 0});
    ExpectNear(Quaternion::Euler(90, 0, 0).Rotate(Vector3::Forward()), {0, -1, 0});
    ExpectNear(Quaternion::Euler(0, 0, 90).Rotate(Vector3::Right()), {0, 1, 0});
    // Z first, then X, then Y.
    Quaternion composed = Quaternion::Euler(0, 40, 0) * Quaternion::Euler(20, 0, 0) * Quaternion::Euler(0, 0, 70);
    ExpectNear(Quaternion::Euler(20, 40, 70).Rotate({1, 2, 3}), composed.Rotate({1, 2, 3}));

    struct Case {
        Vector3 in, out;
    } cases[] = {
        {{10, 20, 30}, {10, 20, 30}},  {{0, 0, 0}, {0, 0, 0}},         {{-10, 0, 0}, {350, 0, 0}},
        {{0, 370, 0}, {0, 10, 0}},     {{45, 135, 270}, {45, 135, 270}}, {{300, 200, 100}, {300, 200, 100}},
        {{90, 30, 0}, {90, 30, 0}},    {{180, 0, 0}, {0, 180, 180}},
    };
    for (const Case& c : cases) {
        Vector3 e = Quaternion::Euler(c.in).EulerAngles();
        ExpectNear(e, c.out, 2e-3f);
        for (float v : {e.x, e.y, e.z}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 360.0f);
        }
        EXPECT_LT(Quaternion::Angle(Quaternion::Euler(e), Quaternion::Euler(c.in)), 0.05f);
    }
}

TEST(TransformMath, LookRotationAndMatrices) {
    Quaternion q = Quaternion::LookRotation({1, 0, 0}, Vector3::Up());
    ExpectNear(q.Rotate(Vector3::Forward()), {1, 0, 0});
    ExpectNear(q.Rotate(Vector3::Up()), {0, 1, 0});
    ExpectNear(q.EulerAngles(), {0, 90, 0});
    // Up parallel to forward still gives a valid rotation along forward.
    ExpectNear(Quaternion::LookRotation({0, 1, 0}, Vector3::Up()).Rotate(Vector3::Forward()), {0, 1, 0});
    // Matrix from a quaternion agrees with rotating directly.
    Quaternion r = Quaternion::Euler(12, 34, 56);
    ExpectNear(Matrix4x4::Rotate(r).MultiplyVector({1, 2, 3}), r.Rotate({1, 2, 3}));
    // A camera at (0,0,-10) looking at the origin sees it 10 units down its -Z.
    Matrix4x4 view = Matrix4x4::LookAt({0, 0, -10}, {0, 0, 0}, Vector3::Up());
    ExpectNear(view.MultiplyPoint3x4({0, 0, 0}), {0, 0, -10});
    ExpectNear(view.MultiplyPoint3x4({1, 0, 0}), {1, 0, -10});
}

TEST(TransformMath, WorldAndLocalThroughAParentChain) {
    SceneObject root("root"), mid("mid"), leaf("leaf");
    Transform &a = root.GetTransform(), &b = mid.GetTransform(), &c = leaf.GetTransform();
    b.SetParent(&a, false);
    c.SetParent(&b, false);
    a.SetLocalPosition({10, 0, 0});
    a.SetLocalRotation(Quaternion::Euler(0, 90, 0));
    a.SetLocalScale({2, 2, 2});
    b.SetLocalPosition({0, 0, 1});  // world: 10 + 2 * (1 along +X) = (12, 0, 0)
    b.SetLocalRotation(Quaternion::Euler(0, 0, 90));
    c.SetLocalPosition({1, 0, 0});
    ExpectNear(b.Position(), {12, 0, 0});
    // Leaf local +X: turned 90 about Z onto +Y, scaled by 2: (12, 2, 0).
    ExpectNear(c.Position(), {12, 2, 0});
    ExpectNear(c.LocalToWorldMatrix().MultiplyPoint3x4({0, 0, 0}), c.Position());
    ExpectNear(c.InverseTransformPoint(c.TransformPoint({0.5f, -1, 2})), {0.5f, -1, 2});
    ExpectNear(c.WorldToLocalMatrix().MultiplyPoint3x4({12, 2, 0}), {0, 0, 0});
    ExpectNear(c.InverseTransformDirection(c.TransformDirection({0, 0, 1})), {0, 0, 1});
    ExpectNear(c.Forward(), {1, 0, 0});
    // Setting the world position and rotation writes local values that reproduce them.
    c.SetPosition({3, 4, 5});
    c.SetEulerAngles({0, 45, 0});
    ExpectNear(c.Position(), {3, 4, 5});
    ExpectNear(c.EulerAngles(), {0, 45, 0}, 2e-3f);
}

TEST(TransformMath, SetParentKeepsWorldPoseOrLocalValues) {
    SceneObject parent("parent"), child("child");
    Transform &p = parent.GetTransform(), &c = child.GetTransform();
    p.SetLocalPosition({5, 0, 0});
    p.SetLocalRotation(Quaternion::Euler(0, 90, 0));
    c.SetLocalPosition({1, 2, 3});
    c.SetParent(&p, true);
    ExpectNear(c.Position(), {1, 2, 3});
    ExpectNear(c.EulerAngles(), {0, 0, 0}, 2e-3f);
    c.SetParent(nullptr, false);
    ExpectNear(c.Position(), c.LocalPosition());
    Vector3 local = c.LocalPosition();
    c.SetParent(&p, false);
    ExpectNear(c.LocalPosition(), local);
    ExpectNear(c.Position(), p.TransformPoint(local));
}

TEST(TransformMath, LookAtAndUp) {
    SceneObject o("o"), target("t");
    o.GetTransform().SetPosition({1, 0, 1});
    target.GetTransform().SetPosition({1, 0, 5});
    o.GetTransform().LookAt(target.GetTransform());
    ExpectNear(o.GetTransform().Forward(), {0, 0, 1});
    o.GetTransform().LookAt(Vector3{4, 0, 1});
    ExpectNear(o.GetTransform().Forward(), {1, 0, 0});
    o.GetTransform().SetUp({1, 0, 0});
    ExpectNear(o.GetTransform().Up(), {1, 0, 0});
    o.GetTransform().SetUp({-1, 0, 0});
    ExpectNear(o.GetTransform().Up(), {-1, 0, 0});
}

TEST(TransformMath, SingularAfterRoundingInvertsToZeros) {
    // A rotated child of a rotated parent flattened on Y: the world matrix is singular, but float rounding
    // leaves pivots near 1e-8 where exact arithmetic has zeros. The inverse is the documented all-zero answer,
    // never a matrix with entries near 1e8.
    const Vector3 rotations[] = {{30, 45, 60}, {10, 20, 30}, {12, 34, 56}, {0, 45, 0}};
    for (Vector3 r : rotations) {
        SCOPED_TRACE(r.ToString());
        SceneObject parent("parent"), child("child");
        parent.GetTransform().SetLocalScale({1, 0, 1});
        parent.GetTransform().SetLocalRotation(Quaternion::Euler(r.z, r.x, r.y));
        child.GetTransform().SetParent(&parent.GetTransform(), false);
        child.GetTransform().SetLocalRotation(Quaternion::Euler(r));
        child.GetTransform().SetLocalPosition({1, 2, 3});
        Matrix4x4 w = child.GetTransform().WorldToLocalMatrix();
        EXPECT_TRUE(w == Matrix4x4::Zero()) << "maps (1, 1, 1) to " << w.MultiplyPoint3x4({1, 1, 1}).ToString();
    }
    // Badly scaled but regular matrices still invert: a thin axis, a far position, a tiny object.
    const Matrix4x4 regular[] = {
        Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(30, 45, 60), {1, 1e-4f, 1}),
        Matrix4x4::TRS({1e5f, -2e5f, 5e4f}, Quaternion::Euler(10, 20, 30), {1, 1, 1}),
        Matrix4x4::TRS({10, -5, 3}, Quaternion::Euler(0, 90, 0), {1e-3f, 1e-3f, 1e-3f}),
    };
    for (const Matrix4x4& m : regular) {
        SCOPED_TRACE(&m - regular);
        Matrix4x4 inverse = m.Inverse();
        ASSERT_NE(inverse, Matrix4x4::Zero());
        Vector3 p{0.25f, -0.5f, 0.75f};
        Vector3 back = inverse.MultiplyPoint3x4(m.MultiplyPoint3x4(p));
        ExpectNear(back, p, 2e-2f);
    }
}

TEST(TransformMath, EulerRoundTripsUpToTheGimbalAngle) {
    // Read back within 0.01 degrees up to the gimbal angle (X within 0.115 degrees of a pole), the angles
    // compared on the circle.
    auto circle = [](float a, float b) {
        float d = std::fmod(std::fabs(a - b), 360.0f);
        return std::min(d, 360.0f - d);
    };
    const float xs[] = {0, 45, 80, 89, 89.5f, 89.75f, 89.85f, 89.88f, -89.75f, -89.88f, 270.2f};
    const Vector2 yz[] = {{0, 90}, {30, 0}, {200, 300}, {0, 0}, {359, 1}, {118.5f, 281.7f}, {237, 125.2f}};
    for (float x : xs)
        for (Vector2 v : yz) {
            Vector3 in{x, v.x, v.y};
            SCOPED_TRACE(in.ToString());
            Vector3 out = Quaternion::Euler(in).EulerAngles();
            EXPECT_LT(circle(out.x, in.x), 0.01f);
            EXPECT_LT(circle(out.y, in.y), 0.01f);
            EXPECT_LT(circle(out.z, in.z), 0.01f);
        }
    // Past the gimbal angle the answer is the same rotation with no Z turn.
    for (float x : {90.0f, 89.95f, -90.0f, 270.0f}) {
        Quaternion q = Quaternion::Euler(x, 30, 20);
        Vector3 e = q.EulerAngles();
        EXPECT_EQ(e.z, 0.0f) << x;
        for (Vector3 v : {Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1}})
            ExpectNear(Quaternion::Euler(e).Rotate(v), q.Rotate(v), 1e-3f);
    }
}
