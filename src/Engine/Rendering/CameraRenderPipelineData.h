#pragma once
// What the render pipeline keeps for one camera, beside it on its scene object: the camera's render type (a base
// camera draws the scene into its target; an overlay camera draws on top of the picture of the base camera it is
// stacked on, as a UI camera draws over the game) and which renderer of the pipeline's list draws it (-1: the
// pipeline's default renderer). Set by the code that makes the camera; the player renders nothing, so these are
// the settings a real pipeline would read. Main thread only; owned by its scene object like every component.
#include "Engine/Camera.h"
#include "Engine/Component.h"

namespace Engine {

enum class CameraRenderType { Base, Overlay };

class CameraRenderPipelineData final : public Component {
public:
    static constexpr int kDefaultRenderer = -1;

    // The camera's data: the one on its scene object, added (base, the default renderer) when there is none.
    static CameraRenderPipelineData& Of(Camera& camera);

    CameraRenderType RenderType() const { return m_RenderType; }
    void SetRenderType(CameraRenderType type) { m_RenderType = type; }
    int RendererIndex() const { return m_RendererIndex; }
    // `index` of the pipeline's renderer list (0 the first); a negative index is the default renderer.
    void SetRenderer(int index) { m_RendererIndex = index < 0 ? kDefaultRenderer : index; }

private:
    CameraRenderType m_RenderType = CameraRenderType::Base;
    int m_RendererIndex = kDefaultRenderer;
};

}  // namespace Engine
