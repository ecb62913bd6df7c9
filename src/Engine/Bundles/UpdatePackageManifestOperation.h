#pragma once
#include "Engine/Bundles/AsyncOperationBase.h"

namespace Engine::Bundles {

// A manifest update (ResourcePackage::UpdatePackageManifestAsync): on success the version's manifest is the
// package's active one.
class UpdatePackageManifestOperation : public AsyncOperationBase {
public:
    const char* TypeName() const override { return "UpdatePackageManifestOperation"; }
};

}  // namespace Engine::Bundles
