/*
 * Turns a finished pre-download into a downloader for that version's files, built by the package
 * core from the manifest kept here instead of the active one.
 */
#include "Engine/Bundles/PreDownloadContentOperation.h"

#include "Engine/Bundles/ResourceDownloader.h"
#include "Engine/Bundles/detail/PackageCore.h"

namespace Engine::Bundles {

std::shared_ptr<ResourceDownloader> PreDownloadContentOperation::CreateResourceDownloader(int maxConcurrency,
                                                                                          int failedTryAgain,
                                                                                          int timeoutSeconds) {
    auto core = m_Core.lock();
    if (!core) return PackageCore::RefusedDownloader("the package was destroyed");
    if (Status() != EOperationStatus::Succeeded || !m_Manifest)
        return PackageCore::RefusedDownloader("the pre-download of version " + m_Version + " did not succeed");
    // The empty list of tags means no filter, so every file of the version counts.
    return core->CreateDownloader(m_Manifest.get(), {}, maxConcurrency, failedTryAgain, timeoutSeconds);
}

}  // namespace Engine::Bundles
