// Camera data and the device projection form.
#include "Engine/Rendering/RenderingData.h"

namespace Engine {

CameraData CameraData::From(Camera& camera) {
    CameraData d;
    d.camera = &camera;
    d.nearClipPlane = camera.NearClipPlane();
    d.farClipPlane = camera.FarClipPlane();
    d.viewMatrix = camera.WorldToCameraMatrix();
    d.projectionMatrix = camera.ProjectionMatrix();
    return d;
}

Matrix4x4 GPUProjectionMatrix(const Matrix4x4& projection, bool renderIntoFlippedTarget) {
    // z' = (z + w) / 2 maps clip depth -1..1 onto 0..1; y' = -y flips the rows.
    Matrix4x4 device = Matrix4x4::Identity();
    device(2, 2) = 0.5f;
    device(2, 3) = 0.5f;
    if (renderIntoFlippedTarget) device(1, 1) = -1;
    return device * projection;
}

}  // namespace Engine
