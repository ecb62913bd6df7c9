/*
 * Runs a package from start-up to destruction: it takes over file systems and manifest, records
 * which files were checked, clears the cache, makes downloaders and tracks the operations it hands
 * out. InitializeAsync leaves the file work to a worker, whose result comes back to
 * FinishInitialisation on the main thread. Refusals of operations are delivered through Post,
 * while a refused downloader carries its reason from the start. Clears wait while manifests are
 * being fetched. Work that comes back later holds the package weakly and looks at m_Destroyed,
 * which Destroy sets before it stops anything.
 */
#include "Engine/Bundles/detail/PackageCore.h"

#include <algorithm>
#include <system_error>

#include "Engine/Application.h"
#include "Engine/Bundles/AssetHandle.h"
#include "Engine/Bundles/BuildinFileSystem.h"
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

namespace {

Downloader::PostToMainThread MainThreadPost() {
    // The player is looked up at each call, not when the function is made, so work that arrives
    // after the player is gone is dropped.
    return [](std::function<void()> work) {
        if (Player* player = Player::Current()) player->Post(std::move(work));
    };
}

Delegate<void(Scene)> SceneUnloadedHandler(PackageCore* core, std::function<void(Scene)> body) {
    return Delegate<void(Scene)>::WithIdentity(core, std::move(body));
}

}  // namespace

PackageCore::PackageCore(std::string name)
    : m_Name(std::move(name)), m_FailureCounts(std::make_shared<std::map<std::string, int>>()) {
    // The handler holds a bare `this`, so it must be disconnected before the package goes: Destroy
    // does that, and the destructor runs Destroy. A package made without a player does not listen
    // for unloaded scenes.
    if (Player::Current())
        m_SceneUnloaded =
            SceneManager::SceneUnloaded().Connect(SceneUnloadedHandler(this, [this](Scene scene) { OnSceneUnloaded(scene); }));
}

PackageCore::~PackageCore() { Destroy(); }

// ---- helpers ---------------------------------------------------------------------------------------------------

void PackageCore::Post(std::function<void()> work) {
    // Without a player there is no main thread to run on (worker threads post here too): the work is dropped.
    if (Player* player = Player::Current()) player->Post(std::move(work));
}

void PackageCore::Complete(AsyncOperationBase& operation, bool succeeded, std::string error) {
    operation.Finish(succeeded, std::move(error));
}

void PackageCore::PostComplete(const std::shared_ptr<AsyncOperationBase>& operation, bool succeeded, std::string error) {
    if (operation->Status() == EOperationStatus::None) operation->SetProcessing();
    Post([operation, succeeded, error = std::move(error)]() mutable { operation->Finish(succeeded, std::move(error)); });
}

void PackageCore::Track(const std::shared_ptr<AsyncOperationBase>& operation) {
    operation->SetProcessing();
    // The list does not keep operations alive. Expired and finished entries are swept out whenever
    // a new one is tracked, which keeps the list from growing for good.
    std::erase_if(m_Operations, [](const std::weak_ptr<AsyncOperationBase>& w) {
        auto op = w.lock();
        return !op || op->IsDone();
    });
    m_Operations.push_back(operation);
}

BundleResult PackageCore::CheckInitialised() const {
    // Asked first because Destroy leaves m_InitStatus as it was: a destroyed package may still
    // read Succeeded.
    if (m_Destroyed) return BundleResult::Failure(EBundleFailure::Refused, "package " + m_Name + " was destroyed");
    if (m_InitStatus != EOperationStatus::Succeeded)
        return BundleResult::Failure(EBundleFailure::Refused, "package " + m_Name + " is not initialised");
    return {};
}

BundleResult PackageCore::CheckReady() const {
    if (auto e = CheckInitialised(); e.Failed()) return e;
    if (!m_Active) return BundleResult::Failure(EBundleFailure::Missing, "package " + m_Name + " has no active manifest");
    return {};
}

Downloader::RemoteAddress PackageCore::RemoteAddress() const {
    // Captures the service rather than the package, so the function does not depend on the
    // package's lifetime. Without a service it can still be made, but throws once called.
    return [remote = m_Remote](const std::string& fileName, int failedTries) -> std::string {
        if (!remote) throw BundleError("the package has no remote-address service");
        return remote->GetRemoteURL(fileName, failedTries);
    };
}

bool PackageCore::IsVerified(const std::filesystem::path& path) const { return m_Verified.count(path.string()) > 0; }

