#pragma once
// A pooled object of the reference pool. Every pooled class has a public parameterless constructor.
//
// Besides Clear, an instance carries the pool's note of the collection that made it, so that Release finds
// its class's queue without a look-up. The note belongs to the pool: copying or assigning an instance never
// copies it.

namespace ZK::FW {

class ReferencePool;
namespace detail {
struct ReferenceClass;
}

class IReference {
public:
    IReference() = default;
    IReference(const IReference&) noexcept {}
    IReference& operator=(const IReference&) noexcept { return *this; }
    virtual ~IReference() = default;
    // Resets the object to its just-created state.
    virtual void Clear() = 0;

private:
    friend class ReferencePool;
    detail::ReferenceClass* m_PoolCollection = nullptr;  // the pool's collection of this object's class, once known
};

}  // namespace ZK::FW
