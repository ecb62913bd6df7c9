#pragma once
// The wrapper of one pooled thing (its target): a name that spawning looks it up by, the target (the pool's
// key for it), a locked flag (a locked object is never dropped by the release rules), the last use time (UTC;
// set when initialised and on every spawn and unspawn) and a priority that release filters may use.
//
// A derived wrapper knows what its target is and frees it in Release(), which the pool calls when it drops
// the object for good; the pool deletes the wrapper afterwards.
#include <cstdint>
#include <string>

#include "BuiltinAOT/Framework/Base/DateTime.h"
#include "BuiltinAOT/Framework/ReferencePool/IReference.h"

namespace ZK::FW {

class ObjectBase : public IReference {
public:
    ObjectBase() = default;
    ~ObjectBase() override = default;

    const std::string& Name() const { return m_Name; }
    void* Instance() const { return m_Instance; }
    bool Locked() const { return m_Locked; }
    void SetLocked(bool locked) { m_Locked = locked; }
    int32_t Priority() const { return m_Priority; }
    void SetPriority(int32_t priority) { m_Priority = priority; }
    DateTime LastUseTime() const { return m_LastUseTime; }
    void SetLastUseTime(DateTime time) { m_LastUseTime = time; }

    // Name, target none and the minimum date; the locked flag and the priority keep their values.
    void Clear() override;
    // Called each time the object is handed out / given back.
    virtual void OnSpawn() {}
    virtual void OnUnSpawn() {}
    // Frees the target for good.
    virtual void Release() = 0;

protected:
    // Sets the name and the target, and the last use time to now (UTC).
    void Initialize(std::string name, void* target);

private:
    std::string m_Name;
    void* m_Instance = nullptr;
    bool m_Locked = false;
    DateTime m_LastUseTime;
    int32_t m_Priority = 0;
};

}  // namespace ZK::FW
