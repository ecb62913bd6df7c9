#pragma once
// A pool of copies of one scene-object template, parked under a root transform far from the scene. It grows by
// one copy each time it is asked while empty and never destroys copies. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "Engine/Object.h"
#include "Engine/SceneObject.h"

namespace Norvane {

class SceneObjectPool {
public:
    // Stores the name, the template and the root, and creates and parks `initCount` copies (none below 1).
    SceneObjectPool(std::string poolName, Engine::SceneObject* poolObjectTemplate, int initCount,
                    Engine::Transform* pool);

    // Takes the last parked object (creating one copy first when none is parked), activates it and gives it.
    Engine::SceneObject* NextAvailableObject();
    // Parks `po` when `pool` is this pool's name; otherwise writes an error line and leaves `po` alone.
    void ReturnObjectToPool(const std::string& pool, Engine::SceneObject* po);

    const std::string& poolName() const { return m_PoolName; }
    int poolSize() const { return m_PoolSize; }
    int AvailableCount() const { return static_cast<int>(m_AvailableObjStack.size()); }

private:
    void AddObjectToPool(Engine::SceneObject* po);
    void NewObjectInstance();

    int m_PoolSize = 0;
    std::string m_PoolName;
    Engine::Transform* m_PoolRoot = nullptr;
    Engine::Ref<Engine::SceneObject> m_PoolObjectTemplate;
    std::vector<Engine::Ref<Engine::SceneObject>> m_AvailableObjStack;
};

}  // namespace Norvane
