/*
 * Hands the whole owning scene object, not just this component, to the engine's persistence call.
 */
#include "BuiltinAOT/Game/Base/DontDestroy.h"

#include "Engine/Object.h"
#include "Engine/SceneObject.h"

namespace ZK::Game {

void DontDestroy::Awake() { Engine::Object::DontDestroyOnLoad(GetSceneObject()); }

}  // namespace ZK::Game
