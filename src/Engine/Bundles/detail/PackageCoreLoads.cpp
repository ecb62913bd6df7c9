// PackageCore: asset information, where a bundle comes from, the providers of loaded assets, scenes and raw
// files, their load queue and the bundle loaders they hold. See PackageCore.h.
#include "Engine/Bundles/detail/PackageCore.h"

#include <algorithm>
#include <system_error>

#include "Engine/Application.h"
#include "Engine/Bundles/AssetHandle.h"
#include "Engine/Bundles/BuildinFileSystem.h"
#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/BundlePacker.h"
#include "Engine/Bundles/CacheFileSystem.h"
#include "Engine/Bundles/ClearCacheFilesOperation.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/IRemoteServices.h"
#include "Engine/Bundles/InitializationOperation.h"
#include "Engine/Bundles/ManifestUpdater.h"
#include "Engine/Bundles/PackageManifest.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Bundles/PreDownloadContentOperation.h"
#include "Engine/Bundles/RawFileHandle.h"
#include "Engine/Bundles/ResourceDownloader.h"
#include "Engine/Bundles/SceneHandle.h"
#include "Engine/Bundles/UpdatePackageManifestOperation.h"
#include "Engine/Bundles/detail/AssetProvider.h"
#include "Engine/Bundles/detail/BundleLoader.h"
#include "Engine/Bundles/detail/EditorFileSystem.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/Type.h"

namespace Engine::Bundles {

// ---- assets --------------------------------------------------------------------------------------------------------

PackageAssetInfo PackageCore::GetAssetInfo(const std::string& location, const Engine::Type* type) const {
    PackageAssetInfo info;
    // These three fields are filled before the checks, so an info that carries an error still
    // tells what was asked for. An empty error is the sign of success.
    info.packageName = m_Name;
    info.location = location;
    info.requestedType = type;
    // Returning on a refusal here also protects the lookup below, since m_Active may still be null
    // until CheckReady succeeds.
    info.error = CheckReady().Reason();
    if (!info.error.empty()) return info;
    const AssetInfo* asset = m_Active->FindAsset(location);
    if (!asset) {
        info.error = "package " + m_Name + " version " + m_Active->Version() + " has no asset " + location;
        return info;
    }
    info.bundleName = asset->bundle;
    info.assetType = asset->type;
    info.sha256 = asset->sha256;
    return info;
}

// False does not prove that the asset is on the device: a package that is not ready, or one
// without a cache, also answers false. Otherwise one bundle missing from the device is enough for
// true.
bool PackageCore::IsNeedDownloadFromRemote(const std::string& location) const {
    if (CheckReady().Failed() || !m_Cache) return false;
    for (const BundleInfo* b : m_Active->BundlesOfLocation(location))
        if (!Locate(*b).onDevice) return true;
    return false;
}

// No value means the package is not ready or has no such asset, which keeps both cases apart from
// an empty list. The names are the bundles' logical names, while m_Loaders is keyed by fileName.
std::optional<std::vector<std::string>> PackageCore::GetBundleNamesOfLocation(const std::string& location) const {
    if (CheckReady().Failed() || !m_Active->FindAsset(location)) return std::nullopt;
    std::vector<std::string> names;
    for (const BundleInfo* b : m_Active->BundlesOfLocation(location)) names.push_back(b->name);
    return names;
}

// A bundle found nowhere leaves the default result: onDevice false, an empty path and a null
// opener. Callers must look at onDevice before they use the rest.
PackageCore::BundleSource PackageCore::Locate(const BundleInfo& bundle) const {
    BundleSource s;
    switch (m_Parameters.playMode) {
        case EPlayMode::EditorSimulateMode:
            if (m_Editor && m_Editor->Contains(bundle)) s = {true, false, m_Editor->BundlePath(bundle), m_EditorOpener};
            break;
        case EPlayMode::HostPlayMode:
            // The cache goes first in host mode. A bundle it lacks falls through to the files
            // shipped with the app, so one found there gives onDevice true and fromCache false,
            // and needs no download.
            if (m_Cache && m_Cache->IsCached(bundle)) {
                s = {true, true, m_Cache->BundlePath(bundle), m_CacheOpener};
                break;
            }
            [[fallthrough]];
        case EPlayMode::OfflinePlayMode:
            if (m_Buildin && m_Buildin->Contains(bundle)) s = {true, false, m_Buildin->BundlePath(bundle), m_BuildinOpener};
            break;
    }
    return s;
}

std::vector<DownloadFile> PackageCore::DownloadList(const std::vector<const BundleInfo*>& bundles) const {
    return m_Cache ? m_Cache->DownloadList(bundles) : std::vector<DownloadFile>{};
}

// Needs an active manifest; the loads get here only after GetAssetInfo succeeded. Locations that
// share a bundle file share its loader, and a loader already in the map is reused as it is, even
// when the active manifest has changed since. The reference count is not raised here, though
// ReleaseLoader lowers it.
std::vector<std::shared_ptr<BundleLoader>> PackageCore::LoadersOf(const std::string& location) {
    std::vector<std::shared_ptr<BundleLoader>> loaders;
    for (const BundleInfo* b : m_Active->BundlesOfLocation(location)) {
        auto& loader = m_Loaders[b->fileName];
        if (!loader) loader = std::make_shared<BundleLoader>(*this, *b, m_Active->BundleOffset(), m_Active->RawFiles());
        loaders.push_back(loader);
    }
    return loaders;
}

std::shared_ptr<AssetProvider> PackageCore::ProviderFor(AssetProvider::EKind kind, const std::string& key,
                                                        const PackageAssetInfo& info, bool* created) {
    *created = false;
    if (auto it = m_Providers.find(key); it != m_Providers.end()) {
        // A failed provider is not handed out again: it is dropped and replaced, so asking again
        // after a failure makes a real new try.
        if (it->second->IsLive() && it->second->Status() != EOperationStatus::Failed) return it->second;
        it->second->Drop("the load was made again");
        m_Providers.erase(it);
    }
    auto provider = std::make_shared<AssetProvider>(*this, kind, key, info,
                                                    LoadersOf(info.location));
    m_Providers[key] = provider;
    *created = true;
    return provider;
}

void PackageCore::Enqueue(const std::shared_ptr<AssetProvider>& provider, int priority) {
    // A shared provider keeps the highest priority asked for: 5 followed by a request at 2 stays
    // 5, and 2 followed by 5 becomes 5.
    provider->priority = std::max(provider->priority, priority);
    m_Queue.push_back({provider, m_QueueOrder++});
    // One posted run serves every request made before it, so those requests are sorted against
    // each other instead of starting in call order.
    if (m_QueuePosted) return;
    m_QueuePosted = true;
    Post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->RunQueue();
    });
}

