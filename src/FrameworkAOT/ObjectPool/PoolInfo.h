#pragma once
// The editor-set description of a scene-object pool.
#include <string>

#include "Engine/Object.h"
#include "Engine/SceneObject.h"

namespace Norvane {

struct PoolInfo {
    std::string poolName;
    Engine::Ref<Engine::SceneObject> _template;  // "template" in the editor
    int poolSize = 0;
    bool fixedSize = false;
};

}  // namespace Norvane
