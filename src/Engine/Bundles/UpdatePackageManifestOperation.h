#pragma once
#include "Engine/Bundles/AsyncOperationBase.h"

namespace Engine::Bundles {

// A manifest update (ResourcePackage::UpdatePackageManifestAsync): on success the version's manifest is the
// package's active one. A failed one says its kind (`FailureKind()`): Refused (a package not initialised, a
// bad version), the download's kind (Network, HttpStatus, Size, Missing, Io, Cancelled), or the check's
// (Format, Hash, Signature).
class UpdatePackageManifestOperation : public AsyncOperationBase {
public:
    const char* TypeName() const override { return "UpdatePackageManifestOperation"; }
};

}  // namespace Engine::Bundles
