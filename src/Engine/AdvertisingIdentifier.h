#pragma once
// The device's advertising identifier. The simulated device has none unless a test or the player's host
// installs a provider.
#include <functional>
#include <optional>
#include <string>

namespace Engine {

struct AdvertisingIdentifierAnswer {
    std::optional<std::string> advertisingId;
    bool trackingEnabled = false;
    std::string errorMsg;
};

class AdvertisingIdentifier {
public:
    using Callback = std::function<void(const std::optional<std::string>& advertisingId, bool trackingEnabled,
                                        const std::string& errorMsg)>;
    using Provider = std::function<AdvertisingIdentifierAnswer()>;

    // Asks for the identifier; `callback` gets the answer on the main thread in a later task phase of the running
    // player. False (and no answer) when no player runs.
    static bool Request(Callback callback);
    // Replaces the device's answer (nullptr: the default, no identifier and the error "not available").
    static void SetProvider(Provider provider);
};

}  // namespace Engine
