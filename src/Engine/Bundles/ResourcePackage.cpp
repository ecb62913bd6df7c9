/*
 * Forwards its calls to the PackageCore, which holds all the state, the active manifest included.
 * Synchronous and asynchronous asset loads meet in one LoadAsset, and the three downloader
 * overloads in one CreateDownloader, told apart by their arguments alone. m_Core is used without a
 * check, so a package must be built with a core.
 */
#include "Engine/Bundles/ResourcePackage.h"

#include "Engine/Bundles/PackageManifest.h"
#include "Engine/Bundles/detail/PackageCore.h"

namespace Engine::Bundles {

ResourcePackage::ResourcePackage(std::shared_ptr<PackageCore> core) : m_Core(std::move(core)) {}
ResourcePackage::~ResourcePackage() = default;

const std::string& ResourcePackage::PackageName() const { return m_Core->Name(); }
EOperationStatus ResourcePackage::InitializeStatus() const { return m_Core->InitializeStatus(); }
// Returns a copy, so the text stays good when another manifest becomes active.
std::string ResourcePackage::GetPackageVersion() const {
    return m_Core->ActiveManifest() ? m_Core->ActiveManifest()->Version() : std::string();
}

std::shared_ptr<InitializationOperation> ResourcePackage::InitializeAsync(InitializeParameters parameters) {
    return m_Core->InitializeAsync(std::move(parameters));
}
// Returns before the new manifest is active, so loads and downloaders made before the operation
// succeeds still go by the old one.
std::shared_ptr<UpdatePackageManifestOperation> ResourcePackage::UpdatePackageManifestAsync(const std::string& version,
                                                                                            int timeoutSeconds) {
    return m_Core->UpdatePackageManifestAsync(version, timeoutSeconds);
}
std::shared_ptr<PreDownloadContentOperation> ResourcePackage::PreDownloadContentAsync(const std::string& version,
                                                                                     int timeoutSeconds) {
    return m_Core->PreDownloadContentAsync(version, timeoutSeconds);
}
void ResourcePackage::PrefetchPackageManifest(const std::string& version, int timeoutSeconds) {
    m_Core->PrefetchManifest(version, timeoutSeconds);
}
std::shared_ptr<ClearCacheFilesOperation> ResourcePackage::ClearCacheFilesAsync(EFileClearMode mode,
                                                                              const std::string& version) {
    return m_Core->ClearCacheFilesAsync(mode, version);
}

PackageAssetInfo ResourcePackage::GetAssetInfo(const std::string& location, const Engine::Type* type) const {
    return m_Core->GetAssetInfo(location, type);
}
bool ResourcePackage::IsNeedDownloadFromRemote(const std::string& location) const {
    return m_Core->IsNeedDownloadFromRemote(location);
}
std::optional<std::vector<std::string>> ResourcePackage::GetBundleNamesOfLocation(const std::string& location) const {
    return m_Core->GetBundleNamesOfLocation(location);
}

// The flag picks the synchronous path, whose handle is done on return; the priority is fixed at 0,
// as the caller has none to give.
std::shared_ptr<AssetHandle> ResourcePackage::LoadAssetSync(const std::string& location, const Engine::Type* type) {
    return m_Core->LoadAsset(location, type, true, 0);
}
// The handle is done later, in the player loop. AssetProvider refers to it only weakly, so keep it
// for as long as the asset is needed.
std::shared_ptr<AssetHandle> ResourcePackage::LoadAssetAsync(const std::string& location, const Engine::Type* type,
                                                             int priority) {
    return m_Core->LoadAsset(location, type, false, priority);
}
// Only the location counts: the type requested in `assetInfo` does not narrow what is unloaded.
void ResourcePackage::TryUnloadUnusedAsset(const PackageAssetInfo& assetInfo) { m_Core->TryUnloadUnusedAsset(assetInfo.location); }
void ResourcePackage::TryUnloadUnusedAsset(const std::string& location) { m_Core->TryUnloadUnusedAsset(location); }
std::shared_ptr<SceneHandle> ResourcePackage::LoadSceneAsync(const std::string& location, LoadSceneMode mode,
                                                             int priority) {
    return m_Core->LoadScene(location, mode, priority);
}
std::shared_ptr<RawFileHandle> ResourcePackage::LoadRawFileAsync(const std::string& location, int priority) {
    return m_Core->LoadRawFile(location, priority);
}

// The empty list means no tag filter. The files are listed now, from the manifest active at this
// moment; after an update to another version make a new downloader, since this one keeps its list.
std::shared_ptr<ResourceDownloader> ResourcePackage::CreateResourceDownloader(int maxConcurrency, int failedTryAgain,
                                                                              int timeoutSeconds) {
    return m_Core->CreateDownloader(m_Core->ActiveManifest().get(), {}, maxConcurrency, failedTryAgain, timeoutSeconds);
}
// One tag travels as a list of one: "ui" arrives as {"ui"}.
std::shared_ptr<ResourceDownloader> ResourcePackage::CreateResourceDownloader(const std::string& tag, int maxConcurrency,
                                                                              int failedTryAgain, int timeoutSeconds) {
    return m_Core->CreateDownloader(m_Core->ActiveManifest().get(), {tag}, maxConcurrency, failedTryAgain,
                                    timeoutSeconds);
}
// An empty `tags` passes the same arguments as the overload without tags, so it selects every
// bundle the device lacks, not none.
std::shared_ptr<ResourceDownloader> ResourcePackage::CreateResourceDownloader(const std::vector<std::string>& tags,
                                                                              int maxConcurrency, int failedTryAgain,
                                                                              int timeoutSeconds) {
    return m_Core->CreateDownloader(m_Core->ActiveManifest().get(), tags, maxConcurrency, failedTryAgain, timeoutSeconds);
}

}  // namespace Engine::Bundles
