// The render-objects feature.
#include "BuiltinAOT/Framework/RenderFeature/CustomRenderObjects.h"

namespace ZKRenderFeature {

// Builds a new pass from the current settings and destroys the previous one, so a pointer taken
// from Pass() earlier is no longer valid. The pass holds copies, so later edits to the settings
// take effect only at the next Create.
void CustomRenderObjects::Create() {
    CustomFilterSettings& filter = settings.filterSettings;
    // Raises an earlier event to the pre-pass stage. The raised value is written back into the
    // settings, and this must come before the pass is built, which takes the event by value.
    if (static_cast<int>(settings.Event) < static_cast<int>(Engine::RenderPassEvent::BeforeRenderingPrePasses))
        settings.Event = Engine::RenderPassEvent::BeforeRenderingPrePasses;
    m_RenderObjectsPass = std::make_unique<CustomRenderObjectsPass>(
        settings.passTag, settings.Event, filter.PassNames, filter.RenderQueueType, filter.LayerMask,
        filter.renderingLayerMask, filter.useRenderingLayerMask, settings.cameraSettings);
    using Mode = CustomRenderObjectsSettings::OverrideMaterialMode;
    // At most one of material and shader is left set; the pass index of the other kind keeps its
    // default 0.
    switch (settings.overrideMode) {
        case Mode::Shader:
            m_RenderObjectsPass->overrideMaterial = nullptr;
            m_RenderObjectsPass->overrideShader = settings.overrideShader;
            m_RenderObjectsPass->overrideShaderPassIndex = settings.overrideShaderPassIndex;
            break;
        case Mode::Material:
            m_RenderObjectsPass->overrideMaterial = settings.overrideMaterial;
            m_RenderObjectsPass->overrideMaterialPassIndex = settings.overrideMaterialPassIndex;
            m_RenderObjectsPass->overrideShader = nullptr;
            break;
        case Mode::None:
            m_RenderObjectsPass->overrideMaterial = nullptr;
            m_RenderObjectsPass->overrideShader = nullptr;
            break;
    }
    // No else branch is needed: the pass is new, so its state block carries no override from an
    // earlier Create.
    if (settings.overrideDepthState)
        m_RenderObjectsPass->SetDetphState(settings.enableWrite, settings.depthCompareFunction);
    const Engine::StencilStateData& stencil = settings.stencilSettings;
    if (stencil.overrideStencilState)
        m_RenderObjectsPass->SetStencilState(stencil.stencilReference, stencil.stencilCompareFunction,
                                             stencil.passOperation, stencil.failOperation, stencil.zFailOperation);
}

// Create must have run before. The renderer gets a borrowed pointer; the feature keeps ownership.
void CustomRenderObjects::AddRenderPasses(Engine::ScriptableRenderer& renderer, Engine::RenderingData& renderingData) {
    const Engine::CameraData& camera = renderingData.cameraData;
    if (camera.IsPreviewCamera() || camera.isOffscreenDepthTexture) return;
    renderer.EnqueuePass(m_RenderObjectsPass.get());
}

}  // namespace ZKRenderFeature
