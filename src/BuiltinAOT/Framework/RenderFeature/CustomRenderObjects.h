#pragma once
// The render-objects renderer feature: its editor-set settings, and the one pass it builds from them and adds
// for every camera except preview cameras and cameras that render only an off-screen depth texture.
// Main thread only; the feature owns its pass.
#include <memory>
#include <string>

#include "BuiltinAOT/Framework/RenderFeature/CustomRenderObjectsPass.h"
#include "Engine/Rendering/ScriptableRendererFeature.h"

namespace ZKRenderFeature {

class CustomRenderObjects : public Engine::ScriptableRendererFeature {
public:
    struct CustomRenderObjectsSettings {
        enum class OverrideMaterialMode : int { None = 0, Material = 1, Shader = 2 };

        std::string passTag = "CustomRenderObjectsFeature";
        Engine::RenderPassEvent Event = Engine::RenderPassEvent::AfterRenderingOpaques;
        CustomFilterSettings filterSettings;
        Engine::Material* overrideMaterial = nullptr;
        int overrideMaterialPassIndex = 0;
        Engine::Shader* overrideShader = nullptr;
        int overrideShaderPassIndex = 0;
        OverrideMaterialMode overrideMode = OverrideMaterialMode::Material;
        bool overrideDepthState = false;
        Engine::CompareFunction depthCompareFunction = Engine::CompareFunction::LessEqual;
        bool enableWrite = true;
        Engine::StencilStateData stencilSettings;
        CustomCameraSettings cameraSettings;
    };

    CustomRenderObjects() = default;

    CustomRenderObjectsSettings settings;

    void Create() override;
    void AddRenderPasses(Engine::ScriptableRenderer& renderer, Engine::RenderingData& renderingData) override;
    // The pass built by the last Create; nullptr before.
    CustomRenderObjectsPass* Pass() const { return m_RenderObjectsPass.get(); }

private:
    std::unique_ptr<CustomRenderObjectsPass> m_RenderObjectsPass;
};

}  // namespace ZKRenderFeature
