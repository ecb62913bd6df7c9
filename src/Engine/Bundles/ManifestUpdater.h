#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "Engine/Bundles/BundleResult.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/Downloader.h"
#include "Engine/Bundles/PackageManifest.h"

namespace Engine::Bundles {

class CacheFileSystem;

struct ManifestUpdateOptions {
    std::chrono::milliseconds timeout{60000};  // a try that receives no byte for this long fails
    int64_t failedTryAgain = 0;                // further tries of each of the three files
    std::chrono::milliseconds retryDelay{1000};
    bool activate = true;                      // make the manifest the cache's active one on success
    std::shared_ptr<std::map<std::string, int>> failureCounts;  // see DownloaderOptions
    // Asked on the worker when the cache has no copy of the version: a copy found elsewhere on the device
    // (the app package's), or its refusal; nullopt to fetch from the network.
    using LocalCopy = BundleValue<std::shared_ptr<const PackageManifest>>;
    std::function<std::optional<LocalCopy>()> localCopy;
    // Run off the main thread once a manifest was found and checked (in the cache, as the local copy or
    // fetched), before the completion is posted: the work on it that belongs off the main thread and would
    // otherwise cost the caller another trip to a worker (the package's verify pass of its files). It must
    // not throw.
    std::function<void(const std::shared_ptr<const PackageManifest>&)> afterCheck;
};

// Brings the manifest of one package version into the cache: uses the cached files when they verify,
// else fetches "<package>_<version>.manifest", ".hash" and ".sig" through the remote-address function,
// checks the hash, the signature, the package and the version, stores them (temp, then rename) and, when
// asked, makes the manifest the active one. A refused manifest changes nothing in the cache.
// Main thread only; the completion arrives through `postToMainThread`. Reading, checking (hash, signature)
// and parsing a manifest run off the main thread, so that a large manifest never holds up a frame: a cached
// copy on a worker thread of the updater, fetched files on the download's own thread right after they
// arrive (the only trip back to the main thread is the completion). When the cache holds no file of the
// version and there is no local copy to ask, the fetch starts at once. Destroying the updater waits for
// its threads.
class ManifestUpdater {
public:
    ManifestUpdater(CacheFileSystem& cache, std::string version, Downloader::RemoteAddress remoteAddress,
                    Downloader::PostToMainThread postToMainThread, ManifestUpdateOptions options = {});
    ~ManifestUpdater();
    ManifestUpdater(const ManifestUpdater&) = delete;
    ManifestUpdater& operator=(const ManifestUpdater&) = delete;

    std::function<void()> OnCompleted;

    void Begin();
    EOperationStatus Status() const { return m_Status; }
    bool IsDone() const { return m_Status == EOperationStatus::Succeeded || m_Status == EOperationStatus::Failed; }
    const std::string& Error() const { return m_Failure.Reason(); }
    // Success, or why the update failed (the download's kind, or the check's).
    const BundleResult& Failure() const { return m_Failure; }
    // The manifest, once the update succeeded.
    const std::shared_ptr<const PackageManifest>& Manifest() const { return m_Manifest; }

private:
    struct Checked {
        std::shared_ptr<const PackageManifest> manifest;
        BundleResult failure;
    };
    void Finish(std::shared_ptr<const PackageManifest> manifest, BundleResult failure);
    void OnFetched();
    // Off the main thread: reads, checks and stores the fetched files, removes the staged ones.
    Checked CheckFetched();
    // The cache holds a file of this version's manifest (main thread; a few file lookups).
    bool CacheHasFiles() const;
    void StartFetch();
    void RunOnWorker(std::function<void()> work);

    CacheFileSystem& m_Cache;
    std::string m_Version;
    Downloader::RemoteAddress m_RemoteAddress;
    Downloader::PostToMainThread m_Post;
    ManifestUpdateOptions m_Options;
    std::unique_ptr<Downloader> m_Downloader;
    std::filesystem::path m_Staged[3];
    std::string m_Names[3];  // manifest, hash and signature file names
    EOperationStatus m_Status = EOperationStatus::None;
    BundleResult m_Failure;
    std::shared_ptr<const PackageManifest> m_Manifest;
    std::shared_ptr<bool> m_Alive;
    std::thread m_Worker;
    Checked m_Fetched;  // written on the download's thread before its completion is posted
};

}  // namespace Engine::Bundles
