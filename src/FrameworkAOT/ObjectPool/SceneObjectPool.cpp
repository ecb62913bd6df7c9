/*
 * Keeps parked copies on a stack of references: the constructor fills it through
 * NewObjectInstance, NextAvailableObject pops from its end, and ReturnObjectToPool pushes onto it
 * through AddObjectToPool. Creating and returning share that one parking step, so even a copy made
 * on demand goes through the stack before it is handed out. Objects that are out are not tracked
 * here.
 */
#include "FrameworkAOT/ObjectPool/SceneObjectPool.h"

#include "Engine/Format.h"
#include "Engine/Instantiate.h"
#include "Engine/Log.h"

namespace Norvane {

SceneObjectPool::SceneObjectPool(std::string poolName, Engine::SceneObject* poolObjectTemplate, int initCount,
                                 Engine::Transform* pool)
    : m_PoolSize(initCount), m_PoolName(std::move(poolName)), m_PoolRoot(pool), m_PoolObjectTemplate(poolObjectTemplate) {
    for (int i = 0; i < initCount; ++i) NewObjectInstance();
}

void SceneObjectPool::AddObjectToPool(Engine::SceneObject* po) {
    m_AvailableObjStack.emplace_back(po);
    Engine::Transform& t = po->GetTransform();
    t.SetParent(m_PoolRoot, false);
    t.SetRotation(Engine::Quaternion::Identity());
    t.SetPosition({10000, 10000, 10000});
    t.SetLocalScale(Engine::Vector3::One());
}

void SceneObjectPool::NewObjectInstance() {
    Engine::SceneObject* original = m_PoolObjectTemplate.Get();
    if (!original) throw Engine::NullReferenceException("The pool template of " + m_PoolName + " is missing.");
    auto copy = Engine::Instantiate(*original);
    AddObjectToPool(copy.get());
}

Engine::SceneObject* SceneObjectPool::NextAvailableObject() {
    // A parked copy that something destroyed is gone for good: it is dropped, not handed out.
    while (!m_AvailableObjStack.empty() && !m_AvailableObjStack.back()) m_AvailableObjStack.pop_back();
    // Also reached when the loop above dropped every entry. NewObjectInstance either pushes its
    // copy or throws, so back() below has an element to read.
    if (m_AvailableObjStack.empty()) NewObjectInstance();
    Engine::SceneObject* po = m_AvailableObjStack.back().Get();
    m_AvailableObjStack.pop_back();
    po->SetActive(true);
    return po;
}

void SceneObjectPool::ReturnObjectToPool(const std::string& pool, Engine::SceneObject* po) {
    if (m_PoolName == pool) {
        // A null `po` under the right name is ignored without an error line.
        if (po) AddObjectToPool(po);
    } else {
        Engine::Debug::LogError(Engine::Format("Trying to add object to incorrect pool {0} ", m_PoolName));
    }
}

}  // namespace Norvane
