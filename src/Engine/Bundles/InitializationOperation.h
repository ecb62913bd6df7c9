#pragma once
#include "Engine/Bundles/AsyncOperationBase.h"

namespace Engine::Bundles {

// The initialisation of a package (ResourcePackage::InitializeAsync). Besides the status and the error
// text, a failed initialisation says what kind of failure stopped it (`FailureKind()`): Refused for
// parameters that do not fit the play mode (or a package already initialised), Missing, Io, Hash, Signature
// or Format for the manifest and the files it needs, Cancelled when the package was destroyed first. Main
// thread only.
class InitializationOperation : public AsyncOperationBase {
public:
    const char* TypeName() const override { return "InitializationOperation"; }
};

}  // namespace Engine::Bundles
