#pragma once
// A graph: a plain shape that can host a scene object for display inside the UI (an effect, a model). The graph
// does not own the scene object; it reads as absent once the object is destroyed. Main thread only.
#include "Engine/Object.h"
#include "Engine/SceneObject.h"
#include "Engine/UI/UIObject.h"

namespace Engine::UI {

class UIGraph : public UIObject {
public:
    UIGraph() : UIObject(UIObjectKind::Graph) {}

    // Hosts the object (nullptr: detaches whatever is hosted).
    void SetHostedObject(SceneObject* object) { m_Hosted = object; }
    SceneObject* HostedObject() const { return m_Hosted.Get(); }

    void Dispose() override {
        m_Hosted.Reset();
        UIObject::Dispose();
    }

private:
    Ref<SceneObject> m_Hosted;
};

}  // namespace Engine::UI
