#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Bundles/AsyncOperationBase.h"
#include "Engine/Bundles/Downloader.h"

namespace Engine::Bundles {

class PackageCore;

// A download of bundle files into a package's cache, made by the package (missing files of the active
// manifest, files of tags, files of a pre-downloaded version). Begin starts it; it succeeds once every file
// is cached and verified, and fails when a file ran out of tries or it was canceled. The callbacks, the
// package's remote-address service and the completion all run on the main thread inside the player loop.
// Set the callbacks before Begin. Main thread only. A failure has a kind (`Failure()`); `Error()` is its reason.
class ResourceDownloader : public AsyncOperationBase {
public:
    // `refusal`, when not empty, is the reason the download fails with, kind Refused, when it begins
    // (nothing is fetched); without files and refusal it succeeds when it begins.
    ResourceDownloader(std::weak_ptr<PackageCore> core, std::vector<DownloadFile> files, DownloaderOptions options,
                       Downloader::RemoteAddress remoteAddress, Downloader::PostToMainThread post,
                       std::string refusal = {});
    ~ResourceDownloader() override;

    const char* TypeName() const override { return "ResourceDownloader"; }

    std::function<void(int totalCount, int currentCount, int64_t totalBytes, int64_t currentBytes)> OnProgress;
    std::function<void(const std::string& fileName, int64_t size)> OnFileBegin;
    std::function<void(const std::string& fileName, const BundleResult& failure)> OnFileError;  // every failed try

    void Begin();
    // Stops the download: it fails, kind Cancelled, "download canceled"; partial files stay for a later resume.
    void Cancel();
    // Moves the waiting files of these bundles to the front of the queue, walking the names from the last to
    // the first so that the first ends in front; unknown names are ignored.
    void MoveToFront(const std::vector<std::string>& bundleNames);

    // Success until the download failed; then its kind and reason (see Downloader::Failure).
    const BundleResult& Failure() const { return m_Failure; }

    int TotalDownloadCount() const;
    int CurrentDownloadCount() const;
    int64_t TotalDownloadBytes() const;
    int64_t CurrentDownloadBytes() const;

private:
    std::weak_ptr<PackageCore> m_Core;
    std::vector<std::filesystem::path> m_Destinations;
    std::unique_ptr<Downloader> m_Downloader;
    std::string m_Refusal;
    BundleResult m_Failure;
    bool m_Begun = false;

    void End(BundleResult result);
};

}  // namespace Engine::Bundles
