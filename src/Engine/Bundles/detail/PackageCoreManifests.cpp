// PackageCore: manifests of other versions: finding one (the device, else the content network), the manifest
// fetched ahead of its update (a prefetch), the verify pass of a new manifest's files and its activation, and the
// two operations built on them (manifest update, pre-download). See PackageCore.h.
#include "Engine/Bundles/detail/PackageCore.h"

#include <algorithm>

#include "Engine/Bundles/BuildinFileSystem.h"
#include "Engine/Bundles/CacheFileSystem.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/ManifestUpdater.h"
#include "Engine/Bundles/PackageManifest.h"
#include "Engine/Bundles/PreDownloadContentOperation.h"
#include "Engine/Bundles/UpdatePackageManifestOperation.h"
#include "Engine/Player.h"

namespace Engine::Bundles {

namespace {

Downloader::PostToMainThread MainThreadPost() {
    return [](std::function<void()> work) {
        if (Player* player = Player::Current()) player->Post(std::move(work));
    };
}

}  // namespace

void PackageCore::PostManifest(std::weak_ptr<PackageCore> core, const std::shared_ptr<AsyncOperationBase>& operation,
                               ManifestDone done, FoundManifest found, std::shared_ptr<const CheckedFiles> files) {
    Post([weak = std::move(core), operation, done = std::move(done), found = std::move(found),
          files = std::move(files)] {
        auto self = weak.lock();
        if (!self || self->m_Destroyed || operation->IsDone()) return;
        done(found, files);
    });
}

ManifestUpdateOptions PackageCore::UpdaterOptions(
    const std::string& version, int timeoutSeconds,
    const std::shared_ptr<std::shared_ptr<const CheckedFiles>>& files) const {
    // `files`: null for a manifest that is not to become active (no verify pass).
    ManifestUpdateOptions options;
    if (m_Buildin && m_Buildin->HasList() && m_Buildin->Version() == version) {
        options.localCopy = [buildin = m_Buildin]() -> std::optional<ManifestUpdateOptions::LocalCopy> {
            return buildin->LoadManifest();
        };
    }
    options.timeout = std::chrono::seconds(std::max(1, timeoutSeconds));
    options.failedTryAgain = 0;
    options.retryDelay = m_Parameters.retryDelay;
    options.activate = false;  // the package activates once its own checks are done
    options.failureCounts = m_FailureCounts;
    // The verify pass of the manifest's files runs where the manifest was checked. Below High it only looks at
    // sizes, so it looks at every file; at High it hashes, so the files known good in this session are left out.
    if (!files) return options;
    const EVerifyLevel level = m_Parameters.verifyLevel;
    std::shared_ptr<const std::set<std::string>> knownGood;
    if (level == EVerifyLevel::High) knownGood = std::make_shared<const std::set<std::string>>(m_Verified);
    options.afterCheck = [cache = m_Cache, level, knownGood,
                          files](const std::shared_ptr<const PackageManifest>& manifest) {
        auto checked = std::make_shared<CheckedFiles>();
        checked->level = level;
        std::vector<const BundleInfo*> look;
        for (const BundleInfo& b : manifest->Bundles()) {
            std::string path = cache->BundlePath(b).string();
            if (knownGood && knownGood->count(path)) continue;
            checked->looked.insert(std::move(path));
            look.push_back(&b);
        }
        for (const BundleInfo* b : cache->VerifyFiles(level, look))
            checked->passed.push_back(cache->BundlePath(*b).string());
        *files = std::move(checked);
    };
    return options;
}

// ---- activation ------------------------------------------------------------------------------------------------

void PackageCore::Activate(std::shared_ptr<const PackageManifest> manifest,
                           const std::shared_ptr<AsyncOperationBase>& operation,
                           std::shared_ptr<const CheckedFiles> checked) {
    auto finish = [weak = weak_from_this(), manifest, operation](std::vector<std::string> passed, EVerifyLevel level) {
        auto self = weak.lock();
        if (!self || self->m_Destroyed || operation->IsDone()) return;
        self->RecordChecked(passed, level);
        self->m_Active = manifest;
        if (self->m_Cache) self->m_Cache->SetActiveManifest(manifest);
        operation->Finish(true);
    };
    const EVerifyLevel level = m_Parameters.verifyLevel;
    std::vector<const BundleInfo*> unchecked;
    // The active manifest's files had their pass when it became active (at the start, or here); since then the
    // cache only gained downloaded files, which are checked.
    if (m_Cache && manifest != m_Active) {
        // What the pass beside the manifest's check looked at needs no second look.
        const bool covered = checked && checked->level >= level;
        if (covered) RecordChecked(checked->passed, checked->level);
        for (const BundleInfo& b : manifest->Bundles()) {
            const std::string path = m_Cache->BundlePath(b).string();
            if (covered && checked->looked.count(path)) continue;
            auto it = m_CheckedLevel.find(path);
            if (it == m_CheckedLevel.end() || it->second < level) unchecked.push_back(&b);
        }
    }
    if (unchecked.empty()) {
        finish({}, level);
        return;
    }
    // Files of the newly active version that this session has not checked yet get the verify pass.
    auto work = [cache = m_Cache, manifest, unchecked, level, finish] {
        std::vector<std::string> passed;
        for (const BundleInfo* b : cache->VerifyFiles(level, unchecked))
            passed.push_back(cache->BundlePath(*b).string());
        Post([finish, passed = std::move(passed), level] { finish(passed, level); });
    };
    RunOffMainThread(std::move(work));
}

// ---- finding a manifest ----------------------------------------------------------------------------------------

void PackageCore::FetchManifest(const std::string& version, int timeoutSeconds,
                                const std::shared_ptr<AsyncOperationBase>& operation, bool activates,
                                ManifestDone done) {
    if (m_Parameters.playMode != EPlayMode::HostPlayMode) {
        RunOffMainThread([weak = weak_from_this(), fileSystems = FileSystems(), version, operation, done] {
            PostManifest(weak, operation, done, fileSystems.LocalManifest(version), nullptr);
        });
        return;
    }
    if (m_Active && m_Active->Version() == version) {
        PostManifest(weak_from_this(), operation, done, m_Active, nullptr);
        return;
    }
    if (m_Prefetch && m_Prefetch->version == version) {
        if (m_Prefetch->updater) {
            // Fetched ahead and still on its way: this operation takes it over when it ends.
            auto takeOver = [weak = weak_from_this(), version, timeoutSeconds, operation, activates, done] {
                auto self = weak.lock();
                if (!self || self->m_Destroyed || operation->IsDone()) return;
                self->FetchManifest(version, timeoutSeconds, operation, activates, done);
            };
            m_Prefetch->waiting.push_back(std::move(takeOver));
            return;
        }
        std::unique_ptr<Prefetch> prefetch = std::move(m_Prefetch);
        if (prefetch->found.Succeeded()) {
            PostManifest(weak_from_this(), operation, done, std::move(prefetch->found), std::move(prefetch->files));
            return;
        }
        // A prefetch that failed is forgotten: this operation makes its own try.
    }
    // The cache first (the updater's own check), the app package's copy of that version, then the network;
    // the updater checks and parses them off the main thread.
    auto files = activates ? std::make_shared<std::shared_ptr<const CheckedFiles>>() : nullptr;
    auto updater = std::make_unique<ManifestUpdater>(*m_Cache, version, RemoteAddress(), MainThreadPost(),
                                                     UpdaterOptions(version, timeoutSeconds, files));
    ManifestUpdater* raw = updater.get();
    AsyncOperationBase* key = operation.get();
    raw->OnCompleted = [weak = weak_from_this(), key, raw, done, operation, files] {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->m_Updaters.find(key);
        if (it == self->m_Updaters.end()) return;
        // The updater is still in its own callback: it is freed once that has returned.
        std::shared_ptr<ManifestUpdater> holder(std::move(it->second));
        self->m_Updaters.erase(it);
        Post([holder] {});
        self->RunClearsWaitingForFetches();
        if (self->m_Destroyed || operation->IsDone()) return;
        if (raw->Status() == EOperationStatus::Succeeded)
            done(raw->Manifest(), files ? *files : nullptr);
        else
            done(raw->Failure(), nullptr);
    };
    m_Updaters[key] = std::move(updater);
    raw->Begin();
}

void PackageCore::PrefetchManifest(const std::string& version, int timeoutSeconds) {
    if (CheckInitialised().Failed() || FileNameRules::CheckNameToken("version", version).Failed()) return;
    if (m_Parameters.playMode != EPlayMode::HostPlayMode || !m_Cache) return;
    if ((m_Active && m_Active->Version() == version) || (m_Prefetch && m_Prefetch->version == version)) return;
    auto prefetch = std::make_unique<Prefetch>();
    prefetch->version = version;
    auto files = std::make_shared<std::shared_ptr<const CheckedFiles>>();
    ManifestUpdateOptions options = UpdaterOptions(version, timeoutSeconds, files);
    // Its try is not one the caller made: it asks for the addresses the next try would get, and its failures
    // move no address on.
    options.failureCounts = std::make_shared<std::map<std::string, int>>(*m_FailureCounts);
    prefetch->updater =
        std::make_unique<ManifestUpdater>(*m_Cache, version, RemoteAddress(), MainThreadPost(), options);
    ManifestUpdater* raw = prefetch->updater.get();
    Prefetch* record = prefetch.get();
    raw->OnCompleted = [weak = weak_from_this(), record, raw, files] {
        auto self = weak.lock();
        if (!self || self->m_Prefetch.get() != record) return;
        std::shared_ptr<ManifestUpdater> holder(std::move(record->updater));  // freed once its callback returned
        Post([holder] {});
        if (raw->Status() == EOperationStatus::Succeeded) {
            record->found = raw->Manifest();
            record->files = *files;
        } else {
            record->found = raw->Failure();
        }
        auto waiting = std::move(record->waiting);
        record->waiting.clear();
        self->RunClearsWaitingForFetches();
        for (auto& continuation : waiting) continuation();
    };
    m_Prefetch = std::move(prefetch);
    raw->Begin();
}

// ---- operations ------------------------------------------------------------------------------------------------

std::shared_ptr<UpdatePackageManifestOperation> PackageCore::UpdatePackageManifestAsync(const std::string& version,
                                                                                        int timeoutSeconds) {
    auto op = std::make_shared<UpdatePackageManifestOperation>();
    Track(op);
    BundleResult checked = CheckInitialised();
    if (checked.Succeeded()) checked = FileNameRules::CheckNameToken("version", version);
    if (checked.Failed()) {
        PostFailure(op, checked);
        return op;
    }
    FetchManifest(version, timeoutSeconds, op, true,
                  [weak = weak_from_this(), op](FoundManifest found, std::shared_ptr<const CheckedFiles> files) {
                      auto self = weak.lock();
                      if (!self) return;
                      if (found.Failed()) {
                          op->Fail(found.Result());
                          return;
                      }
                      self->Activate(found.Value(), op, std::move(files));
                  });
    return op;
}

std::shared_ptr<PreDownloadContentOperation> PackageCore::PreDownloadContentAsync(const std::string& version,
                                                                                 int timeoutSeconds) {
    auto op = std::make_shared<PreDownloadContentOperation>();
    op->m_Core = weak_from_this();
    op->m_Version = version;
    Track(op);
    BundleResult checked = CheckInitialised();
    if (checked.Succeeded()) checked = FileNameRules::CheckNameToken("version", version);
    if (checked.Failed()) {
        PostFailure(op, checked);
        return op;
    }
    if (!m_Cache) {  // editor and offline packages have everything they can have
        PostComplete(op, true, {});
        return op;
    }
    FetchManifest(version, timeoutSeconds, op, false, [op](FoundManifest found, std::shared_ptr<const CheckedFiles>) {
        if (found.Failed()) {
            op->Fail(found.Result());
            return;
        }
        op->m_Manifest = found.Value();
        op->Finish(true);
    });
    return op;
}

}  // namespace Engine::Bundles
