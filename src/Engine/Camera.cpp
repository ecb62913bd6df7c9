// Camera matrices and the main-camera lookup.
#include "Engine/Camera.h"

#include "Engine/Application.h"
#include "Engine/SceneHost.h"
#include "Engine/SceneObject.h"

namespace Engine {

Camera* Camera::Main() {
    SceneHost* player = SceneHost::Current();
    if (!player) return nullptr;
    for (auto* scene : player->SearchableScenes())
        for (auto& object : scene->all) {
            // The inactive and destroyed are skipped, and a tagged object whose cameras are all
            // disabled does not end the search.
            if (object->IsDestroyed() || !object->ActiveInHierarchy() || object->Tag() != "MainCamera") continue;
            for (Camera* camera : object->GetComponents<Camera>())
                if (camera->Enabled()) return camera;
        }
    return nullptr;
}

int Camera::PixelWidth() const { return Screen::Width(); }
int Camera::PixelHeight() const { return Screen::Height(); }

float Camera::Aspect() const {
    int h = PixelHeight();
    // A screen without height gives 1 instead of a division by zero.
    return h > 0 ? static_cast<float>(PixelWidth()) / static_cast<float>(h) : 1.0f;
}

Matrix4x4 Camera::WorldToCameraMatrix() const {
    // Local space has +Z forward, so the flip comes after the world-to-local step: a point 5 in
    // front gets z = -5.
    return Matrix4x4::Scale({1, 1, -1}) * GetTransform().WorldToLocalMatrix();
}

Matrix4x4 Camera::ProjectionMatrix() const { return Matrix4x4::Perspective(m_FieldOfView, Aspect(), m_Near, m_Far); }

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 view = WorldToCameraMatrix().MultiplyPoint3x4(world);
    Vector4 clip = ProjectionMatrix() * Vector4{view.x, view.y, view.z, 1};
    // Keeps a point in the camera's own plane from dividing by zero.
    float w = clip.w != 0 ? clip.w : 1e-6f;
    float nx = clip.x / w, ny = clip.y / w;
    // Maps -1..1 to pixels: nx = 0 on a 1920 wide screen gives 960. Points behind the camera also
    // get x and y; their negative z tells them apart.
    return {(nx + 1) * 0.5f * static_cast<float>(PixelWidth()), (ny + 1) * 0.5f * static_cast<float>(PixelHeight()),
            -view.z};
}

}  // namespace Engine
