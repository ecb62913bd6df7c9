/*
 * The event of a failed scene load, with its behaviour inherited from SceneEventArgs.
 */
#pragma once
#include "BuiltinAOT/Framework/Scene/SceneEventArgs.h"

namespace ZK::FW {

class LoadSceneFailureEventArgs final : public SceneEventArgs<LoadSceneFailureEventArgs> {};

}  // namespace ZK::FW
