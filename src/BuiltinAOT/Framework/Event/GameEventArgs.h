#pragma once
// Every event fired through the event manager is a GameEventArgs.
#include "BuiltinAOT/Framework/Event/BaseEventArgs.h"

namespace ZK::FW {

class GameEventArgs : public BaseEventArgs {};

}  // namespace ZK::FW
