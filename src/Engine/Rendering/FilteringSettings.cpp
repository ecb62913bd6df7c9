// The renderer filter of a draw.
#include "Engine/Rendering/FilteringSettings.h"

#include "Engine/SceneObject.h"

namespace Engine {

bool FilteringSettings::Accepts(const Renderer& renderer) const {
    if (renderer.IsDestroyed() || !renderer.Enabled()) return false;
    SceneObject* object = renderer.GetSceneObject();
    if (!object || !object->ActiveInHierarchy()) return false;
    int layer = object->Layer();
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined. Layer
    // 5 tests bit value 32; a mask of -1 has every bit set.
    if (layer < 0 || layer > 31 || (static_cast<uint32_t>(layerMask) & (1u << layer)) == 0) return false;
    if ((renderer.RenderingLayerMask() & renderingLayerMask) == 0) return false;
    Material* material = renderer.SharedMaterial();
    // Without a material, 2000 passes Opaque (0..2500) but not Transparent (2501..5000).
    return renderQueueRange.Contains(material ? material->RenderQueue() : 2000);
}

}  // namespace Engine
