#include "Engine/Rendering/CameraRenderPipelineData.h"

#include "Engine/SceneObject.h"

namespace Engine {

CameraRenderPipelineData& CameraRenderPipelineData::Of(Camera& camera) {
    SceneObject* object = camera.GetSceneObject();
    if (!object) throw std::logic_error("a camera on no scene object has no render-pipeline data");
    if (auto* data = object->GetComponent<CameraRenderPipelineData>()) return *data;
    return *object->AddComponent<CameraRenderPipelineData>();
}

}  // namespace Engine
