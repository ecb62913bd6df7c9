#pragma once
// Object pools keep objects that game code takes out (Spawn) and gives back (UnSpawn) many times, and drop
// the idle ones by rule: when a pool holds more than its capacity, when an object has been idle longer than
// the pool's expire time, and every AutoReleaseInterval seconds of real time. A pool allows one user per
// object at a time (single spawn) or any number (multi spawn).
//
// Each pooled thing is represented by a wrapper derived from ObjectBase. A pool owns the wrappers registered
// with it: when it drops one (while it is idle and unlocked, or at shutdown in any state) it calls the
// wrapper's Release(), which frees the target, and then deletes the wrapper. The records that tie objects
// into a pool come from the reference pool.
//
// ObjectPoolMgr is the framework manager (priority 0) that creates, checks, updates and destroys the pools
// by (wrapper type, name). Log lines go through the framework log. Main thread only, no locks.
//
//   struct Bullet : ZK::FW::ObjectBase {
//       static std::unique_ptr<Bullet> Create(std::string name, BulletView* view) { ... Initialize(name, view) }
//       void Release() override { view->Destroy(); }
//   };
//   auto* pool = objectPools->CreateSingleSpawnObjectPool<Bullet>("bullets", 60, 100, 300);
//   pool->Register(Bullet::Create("small", view), true);
//   Bullet* b = pool->Spawn("small");  ...  pool->UnSpawn(b);
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "BuiltinAOT/Framework/Base/DateTime.h"
#include "BuiltinAOT/Framework/Base/FrameworkLinkedList.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerBase.h"
#include "BuiltinAOT/Framework/Base/FrameworkMultiDictionary.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Base/TypeName.h"
#include "BuiltinAOT/Framework/ObjectPool/ObjectBase.h"
#include "BuiltinAOT/Framework/ObjectPool/ObjectInfo.h"
#include "BuiltinAOT/Framework/ObjectPool/ObjectPoolBase.h"
#include "BuiltinAOT/Framework/ObjectPool/ReleaseObjectFilterCallback.h"
#include "BuiltinAOT/Framework/ObjectPool/TypeNamePair.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"
#include "Engine/Time.h"

namespace ZK::FW {

class ObjectPoolMgr final : public FrameworkManagerBase {
public:
    // The record of one object in one pool: the wrapper and how many times it is handed out now.
    template <class T>
    class InternalObject final : public IReference {
    public:
        InternalObject() = default;

        static InternalObject* Create(T* object, bool spawned) {
            auto* record = ReferencePool::Acquire<InternalObject>();
            record->m_Object = object;
            record->m_SpawnCount = spawned ? 1 : 0;
            if (spawned) object->OnSpawn();
            return record;
        }

        const std::string& Name() const { return m_Object->Name(); }
        bool Locked() const { return m_Object->Locked(); }
        void SetLocked(bool locked) { m_Object->SetLocked(locked); }
        int32_t Priority() const { return m_Object->Priority(); }
        void SetPriority(int32_t priority) { m_Object->SetPriority(priority); }
        DateTime LastUseTime() const { return m_Object->LastUseTime(); }
        int32_t SpawnCount() const { return m_SpawnCount; }
        bool IsInUse() const { return m_SpawnCount > 0; }
        // The wrapper, without spawning it.
        T* Peek() const { return m_Object; }

        T* Spawn() {
            ++m_SpawnCount;
            m_Object->SetLastUseTime(DateTime::UtcNow());
            m_Object->OnSpawn();
            return m_Object;
        }
        // Gives the object back. Unspawning more often than spawning logs an error and leaves the count at 0,
        // so the object is idle and can never be handed to two users of a single-spawn pool.
        void Unspawn() {
            m_Object->OnUnSpawn();
            m_Object->SetLastUseTime(DateTime::UtcNow());
            if (--m_SpawnCount < 0) {
                Log::Error("object {0} spawn count < 0", m_Object->Name());
                m_SpawnCount = 0;
            }
        }

        void Clear() override {
            m_Object = nullptr;
            m_SpawnCount = 0;
        }

    private:
        T* m_Object = nullptr;
        int32_t m_SpawnCount = 0;
    };

    template <class T>
    class ObjectPool final : public ObjectPoolBase {
        static_assert(std::is_base_of_v<ObjectBase, T>, "pooled wrappers derive from ObjectBase");

