#pragma once
#include <memory>
#include <string>

#include "Engine/Bundles/AsyncOperationBase.h"
#include "Engine/Bundles/PackageAssetInfo.h"

namespace Engine::Bundles {

class AssetProvider;

// Base of the handles a package gives for loads: the asset information the load was made with, validity
// (the handle is not released and its package still holds what it loaded) and a text form. Main thread only.
class HandleBase : public AsyncOperationBase {
public:
    bool IsValid() const;
    const PackageAssetInfo& GetAssetInfo() const { return m_Info; }
    // "<handle type> <package>:<location> (<status>)", with the error when the load failed.
    std::string ToString() const;

protected:
    explicit HandleBase(PackageAssetInfo info) : m_Info(std::move(info)) {}
    std::shared_ptr<AssetProvider> Provider() const;

    friend class AssetProvider;
    friend class PackageCore;
    std::weak_ptr<AssetProvider> m_Provider;
    bool m_Released = false;
    PackageAssetInfo m_Info;
};

}  // namespace Engine::Bundles
