#pragma once
// The render-objects feature's camera override: a field of view of its own and an offset added to the view
// matrix's translation, restored afterwards when asked. Editor-set values; plain.
#include "Engine/MathTypes.h"

namespace ZKRenderFeature {

struct CustomCameraSettings {
    bool overrideCamera = false;
    bool restoreCamera = true;
    Engine::Vector4 offset{};
    float cameraFieldOfView = 60.0f;
};

}  // namespace ZKRenderFeature
