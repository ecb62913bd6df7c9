#pragma once
// SDK event: the SDK started.
#include "BuiltinAOT/Game/App/SDK/ZkSDKEvent.h"

namespace ZK::Game {

class SdkInitEventSucceed final : public ZkSDKEvent<SdkInitEventSucceed> {};

}  // namespace ZK::Game