void PackageCore::MarkVerified(const std::filesystem::path& path) {
    // Both records are written together: m_Verified answers IsVerified, while ClearCacheFilesNow
    // finds vanished files by walking m_CheckedLevel alone. A path held only in m_Verified would
    // be missed there.
    m_Verified.insert(path.string());
    m_CheckedLevel[path.string()] = EVerifyLevel::High;
}

void PackageCore::ForgetVerified(const std::filesystem::path& path) {
    m_Verified.erase(path.string());
    m_CheckedLevel.erase(path.string());
}

void PackageCore::OnFilesDownloaded(const std::vector<std::filesystem::path>& paths) {
    for (const auto& p : paths) MarkVerified(p);
}

void PackageCore::RecordChecked(const std::vector<std::string>& paths, EVerifyLevel level) {
    for (const auto& path : paths) {
        if (level == EVerifyLevel::High)
            MarkVerified(path);
        else
            m_CheckedLevel[path] = level;
    }
}

void PackageCore::RunOffMainThread(std::function<void()> work) {
    // Without a player the work runs right here, before the call returns, so callers must allow
    // for both.
    if (Player* player = Player::Current())
        player->GetThreadPool().Queue(std::move(work));
    else
        work();
}

// ---- life ------------------------------------------------------------------------------------------------------

void PackageCore::Destroy() {
    if (m_Destroyed) return;
    // Set before anything is cancelled, so code that a cancellation calls back into already sees a
    // destroyed package; CreateDownloader, for instance, then refuses.
    m_Destroyed = true;
    m_SceneUnloaded.Disconnect();

    const std::string reason = "package " + m_Name + " was destroyed";
    // Each list is moved to a local and cleared before its entries are touched: a callback that
    // adds to or removes from the member then cannot disturb the loop.
    auto downloaders = std::move(m_Downloaders);
    m_Downloaders.clear();
    for (auto& weak : downloaders)
        if (auto d = weak.lock()) d->Cancel();
    m_Updaters.clear();  // stops their transfers and removes their staged files
    m_Prefetch.reset();
    m_ClearsWaiting.clear();  // their operations fail below
    if (auto init = m_Initialization.lock()) init->Fail(BundleResult::Failure(EBundleFailure::Cancelled, reason));
    auto operations = std::move(m_Operations);
    m_Operations.clear();
    for (auto& weak : operations)
        if (auto op = weak.lock(); op && !op->IsDone()) op->Fail(BundleResult::Failure(EBundleFailure::Cancelled, reason));
    auto providers = std::move(m_Providers);
    m_Providers.clear();
    // All providers are dropped before the first is detached, and the loaders follow after both
    // passes. The file systems are let go of last, once the loaders have been unloaded.
    for (auto& [key, provider] : providers) provider->Drop(reason);
    for (auto& [key, provider] : providers) provider->Detach();
    auto loaders = std::move(m_Loaders);
    m_Loaders.clear();
    for (auto& [name, loader] : loaders) {
        loader->Unload();
        loader->Detach();
    }
    m_Queue.clear();
    m_Active.reset();
    m_Editor.reset();
    m_Buildin.reset();
    m_Cache.reset();
}

// ---- initialisation --------------------------------------------------------------------------------------------

PackageFileSystems PackageCore::FileSystems() const {
    return PackageFileSystems{m_Name, m_Parameters.playMode, m_Editor, m_Buildin, m_Cache};
}

void PackageCore::PostFailure(const std::shared_ptr<AsyncOperationBase>& operation, BundleResult failure) {
    Post([operation, failure = std::move(failure)] { operation->Fail(failure); });
}

std::shared_ptr<InitializationOperation> PackageCore::InitializeAsync(InitializeParameters parameters) {
    auto op = std::make_shared<InitializationOperation>();
    Track(op);
    if (m_Destroyed) {
        PostFailure(op, BundleResult::Failure(EBundleFailure::Refused, "package " + m_Name + " was destroyed"));
        return op;
    }
    // Only a package that has not started or has failed gets past here, so a failed one may be
    // initialised again with new parameters. The refusal leaves m_InitStatus and m_Parameters
    // alone, because FinishInitialisation of a running start-up still reads the parameters.
    if (m_InitStatus == EOperationStatus::Processing || m_InitStatus == EOperationStatus::Succeeded) {
        PostFailure(op, BundleResult::Failure(EBundleFailure::Refused, "package " + m_Name + " is already initialised"));
        return op;
    }
    m_InitStatus = EOperationStatus::Processing;
    m_Parameters = std::move(parameters);
    m_Initialization = op;
    if (auto e = PackageStartUp::CheckParameters(m_Parameters); e.Failed()) {
        // The state fails now and the operation through Post, so a retry is accepted as soon as
        // this call returns.
        m_InitStatus = EOperationStatus::Failed;
        PostFailure(op, e);
        return op;
    }
    // The files are read, checked and parsed on a worker; the package stays without file systems and
    // manifest until the main thread takes them over, and nothing else of it runs before.
    PackageStartUp startUp{m_Parameters, m_Name, PackageSystem::PlatformName(), Application::StreamingAssetsPath(),
                           Application::PersistentDataPath()};
    // The package is held weakly and locked only inside the posted work, so a worker never ends up
    // with the last reference and runs the destructor on its own thread.
    RunOffMainThread([weak = weak_from_this(), op, startUp = std::move(startUp)] {
        // Held through a shared pointer because std::function needs a callable it can copy: copies
        // then share the result instead of duplicating it.
        auto started = std::make_shared<BundleValue<PackageStartUp::Started>>(startUp.Run());
        Post([weak, op, started] {
            if (auto self = weak.lock()) self->FinishInitialisation(op, std::move(*started));
        });
    });
    return op;
}

