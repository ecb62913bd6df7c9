/*
 * Wraps a Downloader as an operation and funnels success, failure, refusal and cancel through End,
 * which records one result. The constructor decides whether there is anything to fetch, Begin
 * wires the callbacks and starts, and on success the core is told which files arrived before the
 * operation finishes. The object must be owned by a shared_ptr, since Begin may take a reference
 * to itself.
 */
#include "Engine/Bundles/ResourceDownloader.h"

#include "Engine/Bundles/detail/PackageCore.h"

namespace Engine::Bundles {

ResourceDownloader::ResourceDownloader(std::weak_ptr<PackageCore> core, std::vector<DownloadFile> files,
                                       DownloaderOptions options, Downloader::RemoteAddress remoteAddress,
                                       Downloader::PostToMainThread post, std::string refusal)
    : m_Core(std::move(core)), m_Refusal(std::move(refusal)) {
    // Copied first, because `files` is moved into the Downloader below. The test reads m_Refusal,
    // as `refusal` has been moved from.
    for (const auto& f : files) m_Destinations.push_back(f.destination);
    if (m_Refusal.empty() && !m_Destinations.empty())
        m_Downloader = std::make_unique<Downloader>(std::move(files), std::move(options), std::move(remoteAddress),
                                                    std::move(post));
}

ResourceDownloader::~ResourceDownloader() = default;

void ResourceDownloader::Begin() {
    if (m_Begun) return;
    m_Begun = true;
    SetProcessing();
    if (!m_Downloader) {  // refused, or nothing to fetch
        auto self = std::static_pointer_cast<ResourceDownloader>(shared_from_this());
        // Posted so that the operation is not done when Begin returns; `self` keeps it alive until
        // then.
        PackageCore::Post([self] {
            self->End(self->m_Refusal.empty() ? BundleResult{}
                                              : BundleResult::Failure(EBundleFailure::Refused, self->m_Refusal));
        });
        return;
    }
    m_Downloader->OnProgress = [this](int totalCount, int currentCount, int64_t totalBytes, int64_t currentBytes) {
        if (OnProgress) OnProgress(totalCount, currentCount, totalBytes, currentBytes);
    };
    m_Downloader->OnFileBegin = [this](const std::string& name, int64_t size) {
        if (OnFileBegin) OnFileBegin(name, size);
    };
    m_Downloader->OnFileError = [this](const std::string& name, const BundleResult& failure) {
        if (OnFileError) OnFileError(name, failure);
    };
    m_Downloader->OnCompleted = [this] {
        if (m_Downloader->Status() == EOperationStatus::Succeeded)
            if (auto core = m_Core.lock()) core->OnFilesDownloaded(m_Destinations);
        End(m_Downloader->Failure());
    };
    m_Downloader->Begin();
}

void ResourceDownloader::Cancel() {
    if (IsDone()) return;
    // With no transfer running it ends here at once, and m_Begun turns a later Begin into a no-op.
    // A running Downloader is only told to stop; End is left to its OnCompleted.
    if (!m_Begun || !m_Downloader) {
        m_Begun = true;
        End(BundleResult::Failure(EBundleFailure::Cancelled, "download canceled"));
        return;
    }
    m_Downloader->Cancel();
}

// The first result stands: a refused download canceled after Begin stays Cancelled when the posted
// Refused arrives. m_Failure is set before Finish so that whoever hears of the end can read it.
void ResourceDownloader::End(BundleResult result) {
    if (IsDone()) return;
    m_Failure = std::move(result);
    Finish(m_Failure.Succeeded(), m_Failure.Reason());
}

void ResourceDownloader::MoveToFront(const std::vector<std::string>& bundleNames) {
    if (m_Downloader) m_Downloader->MoveToFront(bundleNames);
}

int ResourceDownloader::TotalDownloadCount() const { return m_Downloader ? m_Downloader->TotalDownloadCount() : 0; }
int ResourceDownloader::CurrentDownloadCount() const {
    return m_Downloader ? m_Downloader->CurrentDownloadCount() : 0;
}
int64_t ResourceDownloader::TotalDownloadBytes() const { return m_Downloader ? m_Downloader->TotalDownloadBytes() : 0; }
int64_t ResourceDownloader::CurrentDownloadBytes() const {
    return m_Downloader ? m_Downloader->CurrentDownloadBytes() : 0;
}

}  // namespace Engine::Bundles
