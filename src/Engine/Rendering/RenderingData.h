#pragma once
// What the pipeline knows of the camera it renders for this frame, and the frame's visible renderers.
// Plain values; the camera and renderers are not owned (valid for the frame).
#include <vector>

#include "Engine/Camera.h"
#include "Engine/Matrix4x4.h"
#include "Engine/Rendering/DrawingSettings.h"
#include "Engine/Renderer.h"

namespace Engine {

enum class CameraType : int { Game = 1, SceneView = 2, Preview = 4, Reflection = 16 };

struct CameraData {
    Camera* camera = nullptr;
    CameraType cameraType = CameraType::Game;
    // Renders only an off-screen depth texture.
    bool isOffscreenDepthTexture = false;
    bool xrRendering = false;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Matrix4x4 viewMatrix = Matrix4x4::Identity();
    Matrix4x4 projectionMatrix = Matrix4x4::Identity();
    // Renders into a target whose rows are flipped relative to the screen.
    bool renderIntoFlippedTarget = false;
    SortingCriteria defaultOpaqueSortFlags = SortingCriteria::CommonOpaque;

    bool IsPreviewCamera() const { return cameraType == CameraType::Preview; }
    // Filled from a camera: its clip planes and matrices.
    static CameraData From(Camera& camera);
};

struct RenderingData {
    CameraData cameraData;
    std::vector<Renderer*> visibleRenderers;
};

// The projection matrix in the form the graphics device takes: clip depth 0..1, and rows flipped when rendering
// into a flipped target.
Matrix4x4 GPUProjectionMatrix(const Matrix4x4& projection, bool renderIntoFlippedTarget);

}  // namespace Engine
