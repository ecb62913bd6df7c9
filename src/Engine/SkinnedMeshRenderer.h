#pragma once
// A renderer that draws a mesh deformed by bones. Main thread only.
#include "Engine/Mesh.h"
#include "Engine/Renderer.h"

namespace Engine {

class SkinnedMeshRenderer : public Renderer {
public:
    Mesh* SharedMesh() const { return m_Mesh.Get(); }
    void SetSharedMesh(Mesh* mesh) { m_Mesh = Ref<Mesh>(mesh); }

private:
    Ref<Mesh> m_Mesh;
};

}  // namespace Engine