    public:
        using Record = InternalObject<T>;
        using Filter = ReleaseObjectFilterCallback<T>;

        ObjectPool(std::string name, bool allowMultiSpawn, float autoReleaseInterval, int32_t capacity, float expireTime)
            : ObjectPoolBase(std::move(name)),
              m_DefaultReleaseObjectFilterCallback(
                  [this](std::vector<T*>& candidates, int32_t count, DateTime expire) {
                      return DefaultReleaseObjectFilterCallback(candidates, count, expire);
                  }),
              m_AllowMultiSpawn(allowMultiSpawn),
              m_AutoReleaseInterval(autoReleaseInterval),
              m_Capacity(capacity),
              m_ExpireTime(expireTime) {}
        ~ObjectPool() override { Shutdown(); }

        int32_t Count() const override { return static_cast<int32_t>(m_ObjectMap.size()); }
        int32_t CanReleaseCount() override {
            GetCanReleaseObjects(m_CachedCanReleaseObjects);
            return static_cast<int32_t>(m_CachedCanReleaseObjects.size());
        }
        bool AllowMultiSpawn() const override { return m_AllowMultiSpawn; }
        float AutoReleaseInterval() const override { return m_AutoReleaseInterval; }
        void SetAutoReleaseInterval(float seconds) override { m_AutoReleaseInterval = seconds; }
        int32_t Capacity() const override { return m_Capacity; }
        void SetCapacity(int32_t capacity) override { m_Capacity = capacity; }
        // Seconds of idleness after which an object expires; FLT_MAX means never.
        float ExpireTime() const override { return m_ExpireTime; }
        void SetExpireTime(float seconds) override { m_ExpireTime = seconds; }
        int32_t Priority() const override { return m_Priority; }
        void SetPriority(int32_t priority) override { m_Priority = priority; }
        std::type_index ObjectType() const override { return std::type_index(typeid(T)); }

        // Adds an object (handed out once when `spawned`); the pool owns the wrapper from then on. A wrapper
        // whose target the pool already holds, or that has no target, is refused with an error line before
        // anything changes (and deleted without Release: its target is not the pool's to free). Runs a
        // release when the pool is over capacity. True when the object was added.
        bool Register(std::unique_ptr<T> object, bool spawned) {
            if (!object) return false;
            void* target = object->Instance();
            if (!target) {
                Log::Error("Object pool '{0}' refuses object '{1}': it has no target.", FullName(), object->Name());
                return false;
            }
            if (m_ObjectMap.count(target)) {
                Log::Error("Object pool '{0}' refuses object '{1}': its target is in the pool already.", FullName(),
                           object->Name());
                return false;
            }
            T* wrapper = object.release();
            Record* record = Record::Create(wrapper, spawned);
            m_InternalObjects.Add(wrapper->Name(), record);
            m_ObjectMap.emplace(target, m_Objects.AddLast(record));
            if (Count() > m_Capacity) Release();
            return true;
        }

        // The first object of that name that may be handed out (in a multi-spawn pool the first one, in a
        // single-spawn pool the first idle one), or nullptr. Locked objects are handed out like any other.
        T* Spawn(const std::string& name) {
            typename FrameworkMultiDictionary<std::string, Record*>::Range range;
            if (!m_InternalObjects.TryGetValue(name, range)) return nullptr;
            for (auto* node = range.First(); node && node != range.Terminal(); node = node->Next()) {
                Record* record = node->Value();
                if (m_AllowMultiSpawn || !record->IsInUse()) return record->Spawn();
            }
            return nullptr;
        }

        // Gives an object back (nothing for nullptr; a warning for an object the pool does not hold).
        void UnSpawn(T* object) {
            if (object) UnSpawn(object->Instance());
        }
        void UnSpawn(void* target) {
            if (!target) return;
            Record* record = GetObject(target);
            if (!record) {
                Log::Warning("不能找到internalObject");
                return;
            }
            record->Unspawn();
            if (Count() > m_Capacity && record->SpawnCount() <= 0) Release();
        }

        // Drops one idle, unlocked object; false when it is not in the pool, in use or locked.
        bool ReleaseObject(T* object) {
            if (!object) throw std::runtime_error("Object is invalid.");
            return ReleaseObject(object->Instance());
        }
        bool ReleaseObject(void* target) {
            if (!target) throw std::runtime_error("Target is invalid.");
            auto it = m_ObjectMap.find(target);
            if (it == m_ObjectMap.end()) return false;
            Record* record = it->second->Value();
            if (record->IsInUse() || record->Locked()) return false;
            T* wrapper = record->Peek();
            m_InternalObjects.Remove(wrapper->Name(), record);
            m_Objects.Remove(it->second);
            m_ObjectMap.erase(it);
            Drop(record);
            return true;
        }

