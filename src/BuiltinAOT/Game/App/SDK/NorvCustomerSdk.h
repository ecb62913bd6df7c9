#pragma once
// SDK event: an answer of the customer-service module, with its data text.
#include <string>

#include "BuiltinAOT/Game/App/SDK/ZkSDKEvent.h"

namespace ZK::Game {

class NorvCustomerSdk final : public ZkSDKEvent<NorvCustomerSdk> {
public:
    std::string Data;
    // Stores the data and gives back this instance.
    NorvCustomerSdk* SetData(std::string data) {
        Data = std::move(data);
        return this;
    }
};

}  // namespace ZK::Game
