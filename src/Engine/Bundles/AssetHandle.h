#pragma once
#include "Engine/Bundles/HandleBase.h"

namespace Engine {
class Object;
}

namespace Engine::Bundles {

// The handle of an asset load. While it is valid it holds the asset and its bundles; Release (or destroying
// the handle) lets them go, and the package's TryUnloadUnusedAsset then unloads what nothing holds.
class AssetHandle : public HandleBase {
public:
    explicit AssetHandle(PackageAssetInfo info) : HandleBase(std::move(info)) {}
    ~AssetHandle() override;

    const char* TypeName() const override { return "AssetHandle"; }
    // The loaded asset; nullptr while loading, after a failure, after Release and once unloaded.
    Engine::Object* AssetObject() const;
    template <class T>
    T* GetAssetObject() const {
        return dynamic_cast<T*>(AssetObject());
    }
    void Release();
};

}  // namespace Engine::Bundles
