// Transform maths against known values: matrix inverse, Euler round trips, look rotations, world/local
// conversion through a parent chain and re-parenting with and without keeping the world pose.
#include <gtest/gtest.h>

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
