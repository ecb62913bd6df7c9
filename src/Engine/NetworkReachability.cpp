/*
 * Keeps the reachability value in one process-wide atomic; relaxed ordering is enough because no
 * other data is published through it.
 */
#include "Engine/NetworkReachability.h"

#include <atomic>

namespace Engine {

namespace {
std::atomic<NetworkReachability> g_Reachability{NetworkReachability::ReachableViaLocalAreaNetwork};
}

NetworkReachability Network::InternetReachability() { return g_Reachability.load(std::memory_order_relaxed); }

void Network::SetInternetReachability(NetworkReachability value) {
    g_Reachability.store(value, std::memory_order_relaxed);
}

}  // namespace Engine
