#pragma once
// A material asset. The player renders nothing, so a material is its name, identity and render queue (the draw
// order bucket the render pipeline filters by: geometry 2000 by default, transparent from 2501).
#include "Engine/Object.h"

namespace Engine {

class Material : public Object {
public:
    using Object::Object;
    int RenderQueue() const { return m_RenderQueue; }
    void SetRenderQueue(int queue) { m_RenderQueue = queue; }

private:
    int m_RenderQueue = 2000;
};

}  // namespace Engine