        // The release step over the default filter or `filter`, for Count() - Capacity() objects or
        // `toReleaseCount`: every expired idle object, plus as many further idle objects as asked.
        void Release() override { Release(Count() - m_Capacity, m_DefaultReleaseObjectFilterCallback); }
        void Release(int32_t toReleaseCount) { Release(toReleaseCount, m_DefaultReleaseObjectFilterCallback); }
        void Release(const Filter& filter) { Release(Count() - m_Capacity, filter); }
        void Release(int32_t toReleaseCount, const Filter& filter) {
            if (!filter) throw std::runtime_error("Release object filter callback is invalid.");
            // A cut-off before the minimum date clamps to it: nothing expires.
            DateTime expireTime = m_ExpireTime < FLT_MAX ? DateTime::UtcNow().AddSeconds(-static_cast<double>(m_ExpireTime))
                                                         : DateTime::MinValue();
            m_AutoReleaseTime = 0;
            GetCanReleaseObjects(m_CachedCanReleaseObjects);
            std::vector<T*> toRelease = filter(m_CachedCanReleaseObjects, std::max<int32_t>(toReleaseCount, 0), expireTime);
            for (T* object : toRelease) ReleaseObject(object);
            toRelease.clear();
            m_CachedToReleaseObjects = std::move(toRelease);  // keep the storage for the next release
        }

        // Drops every object that is neither in use nor locked.
        void ReleaseAllUnused() override {
            m_AutoReleaseTime = 0;
            GetCanReleaseObjects(m_CachedCanReleaseObjects);
            for (T* object : m_CachedCanReleaseObjects) ReleaseObject(object);
        }

        // Name by name in the order the names first came, each name's objects in registration order.
        std::vector<ObjectInfo> GetAllObjectInfos() const override {
            std::vector<ObjectInfo> infos;
            infos.reserve(m_ObjectMap.size());
            for (const auto& [name, range] : m_InternalObjects) {
                for (auto* node = range.First(); node && node != range.Terminal(); node = node->Next()) {
                    const Record* r = node->Value();
                    infos.emplace_back(r->Name(), r->Locked(), r->Priority(), r->LastUseTime(), r->SpawnCount());
                }
            }
            return infos;
        }

        Record* GetObject(void* target) const {
            auto it = m_ObjectMap.find(target);
            return it == m_ObjectMap.end() ? nullptr : it->second->Value();
        }

        // Adds the real (unscaled) frame time; once AutoReleaseInterval has passed, runs a release.
        void Update() override {
            m_AutoReleaseTime += Engine::Time::UnscaledDeltaTime();
            if (m_AutoReleaseTime >= m_AutoReleaseInterval) Release();
        }

        // Drops every object, in use or locked alike.
        void Shutdown() override {
            std::vector<Record*> records(m_Objects.begin(), m_Objects.end());
            m_InternalObjects.Clear();
            m_Objects.Clear();
            m_ObjectMap.clear();
            m_CachedCanReleaseObjects.clear();
            m_CachedToReleaseObjects.clear();
            for (Record* record : records) Drop(record);
        }

    private:
        // Candidates in registration order of the objects still in the pool.
        void GetCanReleaseObjects(std::vector<T*>& results) const {
            results.clear();
            for (const Record* record : m_Objects)
                if (!record->IsInUse() && !record->Locked()) results.push_back(record->Peek());
        }

        std::vector<T*> DefaultReleaseObjectFilterCallback(std::vector<T*>& candidates, int32_t toReleaseCount,
                                                           DateTime expireTime) {
            std::vector<T*> results = std::move(m_CachedToReleaseObjects);
            results.clear();
            if (expireTime > DateTime::MinValue()) {
                // From last to first: the expired ones go to the results, the others stay in order.
                size_t keep = candidates.size();
                for (size_t i = candidates.size(); i-- > 0;) {
                    if (candidates[i]->LastUseTime() <= expireTime)
                        results.push_back(candidates[i]);
                    else
                        candidates[--keep] = candidates[i];
                }
                candidates.erase(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(keep));
                toReleaseCount -= static_cast<int32_t>(results.size());
            }
            for (size_t i = 0; i < candidates.size() && static_cast<int64_t>(i) < toReleaseCount; ++i)
                results.push_back(candidates[i]);
            return results;
        }

