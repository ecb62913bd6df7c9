#pragma once
// The engine's object copy: a new scene object hierarchy made from an existing one.
#include <memory>

#include "Engine/SceneObject.h"

namespace Engine {

// Copies `original` and everything below it into the active scene of the running player: names (the copy's
// root gets "(Clone)" after its name), active flags, layers, tags, local placement, and every component of a
// registered type with its editor-set field values and enabled flag. The copy starts with the original's
// active state; its script components wake once the whole copy is built, as after a scene load. A component
// whose type is not registered cannot be copied: it is left out with a warning line. Main thread only.
std::shared_ptr<SceneObject> Instantiate(const SceneObject& original);

}  // namespace Engine
