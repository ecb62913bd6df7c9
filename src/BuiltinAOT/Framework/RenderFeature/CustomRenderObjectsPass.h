#pragma once
// The render pass of the render-objects feature: draws the visible renderers that pass its filter again, with
// optional override material or shader, depth and stencil state, and a camera projection of its own that is
// restored afterwards. What it does is recorded in the render context. Main thread only; a failure while
// drawing still closes the profiling scope, returns the command buffer and is then raised.
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/RenderFeature/CustomCameraSettings.h"
#include "BuiltinAOT/Framework/RenderFeature/CustomFilterSettings.h"
#include "Engine/Rendering/FilteringSettings.h"
#include "Engine/Rendering/ProfilingSampler.h"
#include "Engine/Rendering/RenderQueueRange.h"
#include "Engine/Rendering/RenderStateBlock.h"
#include "Engine/Rendering/ScriptableRenderPass.h"
#include "Engine/Rendering/ShaderTagId.h"

namespace ZKRenderFeature {

class CustomRenderObjectsPass : public Engine::ScriptableRenderPass {
public:
    CustomRenderObjectsPass(const std::string& profilerTag, Engine::RenderPassEvent renderPassEvent,
                            const std::vector<std::string>& shaderTags, RenderQueueType renderQueueType, int layerMask,
                            RenderLayer renderingLayerMask, bool useRenderingLayerMask,
                            const CustomCameraSettings& cameraSettings);

    Engine::Material* overrideMaterial = nullptr;
    int overrideMaterialPassIndex = 0;
    Engine::Shader* overrideShader = nullptr;
    int overrideShaderPassIndex = 0;

    void SetDetphState(bool writeEnabled, Engine::CompareFunction function = Engine::CompareFunction::Less);
    void SetStencilState(int reference, Engine::CompareFunction compareFunction, Engine::StencilOp passOp,
                         Engine::StencilOp failOp, Engine::StencilOp zFailOp);

    void Execute(Engine::ScriptableRenderContext& context, Engine::RenderingData& renderingData) override;

    const Engine::FilteringSettings& FilteringSettings() const { return m_FilteringSettings; }
    const std::vector<Engine::ShaderTagId>& ShaderTags() const { return m_ShaderTagIdList; }
    const Engine::RenderStateBlock& RenderStateBlock() const { return m_RenderStateBlock; }

private:
    RenderQueueType m_RenderQueueType;
    Engine::FilteringSettings m_FilteringSettings;
    CustomCameraSettings m_CameraSettings;
    std::string m_ProfilerTag;
    Engine::ProfilingSampler m_ProfilingSampler;
    [[maybe_unused]] bool m_UseRenderingLayerMask;  // kept with the pass's settings; the filter already holds its effect
    uint32_t m_RenderingLayerMask;
    std::vector<Engine::ShaderTagId> m_ShaderTagIdList;
    Engine::RenderStateBlock m_RenderStateBlock;
    Engine::ProfilingSampler m_PassSampler{"CustomRenderObjectsPass"};
};

}  // namespace ZKRenderFeature
