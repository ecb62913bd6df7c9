#pragma once
// Helpers shared by the three source files of BundleResourceMgr (start-up and manifests; loads and handle
// bookkeeping; downloads and cache). Main thread only, like the manager. Internal to the manager.
#include <climits>
#include <memory>
#include <string>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Resource/IResourceMgr.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgr.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "Engine/Bundles/InitializeParameters.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Bundles/ResourcePackage.h"
#include "Engine/Task.h"

namespace ZK::Game::BundleResourceMgrDetail {

namespace Bundles = Engine::Bundles;
using Bundles::PackageSystem;
using Engine::CancellationToken;
using Engine::OperationCanceledException;
using ZK::FW::Log;

inline constexpr int kTriesPerFile = INT_MAX;  // 2147483647
inline constexpr int kTimeoutSeconds = 60;

// Lets the handle's load go, then asks the package to unload what no load holds any more (nothing to ask
// without a package).
template <class Handle>
void ReleaseAndUnloadUnused(Handle& handle, Bundles::ResourcePackage* package) {
    handle.Release();
    if (package) package->TryUnloadUnusedAsset(handle.GetAssetInfo());
}

inline Bundles::EVerifyLevel ToPackageLevel(ZK::FW::IResourceMgr::EVerifyLevel level) {
    switch (level) {
        case ZK::FW::IResourceMgr::EVerifyLevel::Low:
            return Bundles::EVerifyLevel::Low;
        case ZK::FW::IResourceMgr::EVerifyLevel::High:
            return Bundles::EVerifyLevel::High;
        default:
            return Bundles::EVerifyLevel::Middle;
    }
}

inline const char* PlayModeName(Bundles::EPlayMode mode) {
    switch (mode) {
        case Bundles::EPlayMode::EditorSimulateMode:
            return "EditorSimulateMode";
        case Bundles::EPlayMode::OfflinePlayMode:
            return "OfflinePlayMode";
        case Bundles::EPlayMode::HostPlayMode:
            return "HostPlayMode";
    }
    return "Unknown";
}

inline ZK::FW::BaseMgr* RequireBaseMgr() {
    auto* baseMgr = ZK::FW::FrameworkManagerManager::GetManager<ZK::FW::BaseMgr>();
    if (!baseMgr) throw Engine::NullReferenceException("BaseMgr is invalid.");
    return baseMgr;
}

inline IGameVersionService& RequireVersionService() {
    if (!LauncherServices::GameVersionService) throw Engine::NullReferenceException("GameVersionService is invalid.");
    return *LauncherServices::GameVersionService;
}

inline std::shared_ptr<Engine::Object> Shared(Engine::Object* object) { return object ? object->shared_from_this() : nullptr; }

inline void NativeLog(const std::string& message) {
    if (LauncherServices::NativeLog) LauncherServices::NativeLog(BundleResourceMgr::SNativeLogTag, message);
}

}  // namespace ZK::Game::BundleResourceMgrDetail
