// The render-objects pass.
#include "BuiltinAOT/Framework/RenderFeature/CustomRenderObjectsPass.h"

#include "Engine/Application.h"

namespace ZKRenderFeature {

// Turns the settings into a filter and a tag list once, so that Execute only reads them. The
// camera settings are copied, so later edits to the caller's struct do not reach this pass. The
// override material and shader are public fields outside this constructor and have to be set
// before Execute to take effect.
CustomRenderObjectsPass::CustomRenderObjectsPass(const std::string& profilerTag, Engine::RenderPassEvent renderPassEvent,
                                                 const std::vector<std::string>& shaderTags,
                                                 RenderQueueType renderQueueType, int layerMask,
                                                 RenderLayer renderingLayerMask, bool useRenderingLayerMask,
                                                 const CustomCameraSettings& cameraSettings)
    : m_RenderQueueType(renderQueueType),
      m_CameraSettings(cameraSettings),
      m_ProfilerTag(profilerTag),
      m_ProfilingSampler(profilerTag),
      m_UseRenderingLayerMask(useRenderingLayerMask),
      m_RenderingLayerMask(static_cast<uint32_t>(renderingLayerMask)) {
    SetRenderPassEvent(renderPassEvent);
    m_FilteringSettings.renderQueueRange = renderQueueType == RenderQueueType::Transparent
                                               ? Engine::RenderQueueRange::Transparent()
                                               : Engine::RenderQueueRange::Opaque();
    // Only one of the two masks ever narrows the draw; the other gets all bits set. With
    // useRenderingLayerMask on, a layerMask of 256 is ignored, because -1 lets every layer
    // through.
    if (useRenderingLayerMask) {
        m_FilteringSettings.layerMask = -1;
        m_FilteringSettings.renderingLayerMask = m_RenderingLayerMask;
    } else {
        m_FilteringSettings.layerMask = layerMask;
        m_FilteringSettings.renderingLayerMask = 0xFFFFFFFFu;
    }
    m_FilteringSettings.excludeMotionVectorObjects = false;
    // An empty list falls back to three standard tags; a non-empty list replaces them entirely
    // rather than adding to them.
    if (!shaderTags.empty()) {
        for (const std::string& tag : shaderTags) m_ShaderTagIdList.push_back({tag});
    } else {
        m_ShaderTagIdList = {Engine::ShaderTagId::DefaultUnlit(), Engine::ShaderTagId::Forward(),
                             Engine::ShaderTagId::ForwardOnly()};
    }
}

void CustomRenderObjectsPass::SetDetphState(bool writeEnabled, Engine::CompareFunction function) {
    // The bit is added to the mask, so a stencil state set earlier stays in force and the two
    // setters may be called in either order.
    m_RenderStateBlock.mask = m_RenderStateBlock.mask | Engine::RenderStateMask::Depth;
    m_RenderStateBlock.depthState = {writeEnabled, function};
}

void CustomRenderObjectsPass::SetStencilState(int reference, Engine::CompareFunction compareFunction,
                                              Engine::StencilOp passOp, Engine::StencilOp failOp,
                                              Engine::StencilOp zFailOp) {
    // Starting from the default state gives a defined value to whatever the parameters do not
    // cover.
    Engine::StencilState state = Engine::StencilState::Default();
    state.enabled = true;
    state.compareFunction = compareFunction;
    state.passOperation = passOp;
    state.failOperation = failOp;
    state.zFailOperation = zFailOp;
    m_RenderStateBlock.mask = m_RenderStateBlock.mask | Engine::RenderStateMask::Stencil;
    m_RenderStateBlock.stencilReference = reference;
    m_RenderStateBlock.stencilState = state;
}

void CustomRenderObjectsPass::Execute(Engine::ScriptableRenderContext& context, Engine::RenderingData& renderingData) {
    const Engine::CameraData& camera = renderingData.cameraData;
    Engine::DrawingSettings drawing;
    drawing.shaderPassNames = m_ShaderTagIdList;
    drawing.sorting = m_RenderQueueType == RenderQueueType::Transparent ? Engine::SortingCriteria::CommonTransparent
                                                                        : camera.defaultOpaqueSortFlags;
    drawing.overrideMaterial = overrideMaterial;
    drawing.overrideMaterialPassIndex = overrideMaterialPassIndex;
    drawing.overrideShader = overrideShader;
    drawing.overrideShaderPassIndex = overrideShaderPassIndex;

    Engine::CommandBufferPool& pool = context.Pool();
    Engine::CommandBuffer* cmd = pool.Get(m_ProfilerTag);
    try {
        {
            Engine::ProfilingScope scope(*cmd, m_ProfilingSampler);
            // XR cameras keep their own matrices even when the override is on. The result is kept
            // in a local because the restore after the draw depends on the same decision.
            bool overrideCamera = m_CameraSettings.overrideCamera && !camera.xrRendering;
            if (overrideCamera) {
                // As the camera's own aspect: a screen without height (0 x 0 while a phone turns) gives 1, not NaN.
                int height = Engine::Screen::Height();
                // The casts keep the fraction: 1920 x 1080 gives about 1.78, where integer
                // division would give 1.
                float aspect =
                    height > 0 ? static_cast<float>(Engine::Screen::Width()) / static_cast<float>(height) : 1.0f;
                Engine::Matrix4x4 projection = Engine::Matrix4x4::Perspective(
                    m_CameraSettings.cameraFieldOfView, aspect, camera.nearClipPlane, camera.farClipPlane);
                projection = Engine::GPUProjectionMatrix(projection, camera.renderIntoFlippedTarget);
                // The offset moves the view; the matrix's w term stays as it is.
                Engine::Matrix4x4 view = camera.viewMatrix;
                const Engine::Vector4& o = m_CameraSettings.offset;
                // Column 3 holds the translation, applied after the rotation, so the offset runs
                // along the camera's axes and not the world's: an offset of (0, 1, 0) shifts
                // everything drawn by one unit along view-space y. The matrix is a local copy, so
                // the camera's own stays intact for the restore.
                view(0, 3) += o.x;
                view(1, 3) += o.y;
                view(2, 3) += o.z;
                cmd->SetViewProjectionMatrices(view, projection);
            }
            // What is recorded so far must reach the device before the draw that depends on it.
            context.ExecuteCommandBuffer(*cmd);
            // Without this, the submission after the scope would run the same commands a second
            // time.
            cmd->Clear();
            context.DrawRenderers(renderingData.visibleRenderers, drawing, m_FilteringSettings, m_RenderStateBlock);
            // Only recorded here; it takes effect with the submission below. With restoreCamera
            // off, the override matrices stay set for whatever draws next.
            if (overrideCamera && m_CameraSettings.restoreCamera)
                cmd->SetViewProjectionMatrices(camera.viewMatrix,
                                               Engine::GPUProjectionMatrix(camera.projectionMatrix, false));
        }
        // Placed outside the inner block so that the profiling scope has ended before the rest of
        // the buffer is submitted.
        context.ExecuteCommandBuffer(*cmd);
        cmd->Clear();
        pool.Release(cmd);
    } catch (...) {
        // Unwinding has already ended the scope, so this submits what was still recorded before
        // the buffer goes back to the pool and the exception continues to the caller.
        context.ExecuteCommandBuffer(*cmd);
        pool.Release(cmd);
        throw;
    }
}

}  // namespace ZKRenderFeature