void PackageCore::RunQueue() {
    // The flag is cleared and the queue moved out before anything starts, so a load requested from
    // within StartAsync goes into a fresh queue and posts its own run.
    m_QueuePosted = false;
    if (m_Destroyed) return;
    auto queue = std::move(m_Queue);
    m_Queue.clear();
    std::vector<std::pair<std::shared_ptr<AssetProvider>, uint64_t>> start;
    // The queue holds weak references, so an entry does not keep its provider alive. Providers
    // that are gone, or that LoadSync has already taken out of the queued state, are skipped here.
    for (auto& q : queue)
        if (auto p = q.provider.lock(); p && p->IsQueued() && p->IsLive()) start.emplace_back(p, q.order);
    // Higher priorities start first; equal ones in the order they were asked for.
    std::stable_sort(start.begin(), start.end(), [](const auto& a, const auto& b) {
        return a.first->priority > b.first->priority;
    });
    // Priority is read from the provider, not from the queue entry. With A at 0, B at 3 and then A
    // again at 5, both entries of A sort at 5 and A starts before B. With A at 0, B at 5 and C at
    // 5 the order is B, C, A.
    for (auto& [provider, order] : start) provider->StartAsync();
}

namespace {
// Either mark is enough: a manifest whose files are all raw, or the type of this one asset.
// LoadAsset refuses what this accepts, and LoadRawFile refuses the rest.
bool IsRawFile(const PackageManifest& manifest, const PackageAssetInfo& info) {
    return manifest.RawFiles() || info.assetType == "RawFile";
}
}  // namespace

std::shared_ptr<AssetHandle> PackageCore::LoadAsset(const std::string& location, const Engine::Type* type, bool sync,
                                                    int priority) {
    PackageAssetInfo info = GetAssetInfo(location, type);
    auto handle = std::make_shared<AssetHandle>(info);
    handle->SetProcessing();
    std::string error = info.error;
    // Each check runs only while error is empty, which keeps the first reason and avoids touching
    // m_Active when the package was not ready.
    if (error.empty() && IsRawFile(*m_Active, info)) error = location + " is a raw file: load it with LoadRawFileAsync";
    if (error.empty() && info.assetType == "Scene") error = location + " is a scene: load it with LoadSceneAsync";
    if (!error.empty()) {
        // A sync caller reads the handle as soon as this returns, so its failure has to be set
        // before the return.
        if (sync)
            handle->Finish(false, error);
        else
            PostComplete(handle, false, error);
        return handle;
    }
    // One asset object per location and bundle file, whatever type the loads ask for.
    const std::string key = "asset|" + location + "|" + m_Active->FindBundle(info.bundleName)->fileName;
    bool created = false;
    // The bundle's file name is part of the key, so when a manifest update moves the location to
    // another file, the next load gets a new provider while the earlier one stays under its own
    // key.
    auto provider = ProviderFor(AssetProvider::EKind::Asset, key, info, &created);
    // Enqueue can only raise a priority, so a new provider takes the caller's value directly; a
    // low one such as -5 would otherwise lose to a higher default.
    if (created) provider->priority = priority;
    provider->Attach(handle, !sync);
    if (sync)
        provider->LoadSync();
    else if (provider->IsQueued())
        Enqueue(provider, priority);
    return handle;
}

