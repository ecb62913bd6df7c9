#pragma once
#include "Engine/Bundles/AsyncOperationBase.h"

namespace Engine::Bundles {

// The initialisation of a package (ResourcePackage::InitializeAsync).
class InitializationOperation : public AsyncOperationBase {
public:
    const char* TypeName() const override { return "InitializationOperation"; }
};

}  // namespace Engine::Bundles
