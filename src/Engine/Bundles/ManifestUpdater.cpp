/*
 * Gets one manifest version onto the device and, when asked, makes it active. Begin has a worker
 * thread look for a copy in the cache or from the localCopy hook; if there is none, StartFetch
 * downloads manifest, hash file and signature under temporary names. CheckFetched verifies them
 * and stores them in the cache, and OnFetched hands the outcome to Finish, where the paths end.
 * Callbacks that may outlive the updater hold m_Alive and check it first.
 */
#include "Engine/Bundles/ManifestUpdater.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>

#include "Engine/Bundles/CacheFileSystem.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/detail/ManifestFiles.h"

namespace Engine::Bundles {

ManifestUpdater::ManifestUpdater(CacheFileSystem& cache, std::string version, Downloader::RemoteAddress remoteAddress,
                                 Downloader::PostToMainThread postToMainThread, ManifestUpdateOptions options)
    : m_Cache(cache),
      m_Version(std::move(version)),
      m_RemoteAddress(std::move(remoteAddress)),
      m_Post(std::move(postToMainThread)),
      m_Options(std::move(options)),
      m_Alive(std::make_shared<bool>(true)) {}

// The order matters: clearing the flag turns queued callbacks into no-ops, then the downloader and
// the worker, which both use this object, are ended, and only then are the staged files removed.
// The flag is a plain bool, so destruction and posted callbacks belong on the same thread.
ManifestUpdater::~ManifestUpdater() {
    *m_Alive = false;
    m_Downloader.reset();
    if (m_Worker.joinable()) m_Worker.join();
    std::error_code ec;
    for (const auto& p : m_Staged)
        if (!p.empty()) std::filesystem::remove(p, ec);
}

void ManifestUpdater::Begin() {
    // A second call does nothing: an updater runs once.
    if (m_Status != EOperationStatus::None) return;
    m_Status = EOperationStatus::Processing;
    // The version becomes part of file names, so it is checked before any path is built from it.
    if (auto e = FileNameRules::CheckNameToken("version", m_Version); e.Failed()) {
        m_Post([this, alive = m_Alive, e] {
            if (*alive) Finish(nullptr, e);
        });
        return;
    }
    // Nothing on the device to look at first: fetch at once.
    if (!m_Options.localCopy && !CacheHasFiles()) {
        StartFetch();
        return;
    }
    // A version's signed manifest never changes: a cached copy that verifies is the one.
    RunOnWorker([this, alive = m_Alive] {
        // Left empty, it leads to a fetch. A cached copy that fails is dropped in favour of
        // localCopy, but a failure from localCopy itself ends the update without a download.
        std::optional<ManifestUpdateOptions::LocalCopy> local;
        if (auto cached = m_Cache.LoadManifest(m_Version); cached.Succeeded())
            local = std::move(cached);
        else if (m_Options.localCopy)
            local = m_Options.localCopy();
        // Runs on the worker thread, before the manifest is made active or reported.
        if (local && local->Succeeded() && m_Options.afterCheck) m_Options.afterCheck(local->Value());
        m_Post([this, alive, local = std::move(local)] {
            if (!*alive) return;
            if (!local)
                StartFetch();
            else if (local->Succeeded())
                Finish(local->Value(), {});
            else
                Finish(nullptr, local->Result());
        });
    });
}

// One of the three files is enough, so an incomplete set also goes through LoadManifest first.
bool ManifestUpdater::CacheHasFiles() const {
    std::error_code ec;
    for (const auto& path :
         {m_Cache.ManifestPath(m_Version), m_Cache.HashPath(m_Version), m_Cache.SignaturePath(m_Version)})
        if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return true;
    return false;
}

void ManifestUpdater::RunOnWorker(std::function<void()> work) {
    // Assigning to a thread that is still joinable would terminate the program.
    if (m_Worker.joinable()) m_Worker.join();  // its step is over: it posted its result
    m_Worker = std::thread(std::move(work));
}

void ManifestUpdater::StartFetch() {
    static std::atomic<uint64_t> counter{0};
    // Process id and counter keep staged names apart between processes and between updaters of one
    // process: the second fetch of process 4711 ends in ".4711-2.fetched".
    const std::string unique = std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const std::string& p = m_Cache.Package();
    // The order manifest, hash, signature is shared by m_Names, m_Staged and the ManifestFiles
    // built in CheckFetched.
    m_Names[0] = FileNameRules::ManifestFileName(p, m_Version);
    m_Names[1] = FileNameRules::HashFileName(p, m_Version);
    m_Names[2] = FileNameRules::SignatureFileName(p, m_Version);
    const std::string* names = m_Names;
    std::vector<DownloadFile> files;
    for (int i = 0; i < 3; ++i) {
        m_Staged[i] = m_Cache.TempFolder() / (names[i] + "." + unique + ".fetched");
        DownloadFile f;
        f.fileName = names[i];
        f.destination = m_Staged[i];
        // Only an upper limit is set for the transfer; the content is judged later by
        // CheckFetched.
        f.maxSize = static_cast<int64_t>(i == 0 ? ManifestFiles::kMaxManifestSize : ManifestFiles::kMaxSmallFile);
        files.push_back(std::move(f));
    }
    DownloaderOptions options;
    // One slot for each of the three files.
    options.maxConcurrency = 3;
    options.failedTryAgain = m_Options.failedTryAgain;
    options.timeout = m_Options.timeout;
    options.retryDelay = m_Options.retryDelay;
    options.tempFolder = m_Cache.TempFolder();
    options.resume = false;
    options.syncBeforeRename = false;  // staged only; the cache copy is written and synced by the store step
    options.failureCounts = m_Options.failureCounts;
    // The files are checked where they arrived; the updater (and so the cache) outlives the download's thread.
    options.onFilesInPlace = [this] { m_Fetched = CheckFetched(); };
    m_Downloader = std::make_unique<Downloader>(std::move(files), options, m_RemoteAddress, m_Post);
    // Set before Begin, so that the completion cannot be missed.
    m_Downloader->OnCompleted = [this, alive = m_Alive] {
        if (*alive) OnFetched();
    };
    m_Downloader->Begin();
}

void ManifestUpdater::OnFetched() {
    if (m_Downloader->Status() != EOperationStatus::Succeeded) {
        const BundleResult error = BundleResult::Failure(
            m_Downloader->Failure().Kind(), "manifest " + m_Version + " download failed: " + m_Downloader->Error());
        // The three files go together: a failure of one counts for all, so that the next update of this
        // version asks the remote-address service for the next address for every one of them (the others'
        // transfers were stopped, not failed).
        if (m_Options.failureCounts) {
            // Counts of 2, 0 and 0 become 2, 2 and 2; a name not yet in the map enters as 0.
            auto& counts = *m_Options.failureCounts;
            int most = 0;
            for (const auto& name : m_Names) most = std::max(most, counts[name]);
            for (const auto& name : m_Names) counts[name] = most;
        }
        std::error_code ec;
        for (auto& p : m_Staged) {
            std::filesystem::remove(p, ec);
            // An empty path tells the destructor that there is nothing left to remove.
            p.clear();
        }
        m_Post([this, alive = m_Alive, error] {
            if (*alive) Finish(nullptr, error);
        });
        return;
    }
    // Relies on onFilesInPlace having filled m_Fetched before the downloader reports completion.
    Checked checked = std::move(m_Fetched);
    Finish(std::move(checked.manifest), std::move(checked.failure));
}

// Called from the downloader's onFilesInPlace hook, so it leaves the status alone and returns its
// outcome. The files are read once, and the same texts are checked and then stored, so the cache
// gets exactly the bytes that passed.
ManifestUpdater::Checked ManifestUpdater::CheckFetched() {
    Checked out;
    try {
        const ManifestFiles staged{m_Staged[0], m_Staged[1], m_Staged[2]};
        auto texts = staged.Read("manifest " + m_Version + ": the fetched files cannot be read");
        if (texts.Failed()) {
            out.failure = texts.Result();
        } else {
            const ManifestFileTexts& t = texts.Value();
            auto checked = PackageManifest::Check(t.manifest, t.hash, t.signature, m_Cache.PublicKeyPem(),
                                                  m_Cache.Package(), m_Version);
            if (checked.Failed()) {
                out.failure = checked.Result();
            } else {
                // Stored before the manifest is handed out: if storing throws, the update fails
                // instead of reporting a version the cache lacks.
                m_Cache.StoreManifestFiles(m_Version, t.manifest, t.hash, t.signature);
                out.manifest = std::make_shared<const PackageManifest>(std::move(checked).Value());
                if (m_Options.afterCheck) m_Options.afterCheck(out.manifest);
            }
        }
    } catch (const std::exception& e) {
        // afterCheck may throw when the manifest is already set; a failure must not carry one. The
        // files stored in the cache stay there.
        out.manifest.reset();
        out.failure = BundleResult::Failure(EBundleFailure::Io, e.what());
    }
    // Removed on success too, since the cache has its own copy by now.
    std::error_code ec;
    for (auto& p : m_Staged) {
        std::filesystem::remove(p, ec);
        p.clear();
    }
    return out;
}

void ManifestUpdater::Finish(std::shared_ptr<const PackageManifest> manifest, BundleResult failure) {
    if (manifest && failure.Succeeded()) {
        // Made active before the status changes and OnCompleted runs, so the callback already
        // finds the new manifest in the cache.
        if (m_Options.activate) m_Cache.SetActiveManifest(manifest);
        m_Manifest = std::move(manifest);
        m_Status = EOperationStatus::Succeeded;
    } else {
        m_Status = EOperationStatus::Failed;
        // With neither a manifest nor a failure given, a general Format failure is set, so a
        // failed update has a reason.
        m_Failure = failure.Failed() ? std::move(failure)
                                     : BundleResult::Failure(EBundleFailure::Format, "manifest update failed");
    }
    // Comes last, when status, manifest and failure are final.
    if (OnCompleted) OnCompleted();
}

}  // namespace Engine::Bundles
