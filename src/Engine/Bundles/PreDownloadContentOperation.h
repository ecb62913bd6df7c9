#pragma once
#include <memory>
#include <string>

#include "Engine/Bundles/AsyncOperationBase.h"

namespace Engine::Bundles {

class PackageCore;
class PackageManifest;
class ResourceDownloader;

// Brings the manifest of another version into the cache without making it the active one
// (ResourcePackage::PreDownloadContentAsync); once it succeeded, its downloader fetches that version's files.
// A failed one says its kind (`FailureKind()`) as a manifest update does.
class PreDownloadContentOperation : public AsyncOperationBase {
public:
    const char* TypeName() const override { return "PreDownloadContentOperation"; }

    // A downloader of every file of the version that the device does not hold yet; when the operation did
    // not succeed, a downloader that fails as it begins.
    std::shared_ptr<ResourceDownloader> CreateResourceDownloader(int maxConcurrency, int failedTryAgain,
                                                                 int timeoutSeconds = 60);

private:
    friend class PackageCore;
    std::weak_ptr<PackageCore> m_Core;
    std::string m_Version;
    std::shared_ptr<const PackageManifest> m_Manifest;
};

}  // namespace Engine::Bundles
