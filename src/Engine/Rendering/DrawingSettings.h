#pragma once
// How a draw renders what passes its filter: the shader pass tags in order, the sorting, and an optional
// override material or shader with the pass to use. Plain values; the material and shader are not owned.
#include <vector>

#include "Engine/Material.h"
#include "Engine/Rendering/ShaderTagId.h"
#include "Engine/Shader.h"

namespace Engine {

enum class SortingCriteria : int { None = 0, CommonOpaque = 1, CommonTransparent = 2 };

struct DrawingSettings {
    std::vector<ShaderTagId> shaderPassNames;
    SortingCriteria sorting = SortingCriteria::CommonOpaque;
    Material* overrideMaterial = nullptr;
    int overrideMaterialPassIndex = 0;
    Shader* overrideShader = nullptr;
    int overrideShaderPassIndex = 0;
};

}  // namespace Engine
