#pragma once
// A release filter of an object pool: given the release candidates (idle, unlocked objects; the filter may
// change the list), how many more objects the pool would like to drop (never below 0) and the expiry cut-off
// (objects last used at or before it have expired; the minimum date means nothing expires), it answers the
// objects to drop, each at most once. An empty answer drops nothing.
#include <cstdint>
#include <functional>
#include <vector>

#include "BuiltinAOT/Framework/Base/DateTime.h"

namespace ZK::FW {

template <class T>
using ReleaseObjectFilterCallback =
    std::function<std::vector<T*>(std::vector<T*>& candidateObjects, int32_t toReleaseCount, DateTime expireTime)>;

}  // namespace ZK::FW