void PackageCore::FinishInitialisation(const std::shared_ptr<InitializationOperation>& operation,
                                       BundleValue<PackageStartUp::Started> started) {
    // Destroy may have run while the worker was busy; filling the members now would give a
    // destroyed package its file systems back.
    if (m_Destroyed || operation->IsDone()) return;
    if (started.Failed()) {
        m_InitStatus = EOperationStatus::Failed;
        operation->Fail(started.Result());
        return;
    }
    PackageStartUp::Started& s = started.Value();
    for (const auto& warning : s.warnings) Debug::LogWarning(warning);
    const InitializeParameters& p = m_Parameters;
    m_PublicKey = std::move(s.publicKeyPem);
    m_Editor = std::move(s.fileSystems.editor);
    m_Buildin = std::move(s.fileSystems.buildin);
    m_Cache = std::move(s.fileSystems.cache);
    m_Active = std::move(s.active);
    if (m_Editor) m_EditorOpener = p.editorFileSystem->Opener();
    if (m_Buildin) m_BuildinOpener = p.buildinFileSystem->Opener();
    if (m_Cache) {
        m_Remote = p.cacheFileSystem->RemoteServices();
        m_CacheOpener = p.cacheFileSystem->Opener();
    }
    RecordChecked(s.checked, p.verifyLevel);
    // Set before Finish, so that whoever is told of the completion finds the package initialised.
    m_InitStatus = EOperationStatus::Succeeded;
    operation->Finish(true);
}

// ---- cache ---------------------------------------------------------------------------------------------------------

std::shared_ptr<ClearCacheFilesOperation> PackageCore::ClearCacheFilesAsync(EFileClearMode mode,
                                                                          const std::string& version) {
    auto op = std::make_shared<ClearCacheFilesOperation>();
    Track(op);
    if (m_Destroyed || m_InitStatus != EOperationStatus::Succeeded) {
        const std::string reason = "package " + m_Name + (m_Destroyed ? " was destroyed" : " is not initialised");
        PostFailure(op, BundleResult::Failure(m_Destroyed ? EBundleFailure::Cancelled : EBundleFailure::Refused, reason));
        return op;
    }
    if (!m_Cache) {
        PostComplete(op, true, {});
        return op;
    }
    std::function<void()> run = [weak = weak_from_this(), op, mode, version] {
        auto self = weak.lock();
        // The package may have gone or been destroyed between the call and this run, and Destroy
        // may have failed the operation already.
        if (!self || self->m_Destroyed || op->IsDone()) return;
        // Manifest files being fetched wait in the temporary folder, which this clear cleans: wait for them.
        if (self->FetchingManifests()) {
            self->m_ClearsWaiting.push_back([weak, op, mode, version] {
                if (auto again = weak.lock()) again->ClearCacheFilesNow(op, mode, version);
            });
            return;
        }
        self->ClearCacheFilesNow(op, mode, version);
    };
    Post(std::move(run));
    return op;
}

bool PackageCore::FetchingManifests() const { return !m_Updaters.empty() || (m_Prefetch && m_Prefetch->updater); }

void PackageCore::RunClearsWaitingForFetches() {
    // Does nothing while any fetch is still running, so it can be called after each one that ends.
    if (FetchingManifests() || m_ClearsWaiting.empty()) return;
    auto waiting = std::move(m_ClearsWaiting);
    m_ClearsWaiting.clear();
    for (auto& clear : waiting) Post(std::move(clear));
}