        // Frees the wrapper's target, returns the record to the reference pool and deletes the wrapper.
        void Drop(Record* record) {
            std::unique_ptr<T> wrapper(record->Peek());
            ReferencePool::Release(record);
            wrapper->Release();
        }

        FrameworkMultiDictionary<std::string, Record*> m_InternalObjects;  // the name index
        FrameworkLinkedList<Record*> m_Objects;                            // the target index's order
        std::unordered_map<void*, FrameworkLinkedListNode<Record*>*> m_ObjectMap;  // the target index
        Filter m_DefaultReleaseObjectFilterCallback;
        std::vector<T*> m_CachedCanReleaseObjects;
        std::vector<T*> m_CachedToReleaseObjects;
        bool m_AllowMultiSpawn;
        float m_AutoReleaseInterval;
        int32_t m_Capacity;
        float m_ExpireTime;
        float m_AutoReleaseTime = 0;
        int32_t m_Priority = 0;
    };

    ObjectPoolMgr();
    ~ObjectPoolMgr() override;

    // Number of pools.
    int32_t Count() const { return static_cast<int32_t>(m_ObjectPools.size()); }

    // A new pool keyed (T, name); nullptr with an error line when that key exists already.
    template <class T>
    ObjectPool<T>* CreateSingleSpawnObjectPool(std::string name, float autoReleaseInterval, int32_t capacity,
                                               float expireTime) {
        return CreateObjectPool<T>(std::move(name), false, autoReleaseInterval, capacity, expireTime);
    }
    template <class T>
    ObjectPool<T>* CreateMultiSpawnObjectPool(std::string name, float autoReleaseInterval, int32_t capacity,
                                              float expireTime) {
        return CreateObjectPool<T>(std::move(name), true, autoReleaseInterval, capacity, expireTime);
    }
    template <class T>
    bool HasObjectPool(std::string name) const {
        return m_Index.count(TypeNamePair(std::type_index(typeid(T)), std::move(name))) != 0;
    }
    // Shuts the pool down and removes it; false when there is none.
    template <class T>
    bool DestroyObjectPool(std::string name) {
        return DestroyObjectPool(TypeNamePair(std::type_index(typeid(T)), std::move(name)));
    }

    void ReleaseAllUnused();
    // Every pool in creation order; with `sort`, ordered by pool priority, lowest first.
    std::vector<ObjectPoolBase*> GetAllObjectPools(bool sort = false) const;
    // Empties the caller's list and fills it the same way; no list throws "Results is invalid.".
    void GetAllObjectPools(std::vector<ObjectPoolBase*>* results) const { GetAllObjectPools(false, results); }
    void GetAllObjectPools(bool sort, std::vector<ObjectPoolBase*>* results) const;

    // Updates every pool, in creation order.
    void OnUpdate(float elapseSeconds, float realElapseSeconds) override;
    // Shuts every pool down and removes them.
    void Shutdown() override;
    void OnDestroy() override;

private:
    template <class T>
    ObjectPool<T>* CreateObjectPool(std::string name, bool allowMultiSpawn, float autoReleaseInterval, int32_t capacity,
                                    float expireTime) {
        TypeNamePair key(std::type_index(typeid(T)), name);
        if (m_Index.count(key)) {
            Log::Error("重复创建相同类型相同名字的objectPool  type=={0}, name=={1}",
                       TypeName::NameOf(std::type_index(typeid(T))), name);
            return nullptr;
        }
        auto pool = std::make_unique<ObjectPool<T>>(std::move(name), allowMultiSpawn, autoReleaseInterval, capacity,
                                                    expireTime);
        ObjectPool<T>* created = pool.get();
        m_ObjectPools.emplace_back(key, std::move(pool));
        m_Index.emplace(std::move(key), std::prev(m_ObjectPools.end()));
        return created;
    }
    bool DestroyObjectPool(const TypeNamePair& key);

    using Pools = std::list<std::pair<TypeNamePair, std::unique_ptr<ObjectPoolBase>>>;
    Pools m_ObjectPools;  // creation order
    std::unordered_map<TypeNamePair, Pools::iterator> m_Index;
};

}  // namespace ZK::FW
