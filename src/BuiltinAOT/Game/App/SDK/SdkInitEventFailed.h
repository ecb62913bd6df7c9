#pragma once
// SDK event: the SDK failed to start.
#include "BuiltinAOT/Game/App/SDK/ZkSDKEvent.h"

namespace ZK::Game {

class SdkInitEventFailed final : public ZkSDKEvent<SdkInitEventFailed> {};

}  // namespace ZK::Game
