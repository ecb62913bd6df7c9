#pragma once
// A pooled object of the reference pool. Every pooled class has a public parameterless constructor.

namespace ZK::FW {

class IReference {
public:
    virtual ~IReference() = default;
    // Resets the object to its just-created state.
    virtual void Clear() = 0;
};

}  // namespace ZK::FW
