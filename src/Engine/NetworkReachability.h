#pragma once
// How the simulated device reaches the internet (the engine's internet-reachability value). The device plays
// a phone on Wi-Fi unless told otherwise. Any thread.
#include <cstdint>

namespace Engine {

enum class NetworkReachability : int32_t {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

class Network {
public:
    static NetworkReachability InternetReachability();
    static void SetInternetReachability(NetworkReachability value);
};

}  // namespace Engine
