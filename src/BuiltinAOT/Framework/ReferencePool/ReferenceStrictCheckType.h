/*
 * Choices for strict checking, which ReferencePoolComponent::Start resolves to on or off.
 */
#pragma once
#include <cstdint>

namespace ZK::FW {

enum class ReferenceStrictCheckType : uint8_t {
    AlwaysEnable = 0,
    OnlyEnableWhenDevelopment = 1,
    OnlyEnableInEditor = 2,
    AlwaysDisable = 3,
};

}  // namespace ZK::FW
