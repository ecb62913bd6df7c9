/*
 * Runs one asset package from initialisation to destruction: it sets up the file systems of the
 * play mode, verifies cached files, keeps the active manifest and serves loads, downloads and
 * cache clears. A request gets its operation or handle back at once; slow verify work goes to the
 * player's thread pool and its result returns to the main thread through Post. Since Destroy may
 * run in between, posted callbacks hold the core weakly and look at m_Destroyed again.
 * Initialisation has to succeed first; after that FetchManifest and Activate replace m_Active,
 * which loads read to find their bundles. Loads share providers by key, and providers share bundle
 * loaders by file name.
 */
#include "Engine/Bundles/PackageCore.h"

#include <algorithm>
#include <system_error>

#include "Engine/Application.h"
#include "Engine/Bundles/AssetHandle.h"
#include "Engine/Bundles/AssetProvider.h"
#include "Engine/Bundles/BuildinFileSystem.h"
#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/BundleLoader.h"
#include "Engine/Bundles/BundlePacker.h"
#include "Engine/Bundles/CacheFileSystem.h"
#include "Engine/Bundles/ClearCacheFilesOperation.h"
#include "Engine/Bundles/EditorFileSystem.h"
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
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/Type.h"

namespace Engine::Bundles {

namespace {

// The player is looked up when work is posted, not when this function is made, so a download
// thread that posts after the player has gone drops its work instead of using a stale pointer.
Downloader::PostToMainThread MainThreadPost() {
    return [](std::function<void()> work) {
        if (Player* player = Player::Current()) player->Post(std::move(work));
    };
}

// The core's address is the identity of the delegate, which lets Destroy remove the handler with a
// delegate that has a different, empty body.
Delegate<void(Scene)> SceneUnloadedHandler(PackageCore* core, std::function<void(Scene)> body) {
    return Delegate<void(Scene)>::WithIdentity(core, std::move(body));
}

}  // namespace

// The failure counts are one shared map, handed to each downloader and manifest updater made here,
// so what one transfer learns about failures is there for the next and outlives the core if a
// transfer still holds it.
PackageCore::PackageCore(std::string name)
    : m_Name(std::move(name)), m_FailureCounts(std::make_shared<std::map<std::string, int>>()) {
    // The player is remembered because Destroy unsubscribes only while that same player is
    // current. The handler captures a plain this pointer, so the subscription has to end with the
    // core.
    if (Player* player = Player::Current()) {
        m_SubscribedPlayer = player;
        SceneManager::SceneUnloaded() += SceneUnloadedHandler(this, [this](Scene scene) { OnSceneUnloaded(scene); });
    }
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

// Finishes the operation in a later main-thread task, so the caller has received it and can attach
// a completion before it ends. The task holds a strong pointer, because m_Operations keeps only
// weak ones and the caller may let go of the operation.
void PackageCore::PostComplete(const std::shared_ptr<AsyncOperationBase>& operation, bool succeeded, std::string error) {
    if (operation->Status() == EOperationStatus::None) operation->SetProcessing();
    // Without mutable the captured string would be const and the move would silently become a
    // copy.
    Post([operation, succeeded, error = std::move(error)]() mutable { operation->Finish(succeeded, std::move(error)); });
}

// Registers an operation so that Destroy can fail it if it is still running. The references are
// weak, so tracking keeps nothing alive, and each call first sweeps out finished and freed entries
// to stop the list from growing.
void PackageCore::Track(const std::shared_ptr<AsyncOperationBase>& operation) {
    operation->SetProcessing();
    std::erase_if(m_Operations, [](const std::weak_ptr<AsyncOperationBase>& w) {
        auto op = w.lock();
        return !op || op->IsDone();
    });
    m_Operations.push_back(operation);
}

// An empty text means ready. Destruction is tested first because Destroy leaves m_InitStatus as it
// was. The last case is a normal state: host play may initialise without any manifest and gets one
// through UpdatePackageManifestAsync.
std::string PackageCore::CheckReady() const {
    if (m_Destroyed) return "package " + m_Name + " was destroyed";
    if (m_InitStatus != EOperationStatus::Succeeded) return "package " + m_Name + " is not initialised";
    if (!m_Active) return "package " + m_Name + " has no active manifest";
    return {};
}

// The returned function has its own copy of the service pointer and does not touch the core, so a
// download thread can call it while the core goes away. m_Remote is set in host play only;
// elsewhere a call throws.
Downloader::RemoteAddress PackageCore::RemoteAddress() const {
    return [remote = m_Remote](const std::string& fileName, int failedTries) -> std::string {
        if (!remote) throw BundleError("the package has no remote-address service");
        return remote->GetRemoteURL(fileName, failedTries);
    };
}

// True only for files checked at High or downloaded in this session. A file that passed a lower
// level is listed in m_CheckedLevel alone.
bool PackageCore::IsVerified(const std::filesystem::path& path) const { return m_Verified.count(path.string()) > 0; }

// Writes both records together: m_Verified answers IsVerified, m_CheckedLevel tells Activate which
// files it can leave out of its verify pass.
void PackageCore::MarkVerified(const std::filesystem::path& path) {
    m_Verified.insert(path.string());
    m_CheckedLevel[path.string()] = EVerifyLevel::High;
}

// Both records have to go. If the level stayed behind, Activate would take a later file at the
// same path as already checked.
void PackageCore::ForgetVerified(const std::filesystem::path& path) {
    m_Verified.erase(path.string());
    m_CheckedLevel.erase(path.string());
}

// Downloaded files get the same standing as files that passed at High, so activating the new
// manifest does not read them again.
void PackageCore::OnFilesDownloaded(const std::vector<std::filesystem::path>& paths) {
    for (const auto& p : paths) MarkVerified(p);
}

// ---- life ------------------------------------------------------------------------------------------------------

void PackageCore::Destroy() {
    // The destructor calls Destroy too, so a second call has to do nothing. The flag is set before
    // the teardown, so code called back from it finds the package already destroyed and its
    // requests are refused.
    if (m_Destroyed) return;
    m_Destroyed = true;
    if (m_SubscribedPlayer && Player::Current() == m_SubscribedPlayer)
        SceneManager::SceneUnloaded() -= SceneUnloadedHandler(this, [](Scene) {});
    m_SubscribedPlayer = nullptr;

    const std::string reason = "package " + m_Name + " was destroyed";
    // Each container is moved into a local before it is walked. Cancel, Finish and Drop can lead
    // back into this core, and would otherwise change the container under the loop. The clear
    // gives the moved-from member a defined, empty state.
    auto downloaders = std::move(m_Downloaders);
    m_Downloaders.clear();
    for (auto& weak : downloaders)
        if (auto d = weak.lock()) d->Cancel();
    // Updaters hold a plain reference to the cache file system, so they must be gone before
    // m_Cache is released below. Their destructor waits for their threads.
    m_Updaters.clear();  // stops their transfers and removes their staged files
    auto operations = std::move(m_Operations);
    m_Operations.clear();
    for (auto& weak : operations)
        if (auto op = weak.lock(); op && !op->IsDone()) op->Finish(false, reason);
    // Providers go before loaders, since each was built on the loaders of its asset's bundles.
    auto providers = std::move(m_Providers);
    m_Providers.clear();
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

std::shared_ptr<const PackageManifest> PackageCore::LocalManifest(const std::string& version, std::string* error) const {
    // Collects the reason of the last copy that was tried. In host play the cache is asked first
    // and the app package second. If version 2 is wanted and the app package holds version 1, the
    // package is skipped and the cache's reason is reported; the text about the wrong version is
    // for offline play. The file system of the play mode must exist already, as m_Editor and
    // m_Cache are used without a test.
    std::string e;
    switch (m_Parameters.playMode) {
        case EPlayMode::EditorSimulateMode:
            if (auto m = m_Editor->LoadManifest(version, &e)) return m;
            break;
        case EPlayMode::HostPlayMode:
            if (auto m = m_Cache->LoadManifest(version, &e)) return m;
            [[fallthrough]];
        case EPlayMode::OfflinePlayMode:
            if (m_Buildin && m_Buildin->HasList() && m_Buildin->Version() == version) {
                if (auto m = m_Buildin->LoadManifest(&e)) return m;
            } else if (m_Parameters.playMode == EPlayMode::OfflinePlayMode) {
                e = "the app package holds " +
                    (m_Buildin && m_Buildin->HasList() ? "version " + m_Buildin->Version() : std::string("no files")) +
                    " of package " + m_Name + ", not version " + version;
            }
            break;
    }
    if (error) *error = e.empty() ? "no manifest of version " + version + " on the device" : e;
    return nullptr;
}

// Returns an empty text on success, else the reason. The parameter checks come before any member
// is set; a later failure can leave members half set up, which InitializeAsync then resets.
std::string PackageCore::StartInitialisation(const InitializeParameters& p) {
    const std::string platform = PackageSystem::PlatformName();
    // An absent file system passes here. Whether one is required depends on the play mode and is
    // decided in the switch below.
    const auto kindIs = [](const std::optional<FileSystemParameters>& fs, FileSystemParameters::EKind kind) {
        return !fs || fs->Kind() == kind;
    };
    if (!kindIs(p.editorFileSystem, FileSystemParameters::EKind::Editor) ||
        !kindIs(p.buildinFileSystem, FileSystemParameters::EKind::Buildin) ||
        !kindIs(p.cacheFileSystem, FileSystemParameters::EKind::Cache))
        return "a file system is given in the place of another kind";
    switch (p.playMode) {
        case EPlayMode::EditorSimulateMode:
            if (!p.editorFileSystem) return "editor simulation needs an editor file system";
            break;
        case EPlayMode::OfflinePlayMode:
            if (!p.buildinFileSystem) return "offline play needs a built-in file system";
            break;
        case EPlayMode::HostPlayMode:
            if (!p.cacheFileSystem) return "host play needs a cache file system";
            if (!p.cacheFileSystem->RemoteServices()) return "the cache file system needs a remote-address service";
            break;
        default:
            return "unknown play mode";
    }
    // The key must be settled before the file systems are built, because each of them receives it.
    // An empty parameter selects the key file in the streaming assets, and an empty key file is
    // refused like an unreadable one.
    m_PublicKey = p.publicKeyPem;
    if (m_PublicKey.empty()) {
        const auto keyPath = std::filesystem::path(Application::StreamingAssetsPath()) / "Bundles" /
                             BundlePacker::kPublicKeyFileName;
        auto key = BundleFileIO::Read(keyPath, 64 * 1024);
        if (!key || key->empty()) return "no public key for manifests: " + keyPath.string() + " cannot be read";
        m_PublicKey = *key;
    }
    // Exceptions from building or loading the file systems become an error text here, so that
    // InitializeAsync can clean up and fail its operation.
    try {
        if (p.playMode == EPlayMode::EditorSimulateMode) {
            m_Editor = std::make_shared<EditorFileSystem>(p.editorFileSystem->Root(), m_Name, m_PublicKey);
            m_EditorOpener = p.editorFileSystem->Opener();
        }
        // Host play may also have a built-in file system. It then serves as the second source for
        // manifests and bundles, behind the cache.
        if (p.buildinFileSystem && p.playMode != EPlayMode::EditorSimulateMode) {
            const auto& fs = *p.buildinFileSystem;
            m_Buildin = std::make_shared<BuildinFileSystem>(BuildinFileSystemParameters{
                Application::StreamingAssetsPath(), platform, m_Name, m_PublicKey,
                fs.Option(kOptionAppendFileExtension), fs.Option(kOptionCopyBuildinPackageManifest)});
            // Load comes before the HasList tests further down, which decide on the manifest copy
            // and on the starting version.
            m_Buildin->Load();
            m_BuildinOpener = fs.Opener();
        }
        if (p.playMode == EPlayMode::HostPlayMode) {
            const auto& fs = *p.cacheFileSystem;
            m_Cache = std::make_shared<CacheFileSystem>(CacheFileSystemParameters{
                Application::PersistentDataPath(), platform, m_Name, m_PublicKey, fs.Option(kOptionAppendFileExtension)});
            m_Remote = fs.RemoteServices();
            m_CacheOpener = fs.Opener();
            if (m_Buildin && m_Buildin->HasList() && m_Buildin->Parameters().copyBuildinPackageManifest) {
                // A failed copy is only a warning, because LocalManifest and Locate can still read
                // from the app package directly.
                if (auto e = m_Buildin->CopyManifestToCache(*m_Cache); !e.empty())
                    Debug::LogWarning("Package " + m_Name + ": the app package's manifest was not copied into the cache: " + e);
            }
        }
        std::string error;
        // Chooses the starting manifest. A requested version must be on the device; without one
        // the app package's version is taken. If there is none either, offline play fails, while
        // editor simulation and host play go on with no active manifest.
        if (!p.version.empty()) {
            m_Active = LocalManifest(p.version, &error);
            if (!m_Active) return "package " + m_Name + ": " + error;
        } else if (m_Buildin && m_Buildin->HasList()) {
            m_Active = m_Buildin->LoadManifest(&error);
            if (!m_Active) return "package " + m_Name + ": the app package's manifest is refused: " + error;
        } else if (p.playMode == EPlayMode::OfflinePlayMode) {
            return "the app package holds no files of package " + m_Name;
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

std::shared_ptr<InitializationOperation> PackageCore::InitializeAsync(InitializeParameters parameters) {
    auto op = std::make_shared<InitializationOperation>();
    Track(op);
    if (m_Destroyed) {
        PostComplete(op, false, "package " + m_Name + " was destroyed");
        return op;
    }
    // A failed initialisation may be tried again, since only a running or a finished one is
    // refused.
    if (m_InitStatus == EOperationStatus::Processing || m_InitStatus == EOperationStatus::Succeeded) {
        PostComplete(op, false, "package " + m_Name + " is already initialised");
        return op;
    }
    m_InitStatus = EOperationStatus::Processing;
    m_Parameters = std::move(parameters);
    // On failure the file systems and the remote service are released before the status becomes
    // Failed, so a new attempt does not inherit a file system that its own parameters leave out.
    if (auto error = StartInitialisation(m_Parameters); !error.empty()) {
        m_Active.reset();
        m_Editor.reset();
        m_Buildin.reset();
        m_Cache.reset();
        m_Remote.reset();
        m_InitStatus = EOperationStatus::Failed;
        PostComplete(op, false, error);
        return op;
    }
    // Ends the initialisation on the main thread. The strong op pointer keeps the operation alive
    // during the verify pass. If the core was destroyed meanwhile, Destroy has already failed the
    // operation and nothing is left to do.
    auto finish = [weak = weak_from_this(), op](std::vector<std::string> passed, EVerifyLevel level) {
        auto self = weak.lock();
        if (!self || self->m_Destroyed) return;
        for (auto& path : passed) {
            if (level == EVerifyLevel::High)
                self->MarkVerified(path);
            else
                self->m_CheckedLevel[path] = level;
        }
        // The status changes before Finish, so a completion callback can load assets right away.
        self->m_InitStatus = EOperationStatus::Succeeded;
        op->Finish(true);
    };
    // Without a cache or a manifest there is no file to verify. The finish is still posted, so
    // that the operation does not complete before the caller has it.
    if (!m_Cache || !m_Active) {
        Post([finish] { finish({}, EVerifyLevel::Low); });
        return op;
    }
    // The verify pass reads and removes cache files off the main thread; nothing else of this package runs
    // until the initialisation is over.
    m_Cache->SetActiveManifest(m_Active);
    // The work holds shared pointers to the cache and the manifest, because Destroy may reset the
    // members while it runs.
    auto work = [cache = m_Cache, manifest = m_Active, level = m_Parameters.verifyLevel, finish] {
        cache->Verify(level);
        std::vector<std::string> passed;
        for (const BundleInfo& b : manifest->Bundles()) {
            // Verify has removed the files it refused, so those still present count as passed. The
            // error-code overload keeps a file system error from throwing on the worker; such a
            // file is just not listed.
            std::error_code ec;
            const auto path = cache->BundlePath(b);
            if (std::filesystem::is_regular_file(path, ec)) passed.push_back(path.string());
        }
        Post([finish, passed = std::move(passed), level] { finish(passed, level); });
    };
    if (Player* player = Player::Current())
        player->GetThreadPool().Queue(std::move(work));
    else
        work();
    return op;
}

// ---- manifests ---------------------------------------------------------------------------------------------------

void PackageCore::Activate(std::shared_ptr<const PackageManifest> manifest,
                           const std::shared_ptr<AsyncOperationBase>& operation) {
    // The new manifest becomes active here, after the verify pass, so loads made during the pass
    // still use the old one. The operation is tested too, because it may have been finished in the
    // meantime.
    auto finish = [weak = weak_from_this(), manifest, operation](std::vector<std::string> passed, EVerifyLevel level) {
        auto self = weak.lock();
        if (!self || self->m_Destroyed || operation->IsDone()) return;
        for (auto& path : passed) {
            if (level == EVerifyLevel::High)
                self->MarkVerified(path);
            else
                self->m_CheckedLevel[path] = level;
        }
        self->m_Active = manifest;
        if (self->m_Cache) self->m_Cache->SetActiveManifest(manifest);
        operation->Finish(true);
    };
    const EVerifyLevel level = m_Parameters.verifyLevel;
    // These pointers lead into the manifest's own bundle list. The work below captures the
    // manifest as well, which keeps them valid on the worker.
    std::vector<const BundleInfo*> unchecked;
    if (m_Cache) {
        for (const BundleInfo& b : manifest->Bundles()) {
            auto it = m_CheckedLevel.find(m_Cache->BundlePath(b).string());
            // A file is checked again when it has no record or a record below the wanted level.
            // With level High, a file recorded at Low is read again and one recorded at High is
            // skipped.
            if (it == m_CheckedLevel.end() || it->second < level) unchecked.push_back(&b);
        }
    }
    // Finishing directly is fine here: FetchManifest calls back from a later task, so the caller
    // has had its operation for some time.
    if (unchecked.empty()) {
        finish({}, level);
        return;
    }
    // Files of the newly active version that this session has not checked yet get the verify pass.
    auto work = [cache = m_Cache, manifest, unchecked, level, finish] {
        std::vector<std::string> passed;
        // Only the files VerifyFiles hands back get a record. The others stay unrecorded, so the
        // next activation tries them again.
        for (const BundleInfo* b : cache->VerifyFiles(level, unchecked)) passed.push_back(cache->BundlePath(*b).string());
        Post([finish, passed = std::move(passed), level] { finish(passed, level); });
    };
    if (Player* player = Player::Current())
        player->GetThreadPool().Queue(std::move(work));
    else
        work();
}

// Finds the manifest of a version and passes it, or null and a reason, to done. The call to done
// comes from a later main-thread task, and does not come once the core is destroyed or the
// operation has ended; callers need not test for that themselves.
void PackageCore::FetchManifest(const std::string& version, int timeoutSeconds,
                                const std::shared_ptr<AsyncOperationBase>& operation,
                                std::function<void(std::shared_ptr<const PackageManifest>, std::string)> done) {
    std::string error;
    if (m_Parameters.playMode != EPlayMode::HostPlayMode) {
        auto manifest = LocalManifest(version, &error);
        Post([weak = weak_from_this(), manifest, error, done, operation] {
            auto self = weak.lock();
            if (!self || self->m_Destroyed || operation->IsDone()) return;
            done(manifest, error);
        });
        return;
    }
    // The active manifest has been loaded and checked, so it is handed out again without reading a
    // file or using the network.
    if (m_Active && m_Active->Version() == version) {
        Post([weak = weak_from_this(), manifest = m_Active, done, operation] {
            auto self = weak.lock();
            if (!self || self->m_Destroyed || operation->IsDone()) return;
            done(manifest, {});
        });
        return;
    }
    // The cache first (the updater's own check), the app package's copy of that version, then the network.
    if (!m_Cache->LoadManifest(version, nullptr) && m_Buildin && m_Buildin->HasList() && m_Buildin->Version() == version) {
        auto manifest = m_Buildin->LoadManifest(&error);
        Post([weak = weak_from_this(), manifest, error, done, operation] {
            auto self = weak.lock();
            if (!self || self->m_Destroyed || operation->IsDone()) return;
            done(manifest, error);
        });
        return;
    }
    ManifestUpdateOptions options;
    // Zero or a negative timeout becomes one second.
    options.timeout = std::chrono::seconds(std::max(1, timeoutSeconds));
    options.failedTryAgain = 0;
    options.retryDelay = m_Parameters.retryDelay;
    options.activate = false;  // the package activates once its own checks are done
    options.failureCounts = m_FailureCounts;
    auto updater = std::make_unique<ManifestUpdater>(*m_Cache, version, RemoteAddress(), MainThreadPost(), options);
    ManifestUpdater* raw = updater.get();
    // The operation's address serves as the map key. It cannot be reused while the entry exists,
    // because the updater's callback holds the operation.
    AsyncOperationBase* key = operation.get();
    raw->OnCompleted = [weak = weak_from_this(), key, raw, done, operation] {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->m_Updaters.find(key);
        // A missing entry means that Destroy has cleared the updaters, and with them the right to
        // report a result.
        if (it == self->m_Updaters.end()) return;
        // The updater is still in its own callback: it is freed in a later task phase.
        std::shared_ptr<ManifestUpdater> holder(std::move(it->second));
        // The entry goes before done is called, so a cache clear that waits for m_Updaters to
        // empty is not held up by a finished fetch. The raw pointer stays valid below because
        // holder still owns the updater.
        self->m_Updaters.erase(it);
        Post([holder] {});
        if (self->m_Destroyed || operation->IsDone()) return;
        if (raw->Status() == EOperationStatus::Succeeded)
            done(raw->Manifest(), {});
        else
            done(nullptr, raw->Error());
    };
    // The entry must exist before Begin, since the completion looks itself up in the map and
    // reports nothing if it is not found.
    m_Updaters[key] = std::move(updater);
    raw->Begin();
}

std::shared_ptr<UpdatePackageManifestOperation> PackageCore::UpdatePackageManifestAsync(const std::string& version,
                                                                                        int timeoutSeconds) {
    auto op = std::make_shared<UpdatePackageManifestOperation>();
    Track(op);
    // The version becomes part of file names such as "<package>_<version>.manifest", so it has to
    // pass the name check before any path or remote address is built from it.
    std::string error;
    if (m_Destroyed) error = "package " + m_Name + " was destroyed";
    else if (m_InitStatus != EOperationStatus::Succeeded) error = "package " + m_Name + " is not initialised";
    else error = FileNameRules::CheckNameToken("version", version);
    if (!error.empty()) {
        PostComplete(op, false, error);
        return op;
    }
    FetchManifest(version, timeoutSeconds, op,
                  [weak = weak_from_this(), op](std::shared_ptr<const PackageManifest> manifest, std::string error) {
                      auto self = weak.lock();
                      if (!self) return;
                      if (!manifest) {
                          op->Finish(false, error);
                          return;
                      }
                      // The operation stays open here; Activate finishes it once the files of the
                      // new version are checked and the manifest is active.
                      self->Activate(manifest, op);
                  });
    return op;
}

// Fetches a manifest without activating it. The operation keeps it, together with a weak pointer
// to the core, while loads go on with the current version.
std::shared_ptr<PreDownloadContentOperation> PackageCore::PreDownloadContentAsync(const std::string& version,
                                                                                 int timeoutSeconds) {
    auto op = std::make_shared<PreDownloadContentOperation>();
    op->m_Core = weak_from_this();
    op->m_Version = version;
    Track(op);
    std::string error;
    if (m_Destroyed) error = "package " + m_Name + " was destroyed";
    else if (m_InitStatus != EOperationStatus::Succeeded) error = "package " + m_Name + " is not initialised";
    else error = FileNameRules::CheckNameToken("version", version);
    if (!error.empty()) {
        PostComplete(op, false, error);
        return op;
    }
    if (!m_Cache) {  // editor and offline packages have everything they can have
        PostComplete(op, true, {});
        return op;
    }
    FetchManifest(version, timeoutSeconds, op, [op](std::shared_ptr<const PackageManifest> manifest, std::string error) {
        // Stored before Finish, so that a completion callback already finds the manifest in the
        // operation.
        op->m_Manifest = manifest;
        op->Finish(manifest != nullptr, error);
    });
    return op;
}

// ---- cache ---------------------------------------------------------------------------------------------------------

std::shared_ptr<ClearCacheFilesOperation> PackageCore::ClearCacheFilesAsync(EFileClearMode mode,
                                                                          const std::string& version) {
    auto op = std::make_shared<ClearCacheFilesOperation>();
    Track(op);
    if (m_Destroyed || m_InitStatus != EOperationStatus::Succeeded) {
        PostComplete(op, false, "package " + m_Name + (m_Destroyed ? " was destroyed" : " is not initialised"));
        return op;
    }
    if (!m_Cache) {
        PostComplete(op, true, {});
        return op;
    }
    // The function lives in a shared object so that it can post itself again while manifests are
    // being fetched. It refers to itself weakly, as a strong pointer inside its own capture would
    // be a cycle that is never freed.
    auto run = std::make_shared<std::function<void()>>();
    *run = [weak = weak_from_this(), op, mode, version, weakRun = std::weak_ptr<std::function<void()>>(run)] {
        auto self = weak.lock();
        if (!self || self->m_Destroyed || op->IsDone()) return;
        // Manifest files being fetched wait in the temporary folder, which this clear cleans: wait for them.
        if (!self->m_Updaters.empty()) {
            // The lock succeeds because the task now running holds a strong pointer; the new task
            // takes that over for the next round.
            if (auto again = weakRun.lock()) Post([again] { (*again)(); });
            return;
        }
        // Names the cached files that loaders refer to, so Clear can spare them. Loaders whose
        // file lies outside the cache folder, such as one in the app package, are left out.
        std::set<std::string> inUse;
        const auto folder = self->m_Cache->BundleFolder();
        for (const auto& [name, loader] : self->m_Loaders)
            if (loader->Path().parent_path() == folder) inUse.insert(loader->Path().filename().string());
        const std::string error = self->m_Cache->Clear(mode, version, inUse);
        // Drops the records of files that the clear removed, so that a file put there later is not
        // taken as checked. Walking m_CheckedLevel is enough, because MarkVerified enters each
        // path there too. If exists reports an error the file counts as gone, which costs no more
        // than another check.
        for (auto it = self->m_CheckedLevel.begin(); it != self->m_CheckedLevel.end();) {
            std::error_code ec;
            if (!std::filesystem::exists(it->first, ec)) {
                self->m_Verified.erase(it->first);
                it = self->m_CheckedLevel.erase(it);
            } else {
                ++it;
            }
        }
        op->Finish(error.empty(), error);
    };
    // The function holds itself only through the tasks it posts.
    Post([run] { (*run)(); });
    return op;
}

// ---- assets --------------------------------------------------------------------------------------------------------

PackageAssetInfo PackageCore::GetAssetInfo(const std::string& location, const Engine::Type* type) const {
    // Package, location and type are filled in before the first test, so that a handle for a
    // failed load can still tell what was asked for. CheckReady must pass before m_Active is used.
    PackageAssetInfo info;
    info.packageName = m_Name;
    info.location = location;
    info.requestedType = type;
    info.error = CheckReady();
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

// One bundle of the location that is not on the device is enough for true. The answer is false as
// well when the package is not ready or has no cache to download into, so false does not prove
// that the asset can be loaded.
bool PackageCore::IsNeedDownloadFromRemote(const std::string& location) const {
    if (!CheckReady().empty() || !m_Cache) return false;
    for (const BundleInfo* b : m_Active->BundlesOfLocation(location))
        if (!Locate(*b).onDevice) return true;
    return false;
}

// nullopt says that the package is not ready or does not know the location, which an empty list
// could not tell apart from an asset without bundles.
std::optional<std::vector<std::string>> PackageCore::GetBundleNamesOfLocation(const std::string& location) const {
    if (!CheckReady().empty() || !m_Active->FindAsset(location)) return std::nullopt;
    std::vector<std::string> names;
    for (const BundleInfo* b : m_Active->BundlesOfLocation(location)) names.push_back(b->name);
    return names;
}

// Finds where a bundle can be opened, paired with the opener of that file system. In host play a
// cached copy wins: a bundle held by both cache and app package comes from the cache with
// m_CacheOpener, one held by the app package alone falls through to m_BuildinOpener. If nobody has
// it, the default source is returned.
PackageCore::BundleSource PackageCore::Locate(const BundleInfo& bundle) const {
    BundleSource s;
    switch (m_Parameters.playMode) {
        case EPlayMode::EditorSimulateMode:
            if (m_Editor && m_Editor->Contains(bundle)) s = {true, false, m_Editor->BundlePath(bundle), m_EditorOpener};
            break;
        case EPlayMode::HostPlayMode:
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

// Needs a cache, since the temporary folder is taken from it without a test. Concurrency below 1
// becomes 1, and a negative retry count becomes 0.
std::unique_ptr<Downloader> PackageCore::MakeDownloader(std::vector<DownloadFile> files, int maxConcurrency,
                                                        int64_t failedTryAgain, std::chrono::milliseconds timeout) {
    DownloaderOptions options;
    options.maxConcurrency = std::max(1, maxConcurrency);
    options.failedTryAgain = std::max<int64_t>(0, failedTryAgain);
    options.timeout = timeout;
    options.retryDelay = m_Parameters.retryDelay;
    options.tempFolder = m_Cache->TempFolder();
    options.failureCounts = m_FailureCounts;
    return std::make_unique<Downloader>(std::move(files), options, RemoteAddress(), MainThreadPost());
}

// Loaders are keyed by bundle file name, so assets that share a bundle share one loader, even
// across manifest versions that name the same file. Index access adds an empty slot for a new
// name, which the next line fills. Needs an active manifest.
std::vector<std::shared_ptr<BundleLoader>> PackageCore::LoadersOf(const std::string& location) {
    std::vector<std::shared_ptr<BundleLoader>> loaders;
    for (const BundleInfo* b : m_Active->BundlesOfLocation(location)) {
        auto& loader = m_Loaders[b->fileName];
        if (!loader) loader = std::make_shared<BundleLoader>(*this, *b, m_Active->BundleOffset(), m_Active->RawFiles());
        loaders.push_back(loader);
    }
    return loaders;
}

std::shared_ptr<AssetProvider> PackageCore::ProviderFor(int kind, const std::string& key, const PackageAssetInfo& info,
                                                        bool* created) {
    *created = false;
    // A live provider that has not failed is shared. A failed or dropped one is replaced, so
    // asking again after a failure makes a fresh attempt instead of returning the old error.
    if (auto it = m_Providers.find(key); it != m_Providers.end()) {
        if (it->second->IsLive() && it->second->Status() != EOperationStatus::Failed) return it->second;
        it->second->Drop("the load was made again");
        m_Providers.erase(it);
    }
    auto provider = std::make_shared<AssetProvider>(*this, static_cast<AssetProvider::EKind>(kind), key, info,
                                                    LoadersOf(info.location));
    m_Providers[key] = provider;
    *created = true;
    return provider;
}

void PackageCore::Enqueue(const std::shared_ptr<AssetProvider>& provider, int priority) {
    // A priority only rises: a provider queued with 5 and asked for again with 1 stays at 5.
    provider->priority = std::max(provider->priority, priority);
    m_Queue.push_back({provider, m_QueueOrder++});
    // One posted task serves all loads queued before it runs. That delay is what lets RunQueue
    // sort them against each other.
    if (m_QueuePosted) return;
    m_QueuePosted = true;
    Post([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->RunQueue();
    });
}

void PackageCore::RunQueue() {
    // The flag and the queue are reset before any provider starts, so a load requested during a
    // start goes into a new queue and posts its own task.
    m_QueuePosted = false;
    if (m_Destroyed) return;
    auto queue = std::move(m_Queue);
    m_Queue.clear();
    std::vector<std::pair<std::shared_ptr<AssetProvider>, uint64_t>> start;
    // Leaves out providers that were freed, dropped, or started by another route, such as a
    // synchronous load, since they were queued.
    for (auto& q : queue)
        if (auto p = q.provider.lock(); p && p->IsQueued() && p->IsLive()) start.emplace_back(p, q.order);
    // Higher priorities start first; equal ones in the order they were asked for.
    std::stable_sort(start.begin(), start.end(), [](const auto& a, const auto& b) {
        // Loads asked for with priorities 0, 10 and 0 start as second, first, third.
        return a.first->priority > b.first->priority;
    });
    for (auto& [provider, order] : start) provider->StartAsync();
}

namespace {
// A package can be raw as a whole, or hold single raw files marked by their type.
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
    // The test for an empty error also guards m_Active, which may be null when GetAssetInfo has
    // failed.
    if (error.empty() && IsRawFile(*m_Active, info)) error = location + " is a raw file: load it with LoadRawFileAsync";
    if (error.empty() && info.assetType == "Scene") error = location + " is a scene: load it with LoadSceneAsync";
    if (!error.empty()) {
        // A synchronous caller reads the result as soon as this returns, so the failure is set
        // now; an asynchronous one gets it in a later task.
        if (sync)
            handle->Finish(false, error);
        else
            PostComplete(handle, false, error);
        return handle;
    }
    // One asset object per location and bundle file, whatever type the loads ask for.
    const std::string key = "asset|" + location + "|" + m_Active->FindBundle(info.bundleName)->fileName;
    bool created = false;
    auto provider = ProviderFor(static_cast<int>(AssetProvider::EKind::Asset), key, info, &created);
    // A new provider takes the priority as given, because Enqueue could only raise it. For a
    // shared provider the raising is what is wanted.
    if (created) provider->priority = priority;
    provider->Attach(handle, !sync);
    // A synchronous load may meet a provider that an earlier request has queued, and then loads it
    // on the spot. An asynchronous load that joins a provider already past the queue has nothing
    // to start and is served through Attach.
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
    // The counter gives each call its own key, such as "scene|4" and "scene|5", so loading the
    // same scene twice makes two providers. That is why the created result is not looked at.
    auto provider = ProviderFor(static_cast<int>(AssetProvider::EKind::Scene), "scene|" + std::to_string(m_NextSceneKey++),
                                info, &created);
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
    // The bundle's file name is part of the key, so once a new manifest moves the location to
    // another file, a load gets a new provider and not the old content.
    auto provider = ProviderFor(static_cast<int>(AssetProvider::EKind::RawFile),
                                "raw|" + location + "|" + m_Active->FindBundle(info.bundleName)->fileName, info, &created);
    if (created) provider->priority = priority;
    provider->Attach(handle, true);
    if (provider->IsQueued()) Enqueue(provider, priority);
    return handle;
}

// Drops the finished providers of a location that no handle refers to. Scenes are left to
// OnSceneUnloaded, and loads still running are kept. They are gathered first, because DropProvider
// erases from the map this loop walks.
void PackageCore::TryUnloadUnusedAsset(const std::string& location) {
    std::vector<std::shared_ptr<AssetProvider>> unused;
    for (auto& [key, provider] : m_Providers)
        if (provider->Kind() != AssetProvider::EKind::Scene && provider->Info().location == location &&
            provider->RefCount() == 0 && provider->IsDone())
            unused.push_back(provider);
    for (auto& provider : unused) DropProvider(provider);
}

void PackageCore::DropProvider(const std::shared_ptr<AssetProvider>& provider) {
    auto it = m_Providers.find(provider->Key());
    // The key may belong to a newer provider by now, since ProviderFor replaces failed ones, so
    // the entry is erased only if it is this very object.
    if (it != m_Providers.end() && it->second == provider) m_Providers.erase(it);
    provider->Drop("the asset was unloaded");
}

// Gives back one use of a loader. From 2 to 1 nothing happens; from 1 to 0 the bundle is unloaded
// and leaves the map, unless another loader has taken its file name.
void PackageCore::ReleaseLoader(const std::shared_ptr<BundleLoader>& loader) {
    if (--loader->refCount > 0) return;
    loader->Unload();
    auto it = m_Loaders.find(loader->Info().fileName);
    if (it != m_Loaders.end() && it->second == loader) m_Loaders.erase(it);
}

// Matches the unloaded scene with the provider that loaded it. Providers that have not succeeded
// are passed over, as they have no loaded scene to compare. The list holds strong pointers, so a
// provider survives its removal from the map until Drop has run.
void PackageCore::OnSceneUnloaded(Scene scene) {
    std::vector<std::shared_ptr<AssetProvider>> gone;
    for (auto& [key, provider] : m_Providers)
        if (provider->Kind() == AssetProvider::EKind::Scene && provider->Status() == EOperationStatus::Succeeded &&
            provider->LoadedScene() == scene)
            gone.push_back(provider);
    for (auto& provider : gone) {
        m_Providers.erase(provider->Key());
        provider->Drop("the scene was unloaded");
    }
}

// ---- downloaders -----------------------------------------------------------------------------------------------------

std::shared_ptr<ResourceDownloader> PackageCore::RefusedDownloader(std::string error) {
    // A refusal is an ordinary downloader object that carries the error and has no files, so
    // callers need no null test.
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
    // Without a cache there is nothing to download into, so the file list stays empty and the
    // manifest is not needed. With one, a null manifest is refused before it is dereferenced.
    if (m_Cache) {
        if (!manifest) return RefusedDownloader("package " + m_Name + " has no active manifest");
        files = m_Cache->DownloadList(m_Cache->Missing(*manifest, tags, m_Buildin.get()));
    }
    DownloaderOptions options;
    options.maxConcurrency = std::max(1, maxConcurrency);
    options.failedTryAgain = std::max(0, failedTryAgain);
    options.timeout = std::chrono::seconds(std::max(1, timeoutSeconds));
    options.retryDelay = m_Parameters.retryDelay;
    if (m_Cache) options.tempFolder = m_Cache->TempFolder();
    options.failureCounts = m_FailureCounts;
    auto downloader = std::make_shared<ResourceDownloader>(weak_from_this(), std::move(files), options, RemoteAddress(),
                                                           MainThreadPost());
    // The caller owns the downloader. The core keeps a weak pointer, just so that Destroy can
    // cancel it, and clears out expired ones at each creation.
    std::erase_if(m_Downloaders, [](const std::weak_ptr<ResourceDownloader>& w) { return w.expired(); });
    m_Downloaders.push_back(downloader);
    return downloader;
}

}  // namespace Engine::Bundles