void PackageCore::ClearCacheFilesNow(const std::shared_ptr<ClearCacheFilesOperation>& op, EFileClearMode mode,
                                     const std::string& version) {
    // Checked again because this also runs from the waiting list. After Destroy m_Cache is empty
    // and must not be used below.
    if (m_Destroyed || op->IsDone()) return;
    std::set<std::string> inUse;
    const auto folder = m_Cache->BundleFolder();
    // Collects the file names of loaders whose file lies directly in the cache's bundle folder: a
    // loader at folder/a.bundle adds a.bundle, while one reading a file elsewhere adds nothing,
    // even if the names are the same.
    for (const auto& [name, loader] : m_Loaders)
        if (loader->Path().parent_path() == folder) inUse.insert(loader->Path().filename().string());
    const BundleResult cleared = m_Cache->Clear(mode, version, inUse);
    // Runs whatever Clear answered, so files removed before a failure are forgotten as well. A
    // record left behind would vouch for a later file at the same path that nobody has checked.
    // When exists reports an error it answers false, and the record goes too.
    for (auto it = m_CheckedLevel.begin(); it != m_CheckedLevel.end();) {
        std::error_code ec;
        if (!std::filesystem::exists(it->first, ec)) {
            // The key lives in the entry, so it has to be used before the entry is erased.
            m_Verified.erase(it->first);
            it = m_CheckedLevel.erase(it);
        } else {
            ++it;
        }
    }
    if (cleared.Failed())
        op->Fail(cleared);
    else
        op->Finish(true);
}

DownloaderOptions PackageCore::OptionsOfDownloads(int maxConcurrency, int64_t failedTryAgain,
                                                 std::chrono::milliseconds timeout) const {
    DownloaderOptions options;
    // Numbers out of range are raised rather than refused: a concurrency of 0 or -3 becomes 1, and
    // a retry count of -1 becomes 0.
    options.maxConcurrency = std::max(1, maxConcurrency);
    options.failedTryAgain = std::max<int64_t>(0, failedTryAgain);
    options.timeout = timeout;
    options.retryDelay = m_Parameters.retryDelay;
    if (m_Cache) options.tempFolder = m_Cache->TempFolder();
    // The package's downloaders share this one map, so failure counts carry over from one to the
    // next.
    options.failureCounts = m_FailureCounts;
    return options;
}

std::unique_ptr<Downloader> PackageCore::MakeDownloader(std::vector<DownloadFile> files, int maxConcurrency,
                                                        int64_t failedTryAgain, std::chrono::milliseconds timeout) {
    const DownloaderOptions options = OptionsOfDownloads(maxConcurrency, failedTryAgain, timeout);
    return std::make_unique<Downloader>(std::move(files), options, RemoteAddress(), MainThreadPost());
}

// ---- downloaders -----------------------------------------------------------------------------------------------------

std::shared_ptr<ResourceDownloader> PackageCore::RefusedDownloader(std::string error) {
    // The caller gets an object instead of null: it has no package, files or callbacks, only the
    // reason. It is not added to m_Downloaders, so Destroy does not reach it.
    return std::make_shared<ResourceDownloader>(std::weak_ptr<PackageCore>(), std::vector<DownloadFile>{},
                                                DownloaderOptions{}, nullptr, nullptr, std::move(error));
}

std::shared_ptr<ResourceDownloader> PackageCore::CreateDownloader(const PackageManifest* manifest,
                                                                  const std::vector<std::string>& tags,
                                                                  int maxConcurrency, int failedTryAgain,
                                                                  int timeoutSeconds) {
    if (m_Destroyed) return RefusedDownloader("package " + m_Name + " was destroyed");
    if (m_InitStatus != EOperationStatus::Succeeded) return RefusedDownloader("package " + m_Name + " is not initialised");
    std::vector<DownloadFile> files;
    // Without a cache the file list stays empty and a null manifest is accepted.
    if (m_Cache) {
        if (!manifest) return RefusedDownloader("package " + m_Name + " has no active manifest");
        files = m_Cache->DownloadList(m_Cache->Missing(*manifest, tags, m_Buildin.get()));
    }
    // A timeout of 0 or less becomes one second.
    const DownloaderOptions options =
        OptionsOfDownloads(maxConcurrency, failedTryAgain, std::chrono::seconds(std::max(1, timeoutSeconds)));
    auto downloader = std::make_shared<ResourceDownloader>(weak_from_this(), std::move(files), options, RemoteAddress(),
                                                           MainThreadPost());
    // Downloaders are held weakly, so Destroy can cancel those still alive without the package
    // prolonging their lives.
    std::erase_if(m_Downloaders, [](const std::weak_ptr<ResourceDownloader>& w) { return w.expired(); });
    m_Downloaders.push_back(downloader);
    return downloader;
}

}  // namespace Engine::Bundles
