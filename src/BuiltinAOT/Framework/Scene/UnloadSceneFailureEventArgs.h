/*
 * A separate event type for a failed scene unload, made by passing the class itself to the shared
 * scene event template.
 */
#pragma once
#include "BuiltinAOT/Framework/Scene/SceneEventArgs.h"

namespace ZK::FW {

class UnloadSceneFailureEventArgs final : public SceneEventArgs<UnloadSceneFailureEventArgs> {};

}  // namespace ZK::FW
