#pragma once
// A camera: field of view, clip planes, the view and projection matrices, and world-to-screen projection over
// the screen's pixel size. The main camera is the first enabled camera on an active object tagged "MainCamera"
// in the loaded scenes. Camera space looks down -Z (the object's forward is +Z). Main thread only.
#include "Engine/Component.h"
#include "Engine/Matrix4x4.h"

namespace Engine {

class Camera : public Component {
public:
    // The main camera of the running player; nullptr when none.
    static Camera* Main();

    bool Enabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    float FieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float degrees) { m_FieldOfView = degrees; }
    float NearClipPlane() const { return m_Near; }
    void SetNearClipPlane(float value) { m_Near = value; }
    float FarClipPlane() const { return m_Far; }
    void SetFarClipPlane(float value) { m_Far = value; }
    // Pixel size: the screen's.
    int PixelWidth() const;
    int PixelHeight() const;
    float Aspect() const;

    // World to camera space (right-handed, -Z forward).
    Matrix4x4 WorldToCameraMatrix() const;
    Matrix4x4 ProjectionMatrix() const;
    // x and y in pixels from the bottom left, z the distance in front of the camera.
    Vector3 WorldToScreenPoint(Vector3 world) const;

private:
    bool m_Enabled = true;
    float m_FieldOfView = 60;
    float m_Near = 0.3f;
    float m_Far = 1000;
};

}  // namespace Engine
