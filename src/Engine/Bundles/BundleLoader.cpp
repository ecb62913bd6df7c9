/*
 * Brings one bundle from "somewhere on the device or the server" to an open bundle, or to a
 * checked path for a raw file. An asynchronous load runs from Start, through a download if needed,
 * to Continue, which checks size and SHA-256, and to Open; LoadSync does the same for a file on
 * the device within one call. Both end in Succeed or Fail, which set the state and run the queued
 * waiters. Each step that finishes later carries the m_Generation it began with and does nothing
 * when the number has moved on.
 */
#include "Engine/Bundles/BundleLoader.h"

#include <system_error>

#include "Engine/Bundles/BundleFile.h"
#include "Engine/Bundles/BundleOpenRequest.h"
#include "Engine/Bundles/HashStream.h"
#include "Engine/Bundles/IBundleFileOpener.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Player.h"

namespace Engine::Bundles {

namespace {

// Result of hashing a file, passed from the worker thread to the main thread; size and sha256 mean
// something only when `read` is true, otherwise `error` has the reason.
struct Digest {
    bool read = false;
    uint64_t size = 0;
    std::string sha256;
    std::string error;
};

// Turns exceptions into a value, since this also runs as a thread pool job, where no caller could
// catch them.
Digest DigestOf(const std::filesystem::path& path) {
    Digest d;
    try {
        auto f = HashStream::Sha256OfFile(path);
        d.read = true;
        d.size = f.size;
        d.sha256 = std::move(f.sha256);
    } catch (const std::exception& e) {
        d.error = e.what();
    }
    return d;
}

}  // namespace

// The loader must be owned by a std::shared_ptr: Succeed and Fail call shared_from_this, which
// throws std::bad_weak_ptr without an owner.
BundleLoader::BundleLoader(PackageCore& core, BundleInfo info, uint64_t offset, bool rawFile)
    : m_Core(&core), m_Info(std::move(info)), m_Offset(offset), m_RawFile(rawFile) {}

BundleLoader::~BundleLoader() = default;

std::string BundleLoader::Missing() const {
    std::string text = "bundle " + m_Info.name + " (" + m_Info.fileName + ") is not on the device";
    if (m_Core && m_Core->CanDownload()) text += "; download it first or load it asynchronously";
    return text;
}

// `done` runs before the return when the bundle is already loaded. Otherwise it is queued, and
// work starts only from None or Failed: a second caller during a download joins it, and a call
// after a failure tries again.
void BundleLoader::LoadAsync(std::function<void()> done) {
    if (m_State == EState::Loaded) {
        done();
        return;
    }
    m_Waiters.push_back(std::move(done));
    if (m_State == EState::None || m_State == EState::Failed) Start();
}

void BundleLoader::Start() {
    if (!m_Core) {
        Fail("the package was destroyed");
        return;
    }
    // Marks this attempt. If it is number 1 and Unload raises the counter to 2, a late callback
    // still holding 1 returns without touching the loader.
    const uint64_t generation = ++m_Generation;
    m_Error.clear();
    // Read once and handed through every step, so a change of the setting midway does not affect
    // this load.
    const bool inlineWork = PackageSystem::ForceSyncLoadBundle();
    const auto source = m_Core->Locate(m_Info);
    if (source.onDevice) {
        Continue(generation, source, inlineWork);
        return;
    }
    if (!m_Core->CanDownload()) {
        Fail(Missing());
        return;
    }
    // Host mode: an asynchronous load fetches what the device lacks.
    m_State = EState::Downloading;
    m_Download = m_Core->MakeDownloader(m_Core->DownloadList({&m_Info}), 1, m_Core->LoadFailedTryAgain(),
                                        std::chrono::seconds(60));
    // A weak pointer, because the loader owns the downloader: a strong one would form a cycle and
    // keep both alive.
    m_Download->OnCompleted = [weak = weak_from_this(), generation, inlineWork] {
        auto self = weak.lock();
        if (!self || generation != self->m_Generation || !self->m_Core) return;
        if (self->m_Download->Status() != EOperationStatus::Succeeded) {
            self->Fail("bundle " + self->m_Info.name + ": download failed: " + self->m_Download->Error());
            return;
        }
        // Located again because the first lookup found no file; the path to open is known only
        // after the download.
        const auto source = self->m_Core->Locate(self->m_Info);
        if (!source.onDevice) {
            self->Fail(self->Missing());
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
    // Without a player there is no loop to bring a worker's result back, so the file is hashed on
    // the calling thread.
    if (inlineWork || !Player::Current()) {
        if (auto e = CheckNow(source); !e.empty()) {
            Fail(e);
            return;
        }
        Open(generation, source, inlineWork);
        return;
    }
    m_State = EState::Verifying;
    // The job works on its own copy of `source` and only passes the weak pointer on; the loader's
    // members are first read in the posted part.
    Player::Current()->GetThreadPool().Queue([weak = weak_from_this(), generation, source, inlineWork] {
        auto digest = std::make_shared<Digest>(DigestOf(source.path));
        PackageCore::Post([weak, generation, source, inlineWork, digest] {
            auto self = weak.lock();
            // Tested before the file is judged, so an outdated result can neither delete a file
            // nor change the state.
            if (!self || generation != self->m_Generation) return;
            if (!self->m_Core) {
                self->Fail("the package was destroyed");
                return;
            }
            const BundleInfo& b = self->m_Info;
            std::string error;
            if (!digest->read)
                error = "bundle " + b.name + ": cannot read " + source.path.filename().string() + ": " + digest->error;
            else if (digest->size != b.size || digest->sha256 != b.sha256)
                error = "bundle " + b.name + ": the file does not match the manifest's size and SHA-256";
            if (!error.empty()) {
                // Only the cache's copy is deleted; a file from the app package stays where it is.
                if (source.fromCache) {
                    std::error_code ec;
                    std::filesystem::remove(source.path, ec);
                    error += " (removed from the cache)";
                }
                self->m_Core->ForgetVerified(source.path);
                self->Fail(error);
                return;
            }
            self->m_Core->MarkVerified(source.path);
            self->Open(generation, source, inlineWork);
        });
    });
}

// Same check as the queued one, on the calling thread. It returns an empty text on success and
// leaves the state alone, so callers pass a reason on to Fail themselves.
std::string BundleLoader::CheckNow(const PackageCore::BundleSource& source) {
    const Digest digest = DigestOf(source.path);
    std::string error;
    if (!digest.read)
        error = "bundle " + m_Info.name + ": cannot read " + source.path.filename().string() + ": " + digest.error;
    else if (digest.size != m_Info.size || digest.sha256 != m_Info.sha256)
        error = "bundle " + m_Info.name + ": the file does not match the manifest's size and SHA-256";
    if (error.empty()) {
        m_Core->MarkVerified(source.path);
        return {};
    }
    if (source.fromCache) {
        std::error_code ec;
        std::filesystem::remove(source.path, ec);
        error += " (removed from the cache)";
    }
    m_Core->ForgetVerified(source.path);
    return error;
}

// Sets m_Bundle or returns the reason as text. m_Offset goes only to BundleFile::Open; an opener
// gets the name, path and CRC.
std::string BundleLoader::OpenNow(const PackageCore::BundleSource& source) {
    try {
        if (source.opener) {
            auto result = source.opener->LoadAssetBundle({m_Info.name, source.path.string(), m_Info.crc});
            if (!result.bundle) return "bundle " + m_Info.name + ": the bundle-file opener gave no bundle";
            m_Bundle = std::move(result.bundle);
        } else {
            m_Bundle = BundleFile::Open(source.path, m_Offset, m_Info.crc);
        }
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return {};
}

void BundleLoader::Open(uint64_t generation, const PackageCore::BundleSource& source, bool inlineWork) {
    m_Path = source.path;
    m_Opener = source.opener;
    // A raw file is not a container: it counts as loaded once its path is checked, and m_Bundle
    // stays empty.
    if (m_RawFile) {
        Succeed();
        return;
    }
    m_State = EState::Opening;
    if (inlineWork || !Player::Current()) {
        if (auto e = OpenNow(source); !e.empty())
            Fail(e);
        else
            Succeed();
        return;
    }
    try {
        if (source.opener) {
            auto result = source.opener->LoadAssetBundleAsync({m_Info.name, source.path.string(), m_Info.crc});
            // An opener may deliver at once or give a request to wait for; a finished bundle takes
            // precedence.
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
        // Moved to a local, so the request outlives this callback even if a waiter calls Unload.
        auto request = std::move(self->m_Request);
        if (request->Status() == EOperationStatus::Succeeded && request->Bundle()) {
            self->m_Bundle = request->Bundle();
            self->Succeed();
        } else {
            self->Fail(request->Error().empty() ? "bundle " + self->m_Info.name + " could not be opened" : request->Error());
        }
    });
}

std::string BundleLoader::LoadSync() {
    if (m_State == EState::Loaded) return {};
    if (!m_Core) return "the package was destroyed";
    const auto source = m_Core->Locate(m_Info);
    // Returns before the generation is raised, so a download in progress stays current and still
    // serves its waiters.
    if (!source.onDevice) {
        std::string e = Missing();
        if (m_State == EState::Downloading) e += " (it is being downloaded)";
        return e;
    }
    ++m_Generation;  // takes over the asynchronous work in progress
    if (!m_Core->IsVerified(source.path)) {
        if (auto e = CheckNow(source); !e.empty()) {
            Fail(e);
            return e;
        }
    }
    m_Path = source.path;
    m_Opener = source.opener;
    if (!m_RawFile) {
        if (auto e = OpenNow(source); !e.empty()) {
            Fail(e);
            return e;
        }
    }
    // Also runs the waiters of an asynchronous load that this call took over.
    Succeed();
    return {};
}

// Drops the waiters without calling them; the raised generation makes callbacks still on their way
// return early.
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
    // A waiter may drop the last outside reference to this loader; `keep` holds it until the loop
    // ends.
    auto keep = shared_from_this();
    auto waiters = std::move(m_Waiters);
    m_Waiters.clear();
    for (auto& w : waiters) w();
}

void BundleLoader::Fail(std::string error) {
    m_State = EState::Failed;
    m_Error = std::move(error);
    m_Bundle.reset();
    auto keep = shared_from_this();
    // The queue is emptied before the calls because a waiter may call LoadAsync again: the state
    // is already Failed, so that starts a new attempt whose waiters go into the fresh queue, not
    // the one being walked.
    auto waiters = std::move(m_Waiters);
    m_Waiters.clear();
    for (auto& w : waiters) w();
}

}  // namespace Engine::Bundles
