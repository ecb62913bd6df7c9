#pragma once
#include "Engine/Bundles/AsyncOperationBase.h"

namespace Engine::Bundles {

// Removal of cached files by mode (ResourcePackage::ClearCacheFilesAsync).
class ClearCacheFilesOperation : public AsyncOperationBase {
public:
    const char* TypeName() const override { return "ClearCacheFilesOperation"; }
};

}  // namespace Engine::Bundles
