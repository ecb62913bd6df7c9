/*
 * Binds a pooled wrapper to its name and target with a fresh use time, and unbinds it again.
 */
#include "BuiltinAOT/Framework/ObjectPool/ObjectBase.h"

namespace ZK::FW {

void ObjectBase::Initialize(std::string name, void* target) {
    m_Name = std::move(name);
    m_Instance = target;
    m_LastUseTime = DateTime::UtcNow();
}

void ObjectBase::Clear() {
    m_Name.clear();
    m_Instance = nullptr;
    m_LastUseTime = DateTime::MinValue();
}

}  // namespace ZK::FW
