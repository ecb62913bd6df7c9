/*
 * Brings one bundle file from "somewhere" to "open" by locating it, downloading it if needed,
 * checking it against the manifest and opening it, with results reported through m_State and the
 * waiting callbacks. The asynchronous path runs Start, Continue and Open, each of which may finish
 * at once or go on in a later callback; LoadSync does the same checks in one blocking call. Both
 * paths end in Succeed or Fail, which run the waiters. m_Generation ties them together: a callback
 * carries the number it started with and does nothing once LoadSync, Unload or a new Start has
 * raised it.
 */
#include "Engine/Bundles/detail/BundleLoader.h"

#include <system_error>

#include "Engine/Bundles/BundleFile.h"
#include "Engine/Bundles/BundleOpenRequest.h"
#include "Engine/Bundles/HashStream.h"
#include "Engine/Bundles/IBundleFileOpener.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Player.h"

namespace Engine::Bundles {

// What hashing a file yielded, kept apart from the loader so that a pool thread can fill it
// without touching any member.
struct BundleLoader::Digest {
    bool read = false;
    uint64_t size = 0;
    std::string sha256;
    std::string error;

    static Digest Of(const std::filesystem::path& path) {
        Digest d;
        try {
            auto f = HashStream::Sha256OfFile(path);
            // Set only after the hash call returned, so a throw leaves it false and Settle reports
            // Io with the exception's text.
            d.read = true;
            d.size = f.size;
            d.sha256 = std::move(f.sha256);
        } catch (const std::exception& e) {
            d.error = e.what();
        }
        return d;
    }
};

BundleLoader::BundleLoader(PackageCore& core, BundleInfo info, uint64_t offset, bool rawFile)
    : m_Core(&core), m_Info(std::move(info)), m_Offset(offset), m_RawFile(rawFile) {}

BundleLoader::~BundleLoader() = default;

BundleResult BundleLoader::Missing() const {
    std::string text = "bundle " + m_Info.name + " (" + m_Info.fileName + ") is not on the device";
    if (m_Core && m_Core->CanDownload()) text += "; download it first or load it asynchronously";
    return BundleResult::Failure(EBundleFailure::Missing, std::move(text));
}

// The callback gets no outcome: it runs on failure too, so the caller has to look at State and
// Error.
void BundleLoader::LoadAsync(std::function<void()> done) {
    if (m_State == EState::Loaded) {
        done();
        return;
    }
    m_Waiters.push_back(std::move(done));
    // While a download, check or opening runs, the callback only joins the list. A failed loader
    // starts afresh, so a failure is not permanent.
    if (m_State == EState::None || m_State == EState::Failed) Start();
}

void BundleLoader::Start() {
    if (!m_Core) {
        Fail("the package was destroyed");
        return;
    }
    const uint64_t generation = ++m_Generation;
    m_Error.clear();
    // Read once and passed through every later step, so one load keeps its mode even if the
    // setting changes during the download.
    const bool inlineWork = PackageSystem::ForceSyncLoadBundle();
    const auto source = m_Core->Locate(m_Info);
    if (source.onDevice) {
        Continue(generation, source, inlineWork);
        return;
    }
    if (!m_Core->CanDownload()) {
        Fail(Missing().Reason());
        return;
    }
    // Host mode: an asynchronous load fetches what the device lacks.
    m_State = EState::Downloading;
    m_Download = m_Core->MakeDownloader(m_Core->DownloadList({&m_Info}), 1, m_Core->LoadFailedTryAgain(),
                                        std::chrono::seconds(60));
    m_Download->OnCompleted = [weak = weak_from_this(), generation, inlineWork] {
        auto self = weak.lock();
        if (!self || generation != self->m_Generation || !self->m_Core) return;
        if (self->m_Download->Status() != EOperationStatus::Succeeded) {
            self->Fail("bundle " + self->m_Info.name + ": download failed: " + self->m_Download->Error());
            return;
        }
        // Located again because the earlier answer said the file was not there and holds no usable
        // path.
        const auto source = self->m_Core->Locate(self->m_Info);
        if (!source.onDevice) {
            self->Fail(self->Missing().Reason());
            return;
        }
        if (source.fromCache) self->m_Core->MarkVerified(source.path);  // the downloader checked it
        self->Continue(generation, source, inlineWork);
    };
    m_Download->Begin();
}

void BundleLoader::Continue(uint64_t generation, const PackageCore::BundleSource& source, bool inlineWork) {
    if (m_Core->IsVerified(source.path)) {
        Open(generation, source, inlineWork);
        return;
    }
    // Without a Player there is no thread pool to hand the hashing to, so the check blocks here as
    // it does for inline work.
    if (inlineWork || !Player::Current()) {
        if (auto e = CheckNow(source); e.Failed()) {
            Fail(e.Reason());
            return;
        }
        Open(generation, source, inlineWork);
        return;
    }
    m_State = EState::Verifying;
    // The job captures a weak pointer and a copy of the source, so it neither keeps a released
    // loader alive nor reads its members; state is touched only in the posted part.
    Player::Current()->GetThreadPool().Queue([weak = weak_from_this(), generation, source, inlineWork] {
        auto digest = std::make_shared<Digest>(Digest::Of(source.path));
        PackageCore::Post([weak, generation, source, inlineWork, digest] {
            auto self = weak.lock();
            if (!self || generation != self->m_Generation) return;
            if (!self->m_Core) {
                self->Fail("the package was destroyed");
                return;
            }
            if (auto e = self->Settle(*digest, source); e.Failed()) {
                self->Fail(e.Reason());
                return;
            }
            self->Open(generation, source, inlineWork);
        });
    });
}

// Needs a non-null m_Core. The size decides the kind before the hash: with 1000 bytes in the
// manifest, a 900-byte file gives Size though its hash differs too, while 1000 bytes with another
// hash give Hash.
BundleResult BundleLoader::Settle(const Digest& digest, const PackageCore::BundleSource& source) {
    BundleResult result;
    if (!digest.read)
        result = BundleResult::Failure(EBundleFailure::Io, "bundle " + m_Info.name + ": cannot read " +
                                                               source.path.filename().string() + ": " + digest.error);
    else if (digest.size != m_Info.size || digest.sha256 != m_Info.sha256)
        result = BundleResult::Failure(digest.size != m_Info.size ? EBundleFailure::Size : EBundleFailure::Hash,
                                       "bundle " + m_Info.name + ": the file does not match the manifest's size and SHA-256");
    if (result.Succeeded()) {
        m_Core->MarkVerified(source.path);
        return result;
    }
    m_Core->ForgetVerified(source.path);
    // A file from outside the cache stays where it is; only its verified mark is dropped.
    if (!source.fromCache) return result;
    std::error_code ec;
    std::filesystem::remove(source.path, ec);
    return BundleResult::Failure(result.Kind(), result.Reason() + " (removed from the cache)");
}

BundleResult BundleLoader::CheckNow(const PackageCore::BundleSource& source) {
    return Settle(Digest::Of(source.path), source);
}

BundleResult BundleLoader::OpenNow(const PackageCore::BundleSource& source) {
    try {
        if (source.opener) {
            auto result = source.opener->LoadAssetBundle({m_Info.name, source.path.string(), m_Info.crc});
            if (!result.bundle)
                return BundleResult::Failure(EBundleFailure::Format,
                                             "bundle " + m_Info.name + ": the bundle-file opener gave no bundle");
            m_Bundle = std::move(result.bundle);
        } else {
            m_Bundle = BundleFile::Open(source.path, m_Offset, m_Info.crc);
        }
    } catch (const std::exception& e) {
        return BundleResult::Failure(EBundleFailure::Format, e.what());
    }
    return {};
}

void BundleLoader::Open(uint64_t generation, const PackageCore::BundleSource& source, bool inlineWork) {
    // Recorded before the raw-file exit, since for a raw file the path and opener are all that the
    // load produces.
    m_Path = source.path;
    m_Opener = source.opener;
    if (m_RawFile) {
        Succeed();
        return;
    }
    m_State = EState::Opening;
    if (inlineWork || !Player::Current()) {
        if (auto e = OpenNow(source); e.Failed())
            Fail(e.Reason());
        else
            Succeed();
        return;
    }
    try {
        if (source.opener) {
            auto result = source.opener->LoadAssetBundleAsync({m_Info.name, source.path.string(), m_Info.crc});
            // An opener may answer with a finished bundle, which completes the load within this
            // call, or with a request to wait for.
            if (result.bundle) {
                m_Bundle = std::move(result.bundle);
                Succeed();
                return;
            }
            if (!result.request) {
                Fail("bundle " + m_Info.name + ": the bundle-file opener gave neither a bundle nor a request");
                return;
            }
            m_Request = std::move(result.request);
        } else {
            m_Request = BundleOpenRequest::Open(source.path, m_Offset, m_Info.crc);
        }
    } catch (const std::exception& e) {
        Fail(e.what());
        return;
    }
    m_Request->OnCompleted([weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (!self || generation != self->m_Generation || !self->m_Request) return;
        // Moved to a local so that the member is already empty when the waiters run, while the
        // request stays alive for the reads below.
        auto request = std::move(self->m_Request);
        if (request->Status() == EOperationStatus::Succeeded && request->Bundle()) {
            self->m_Bundle = request->Bundle();
            self->Succeed();
        } else {
            self->Fail(request->Error().empty() ? "bundle " + self->m_Info.name + " could not be opened" : request->Error());
        }
    });
}

BundleResult BundleLoader::LoadSync() {
    if (m_State == EState::Loaded) return {};
    if (!m_Core) return BundleResult::Failure(EBundleFailure::Cancelled, "the package was destroyed");
    const auto source = m_Core->Locate(m_Info);
    if (!source.onDevice) {
        BundleResult missing = Missing();
        // Returns without changing the state or generation, so the running download and its
        // waiters carry on.
        if (m_State != EState::Downloading) return missing;
        return BundleResult::Failure(missing.Kind(), missing.Reason() + " (it is being downloaded)");
    }
    // For example, a check started as generation 3 finds 4 when its result is posted and stops.
    // Its waiters are not lost: the Succeed or Fail below runs them.
    ++m_Generation;  // takes over the asynchronous work in progress
    BundleResult result;
    if (!m_Core->IsVerified(source.path)) result = CheckNow(source);
    if (result.Succeeded()) {
        m_Path = source.path;
        m_Opener = source.opener;
        if (!m_RawFile) result = OpenNow(source);
    }
    if (result.Failed()) {
        Fail(result.Reason());
        return result;
    }
    Succeed();
    return {};
}

// Waiters are discarded without being called, so whoever queued one hears nothing more. The state
// returns to None, from which the next LoadAsync starts over.
void BundleLoader::Unload() {
    ++m_Generation;
    m_Bundle.reset();
    m_Request.reset();
    m_Download.reset();
    m_Waiters.clear();
    m_State = EState::None;
}

void BundleLoader::Succeed() {
    m_State = EState::Loaded;
    m_Error.clear();
    // A waiter may release the last outside reference to this loader; this one keeps it alive
    // until the loop ends.
    auto keep = shared_from_this();
    // The list is taken out first because a waiter may call LoadAsync or Unload, which would
    // change the vector being walked.
    auto waiters = std::move(m_Waiters);
    m_Waiters.clear();
    for (auto& w : waiters) w();
}

void BundleLoader::Fail(std::string error) {
    // Set before the waiters run, so one that calls LoadAsync again begins a new attempt, with its
    // callback in the new list and not in the one being run.
    m_State = EState::Failed;
    m_Error = std::move(error);
    m_Bundle.reset();
    auto keep = shared_from_this();
    auto waiters = std::move(m_Waiters);
    m_Waiters.clear();
    for (auto& w : waiters) w();
}

}  // namespace Engine::Bundles
