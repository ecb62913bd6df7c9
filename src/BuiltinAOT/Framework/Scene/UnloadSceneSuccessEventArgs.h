/*
 * A separate event type for a completed scene unload, made by passing the class itself to the
 * shared scene event template.
 */
#pragma once
#include "BuiltinAOT/Framework/Scene/SceneEventArgs.h"

namespace ZK::FW {

class UnloadSceneSuccessEventArgs final : public SceneEventArgs<UnloadSceneSuccessEventArgs> {};

}  // namespace ZK::FW
