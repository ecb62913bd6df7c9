#pragma once
// The component that gives a scene object its mesh. Main thread only.
#include "Engine/Component.h"
#include "Engine/Mesh.h"

namespace Engine {

class MeshFilter : public Component {
public:
    Mesh* SharedMesh() const { return m_Mesh.Get(); }
    void SetSharedMesh(Mesh* mesh) { m_Mesh = Ref<Mesh>(mesh); }

private:
    Ref<Mesh> m_Mesh;
};

}  // namespace Engine
