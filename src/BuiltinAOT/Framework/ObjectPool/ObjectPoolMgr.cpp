/*
 * Holds the pools in a list in creation order, with a hash index from key to list position for
 * lookup. Both must change together, since the index stores iterators into the list. Updates and
 * bulk releases walk the list, while destruction detaches pools from both before shutting them
 * down.
 */
#include "BuiltinAOT/Framework/ObjectPool/ObjectPoolMgr.h"

namespace ZK::FW {

ObjectPoolMgr::ObjectPoolMgr() = default;

ObjectPoolMgr::~ObjectPoolMgr() { Shutdown(); }

void ObjectPoolMgr::ReleaseAllUnused() {
    for (auto& [key, pool] : m_ObjectPools) pool->ReleaseAllUnused();
}

std::vector<ObjectPoolBase*> ObjectPoolMgr::GetAllObjectPools(bool sort) const {
    std::vector<ObjectPoolBase*> results;
    GetAllObjectPools(sort, &results);
    return results;
}

void ObjectPoolMgr::GetAllObjectPools(bool sort, std::vector<ObjectPoolBase*>* results) const {
    if (!results) throw std::runtime_error("Results is invalid.");
    results->clear();
    for (const auto& [key, pool] : m_ObjectPools) results->push_back(pool.get());
    // The stable sort keeps creation order among equal priorities: A, B, C with 5, 0, 5 give B, A,
    // C.
    if (sort)
        std::stable_sort(results->begin(), results->end(),
                         [](const ObjectPoolBase* a, const ObjectPoolBase* b) { return a->Priority() < b->Priority(); });
}

bool ObjectPoolMgr::DestroyObjectPool(const TypeNamePair& key) {
    auto it = m_Index.find(key);
    if (it == m_Index.end()) return false;
    auto position = it->second;
    m_Index.erase(it);
    // Moved out before the node goes, so the pool outlives its entry and the key is already free
    // when Shutdown() runs the wrappers' Release().
    std::unique_ptr<ObjectPoolBase> pool = std::move(position->second);
    m_ObjectPools.erase(position);
    pool->Shutdown();
    return true;
}

void ObjectPoolMgr::OnUpdate(float, float) {
    for (auto& [key, pool] : m_ObjectPools) pool->Update();
}

void ObjectPoolMgr::Shutdown() {
    // Swapping first leaves the manager empty while wrappers are released, and makes repeated
    // calls from OnDestroy() and the destructor harmless.
    Pools pools;
    pools.swap(m_ObjectPools);
    m_Index.clear();
    for (auto& [key, pool] : pools) pool->Shutdown();
}

void ObjectPoolMgr::OnDestroy() { Shutdown(); }

}  // namespace ZK::FW