std::shared_ptr<SceneHandle> PackageCore::LoadScene(const std::string& location, LoadSceneMode mode, int priority) {
    PackageAssetInfo info = GetAssetInfo(location, nullptr);
    auto handle = std::make_shared<SceneHandle>(info);
    handle->SetProcessing();
    std::string error = info.error;
    if (error.empty() && info.assetType != "Scene") error = location + " is not a scene";
    if (!error.empty()) {
        PostComplete(handle, false, error);
        return handle;
    }
    bool created = false;
    // The counter gives each load its own key, such as scene|1 and then scene|2, so loading the
    // same scene twice makes two providers. That is why created is not looked at afterwards.
    auto provider = ProviderFor(AssetProvider::EKind::Scene, "scene|" + std::to_string(m_NextSceneKey++),
                                info, &created);
    // Mode and priority must be set before the provider is queued, since RunQueue reads the
    // priority and starts the load.
    provider->sceneMode = mode;
    provider->priority = priority;
    provider->Attach(handle, true);
    Enqueue(provider, priority);
    return handle;
}

std::shared_ptr<RawFileHandle> PackageCore::LoadRawFile(const std::string& location, int priority) {
    PackageAssetInfo info = GetAssetInfo(location, nullptr);
    auto handle = std::make_shared<RawFileHandle>(info);
    handle->SetProcessing();
    std::string error = info.error;
    if (error.empty() && !IsRawFile(*m_Active, info)) error = location + " is not a raw file";
    if (!error.empty()) {
        PostComplete(handle, false, error);
        return handle;
    }
    bool created = false;
    auto provider = ProviderFor(AssetProvider::EKind::RawFile,
                                "raw|" + location + "|" + m_Active->FindBundle(info.bundleName)->fileName, info, &created);
    if (created) provider->priority = priority;
    provider->Attach(handle, true);
    if (provider->IsQueued()) Enqueue(provider, priority);
    return handle;
}

// Scenes are left out because their providers go when the scene is unloaded. Loads still under way
// stay too, even without references. The matches are collected first because DropProvider erases
// from the map being walked.
void PackageCore::TryUnloadUnusedAsset(const std::string& location) {
    std::vector<std::shared_ptr<AssetProvider>> unused;
    for (auto& [key, provider] : m_Providers)
        if (provider->Kind() != AssetProvider::EKind::Scene && provider->Info().location == location &&
            provider->RefCount() == 0 && provider->IsDone())
            unused.push_back(provider);
    for (auto& provider : unused) DropProvider(provider);
}

// Pass a pointer held outside m_Providers: the erase destroys the map's own copy before Drop is
// called.
void PackageCore::DropProvider(const std::shared_ptr<AssetProvider>& provider) {
    auto it = m_Providers.find(provider->Key());
    // The key may by now belong to a newer provider made after a failed load, so the entry goes
    // only if it is this very one.
    if (it != m_Providers.end() && it->second == provider) m_Providers.erase(it);
    provider->Drop("the asset was unloaded");
}

void PackageCore::ReleaseLoader(const std::shared_ptr<BundleLoader>& loader) {
    // The bundle is unloaded only when the last reference goes; from 2 the count drops to 1 and
    // nothing else happens.
    if (--loader->refCount > 0) return;
    loader->Unload();
    auto it = m_Loaders.find(loader->Info().fileName);
    if (it != m_Loaders.end() && it->second == loader) m_Loaders.erase(it);
}

void PackageCore::OnSceneUnloaded(Scene scene) {
    std::vector<std::shared_ptr<AssetProvider>> gone;
    for (auto& [key, provider] : m_Providers)
        if (provider->Kind() == AssetProvider::EKind::Scene && provider->Status() == EOperationStatus::Succeeded &&
            provider->LoadedScene() == scene)
            gone.push_back(provider);
    for (auto& provider : gone) {
        // Scene keys are not reused, so erasing by key alone cannot hit another provider. The copy
        // in gone keeps this one alive for the Drop.
        m_Providers.erase(provider->Key());
        provider->Drop("the scene was unloaded");
    }
}

}  // namespace Engine::Bundles
