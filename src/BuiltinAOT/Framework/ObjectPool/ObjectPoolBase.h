/*
 * Lets pools of different wrapper types sit in one list and be driven through virtual calls. The
 * base stores just the name; settings, counts and the objects themselves belong to the derived
 * pool. ObjectType() supplies the other half of the key, so FullName() needs a fully built derived
 * object.
 */
#pragma once
// The type-independent face of an object pool: its name and settings, and the operations the manager calls.
#include <cstdint>
#include <string>
#include <typeindex>
#include <vector>

#include "BuiltinAOT/Framework/ObjectPool/ObjectInfo.h"
#include "BuiltinAOT/Framework/ObjectPool/TypeNamePair.h"

namespace ZK::FW {

class ObjectPoolBase {
public:
    explicit ObjectPoolBase(std::string name) : m_Name(std::move(name)) {}
    // Virtual because the manager owns pools as unique_ptr<ObjectPoolBase> and deletes them
    // through this type.
    virtual ~ObjectPoolBase() = default;
    ObjectPoolBase(const ObjectPoolBase&) = delete;
    ObjectPoolBase& operator=(const ObjectPoolBase&) = delete;

    const std::string& Name() const { return m_Name; }
    // The text form of the pool's (ObjectType, Name) key.
    std::string FullName() const { return TypeNamePair(ObjectType(), m_Name).ToString(); }

    virtual int32_t Count() const = 0;
    // Not const: ObjectPool recounts by refilling its cached candidate list.
    virtual int32_t CanReleaseCount() = 0;
    virtual bool AllowMultiSpawn() const = 0;
    virtual float AutoReleaseInterval() const = 0;
    virtual void SetAutoReleaseInterval(float seconds) = 0;
    virtual int32_t Capacity() const = 0;
    virtual void SetCapacity(int32_t capacity) = 0;
    virtual float ExpireTime() const = 0;
    virtual void SetExpireTime(float seconds) = 0;
    virtual int32_t Priority() const = 0;
    virtual void SetPriority(int32_t priority) = 0;
    virtual std::type_index ObjectType() const = 0;
    virtual void Update() = 0;
    virtual void ReleaseAllUnused() = 0;
    virtual std::vector<ObjectInfo> GetAllObjectInfos() const = 0;
    virtual void Release() = 0;
    virtual void Shutdown() = 0;

private:
    std::string m_Name;
};

}  // namespace ZK::FW
