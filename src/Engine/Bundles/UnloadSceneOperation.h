#pragma once
#include "Engine/Bundles/AsyncOperationBase.h"

namespace Engine::Bundles {

// The unloading of a scene loaded through a package (SceneHandle::UnloadAsync).
class UnloadSceneOperation : public AsyncOperationBase {
public:
    const char* TypeName() const override { return "UnloadSceneOperation"; }
};

}  // namespace Engine::Bundles
