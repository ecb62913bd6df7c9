/*
 * Keeps one package's downloaded bundles, manifests and partial downloads on disk under a root of
 * data folder, "Bundles", platform and package, and judges what there may be used. The usual path
 * is that Missing picks the manifest's bundles found neither in the cache nor in the app package,
 * and DownloadList turns them into jobs aimed at the very paths that IsCached later looks at.
 * Verify and VerifyFiles delete whatever fails the chosen level, so a dropped file counts as
 * missing again. Verify, CleanTemp and two of Clear's modes decide by the active manifest,
 * m_Active.
 */
#include "Engine/Bundles/CacheFileSystem.h"

#include <map>
#include <set>
#include <system_error>

#include "Engine/Bundles/BuildinFileSystem.h"
#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/HashStream.h"
#include "Engine/Bundles/detail/ManifestFiles.h"

namespace Engine::Bundles {

namespace {
BundleResult Refused(std::string reason) { return BundleResult::Failure(EBundleFailure::Refused, std::move(reason)); }
BundleResult IoFailure(std::string reason) { return BundleResult::Failure(EBundleFailure::Io, std::move(reason)); }

// What lies at `path` itself, a link not followed.
std::filesystem::file_status OwnStatus(const std::filesystem::path& path) {
    // The error code keeps this from throwing: a missing file or a failed query comes back as a
    // status that is not a regular file, which callers treat as not usable.
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec);
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    // The length test comes first because the subtraction would wrap around for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "<file>.<pid>-<n>.part": the unique name a downloader falls back to, never resumed.
bool IsUniqueFallbackName(std::string_view base) {
    // For "a.bundle.412-3" the tail is "412-3": digits on both sides of one dash, so it is a
    // fallback name. "a.bundle" has no dash in its tail, and "4-1-2" fails at its second dash.
    const auto dot = base.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view tail = base.substr(dot + 1);
    const auto dash = tail.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (i != dash && (tail[i] < '0' || tail[i] > '9')) return false;
    return true;
}
}  // namespace

bool CacheFileSystem::IsResumablePartialName(std::string_view name) {
    if (!EndsWith(name, ".part")) return false;
    // Cuts off the five characters of ".part", so the rules below judge the name of the final
    // file.
    const std::string_view base = name.substr(0, name.size() - 5);
    if (FileNameRules::CheckFileName(base).Failed() || IsUniqueFallbackName(base)) return false;
    // Manifest files are fetched whole every time.
    return !EndsWith(base, ".manifest") && !EndsWith(base, ".hash") && !EndsWith(base, ".sig");
}

CacheFileSystem::CacheFileSystem(CacheFileSystemParameters parameters) : m_Parameters(std::move(parameters)) {
    // Both names become folders of the root path, so they are checked before the path is built. A
    // bad one throws, and no object exists with an unchecked root.
    if (auto e = FileNameRules::CheckNameToken("platform name", m_Parameters.platform); e.Failed()) throw BundleError(e.Reason());
    if (auto e = FileNameRules::CheckNameToken("package name", m_Parameters.package); e.Failed()) throw BundleError(e.Reason());
    m_Root = m_Parameters.dataFolder / "Bundles" / m_Parameters.platform / m_Parameters.package;
}

std::filesystem::path CacheFileSystem::BundlePath(const BundleInfo& bundle) const {
    // Every lookup, check and download goes through this path. It uses the stored name, which
    // depends on appendFileExtension, so changing that option can make the same bundle resolve to
    // another file.
    return BundleFolder() / FileNameRules::StoredName(bundle.fileName, m_Parameters.appendFileExtension);
}
std::filesystem::path CacheFileSystem::ManifestPath(const std::string& version) const {
    return ManifestFolder() / FileNameRules::ManifestFileName(m_Parameters.package, version);
}
std::filesystem::path CacheFileSystem::HashPath(const std::string& version) const {
    return ManifestFolder() / FileNameRules::HashFileName(m_Parameters.package, version);
}
std::filesystem::path CacheFileSystem::SignaturePath(const std::string& version) const {
    return ManifestFolder() / FileNameRules::SignatureFileName(m_Parameters.package, version);
}

BundleValue<std::shared_ptr<const PackageManifest>> CacheFileSystem::LoadManifest(const std::string& version) const {
    // The version becomes part of three file names, so it is checked before any path is made. The
    // failure converts into the returned BundleValue; nothing is thrown here, unlike in
    // StoreManifestFiles.
    if (auto e = FileNameRules::CheckNameToken("version", version); e.Failed()) return e;
    return ManifestFiles{ManifestPath(version), HashPath(version), SignaturePath(version)}.Load(
        "the cache has no complete manifest of version " + version, m_Parameters.publicKeyPem, m_Parameters.package,
        version);
}

void CacheFileSystem::StoreManifestFiles(const std::string& version, const std::string& manifest,
                                         const std::string& hash, const std::string& signature) {
    // Throws instead of returning a result, as a failing write below may do too, so callers must
    // be ready for BundleError. A throw from either of the first two writes leaves the manifest
    // itself untouched.
    if (auto e = FileNameRules::CheckNameToken("version", version); e.Failed()) throw BundleError(e.Reason());
    // The manifest goes last: a manifest file is only ever there with its hash and signature beside it.
    BundleFileIO::WriteAtomic(HashPath(version), hash, TempFolder());
    BundleFileIO::WriteAtomic(SignaturePath(version), signature, TempFolder());
    BundleFileIO::WriteAtomic(ManifestPath(version), manifest, TempFolder());
}

// A cheap test by file type and size that reads no content: a file of the right size with wrong
// bytes passes. Only VerifyFiles at level High compares the hash.
bool CacheFileSystem::IsCached(const BundleInfo& bundle) const {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(OwnStatus(BundlePath(bundle)))) return false;  // a link is not a cached file
    return std::filesystem::file_size(BundlePath(bundle), ec) == bundle.size && !ec;
}

// Without an active manifest there is nothing to compare bundles with, so only the temp folder is
// cleaned and the report's bundle counts are left as they started.
CacheFileSystem::VerifyReport CacheFileSystem::Verify(EVerifyLevel level) {
    VerifyReport report;
    if (m_Active) {
        std::vector<const BundleInfo*> bundles;
        for (const BundleInfo& b : m_Active->Bundles()) bundles.push_back(&b);
        VerifyFiles(level, bundles, &report);
    }
    CleanTemp(report, EPartials::KeepAll);
    return report;
}

// Checks the given bundles and gives those whose files passed, as the same pointers it was handed.
// It is const for the object only: files that fail are deleted from disk. The report may be null.
std::vector<const BundleInfo*> CacheFileSystem::VerifyFiles(EVerifyLevel level,
                                                            const std::vector<const BundleInfo*>& bundles,
                                                            VerifyReport* report) const {
    std::vector<const BundleInfo*> passed;
    for (const BundleInfo* b : bundles) {
        const auto path = BundlePath(*b);
        std::error_code ec;
        const auto status = OwnStatus(path);
        // An absent file is neither passed nor dropped and does not count as checked; finding it
        // is the job of Missing.
        if (!std::filesystem::exists(status)) continue;
        if (report) ++report->checked;
        bool good = std::filesystem::is_regular_file(status);  // anything else there is foreign
        if (!good) {
            std::filesystem::remove_all(path, ec);  // a link goes, never what it points to
            if (report) ++report->dropped;
            continue;
        }
        // Each level adds to the one before: Low stops at being a regular file, Middle adds the
        // size, High the hash. The size goes first, so a truncated file is rejected without
        // reading it whole.
        if (level != EVerifyLevel::Low) {
            const uint64_t size = std::filesystem::file_size(path, ec);
            good = !ec && size == b->size;
        }
        if (good && level == EVerifyLevel::High) {
            try {
                good = HashStream::Sha256OfFile(path).sha256 == b->sha256;
            } catch (const BundleError&) {
                // A file that cannot be hashed is treated like one with a wrong hash and is
                // removed below.
                good = false;
            }
        }
        if (good) {
            passed.push_back(b);
            continue;
        }
        std::filesystem::remove(path, ec);
        if (report) ++report->dropped;
    }
    return passed;
}

void CacheFileSystem::CleanTemp(VerifyReport& report, EPartials partials) {
    // Partials are named after the manifest's file name plus ".part", not after the stored name,
    // so the keys are built the same way.
    std::map<std::string, uint64_t> active;  // partial name -> the size its file must reach
    if (m_Active)
        for (const BundleInfo& b : m_Active->Bundles()) active.emplace(b.fileName + ".part", b.size);
    std::error_code ec;
    std::vector<std::filesystem::path> foreign;
    for (const auto& entry : std::filesystem::directory_iterator(TempFolder(), ec)) {
        std::error_code e2;
        const auto status = entry.symlink_status(e2);
        if (!std::filesystem::is_regular_file(status)) {  // a link, a folder, a device: never used, removed
            foreign.push_back(entry.path());
            continue;
        }
        const std::string name = entry.path().filename().string();
        // The lock is tested before size and name, so a download in progress survives even when
        // its name is not in the active manifest.
        if (BundleFileIO::IsLocked(entry.path())) continue;  // a downloader is writing it
        const uint64_t size = entry.file_size(e2);
        // Empty files, and those whose size cannot be read, have nothing to resume and fall
        // through to removal.
        if (!e2 && size > 0) {
            // Bundle file names carry their content's hash, so a partial file stays right for whichever
            // version names it: at start-up every one is kept for the next download to resume; a clear
            // keeps those of the active manifest only.
            auto it = active.find(name);
            // For a bundle of 1000 bytes in the active manifest, a partial of 400 is kept and one
            // of 1000 or more is removed, in either mode. A name not in the manifest is kept only
            // under KeepAll, and only if it is resumable.
            if (it != active.end() ? size < it->second
                                   : partials == EPartials::KeepAll && IsResumablePartialName(name))
                continue;
        }
        std::filesystem::remove(entry.path(), e2);
        ++report.tempRemoved;
    }
    for (const auto& path : foreign) {
        std::error_code e2;
        std::filesystem::remove_all(path, e2);
        ++report.tempRemoved;
    }
}

// The pointers lead into the manifest passed in, which must outlive the list. Empty tags select
// every bundle, and a null buildin skips the app package test.
std::vector<const BundleInfo*> CacheFileSystem::Missing(const PackageManifest& manifest,
                                                        const std::vector<std::string>& tags,
                                                        const BuildinFileSystem* buildin) const {
    std::vector<const BundleInfo*> out;
    for (const BundleInfo& b : manifest.Bundles()) {
        if (!tags.empty() && !b.HasAnyTag(tags)) continue;
        if (IsCached(b)) continue;
        if (buildin && buildin->Contains(b)) continue;
        out.push_back(&b);
    }
    return out;
}

std::vector<DownloadFile> CacheFileSystem::DownloadList(const std::vector<const BundleInfo*>& bundles) const {
    std::vector<DownloadFile> out;
    for (const BundleInfo* b : bundles) {
        DownloadFile f;
        f.fileName = b->fileName;
        f.bundleName = b->name;
        // The same path that IsCached tests, so a finished download is found without any further
        // registration.
        f.destination = BundlePath(*b);
        f.size = static_cast<int64_t>(b->size);
        f.sha256 = b->sha256;
        out.push_back(std::move(f));
    }
    return out;
}

// The version matters only for ClearManifestFilesOfVersion, and inUse only for
// ClearUnusedBundleFiles. The names in inUse are compared with file names on disk, so they must be
// stored names.
BundleResult CacheFileSystem::Clear(EFileClearMode mode, const std::string& version,
                                   const std::set<std::string>& inUse) {
    std::error_code ec;
    auto removeUnless = [&](const std::filesystem::path& folder, const std::set<std::string>& keep) {
        int failed = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            std::error_code e2;
            if (!entry.is_regular_file(e2)) continue;
            if (keep.count(entry.path().filename().string())) continue;
            // A file that is already gone makes remove return false without an error and is not a
            // failure. Real failures are counted and the loop goes on, so one stuck file does not
            // keep the rest from being cleared.
            if (!std::filesystem::remove(entry.path(), e2) && e2) ++failed;
        }
        return failed;
    };
    switch (mode) {
        case EFileClearMode::ClearUnusedBundleFiles: {
            // Without this test the keep set would hold only inUse, and the rest of the cached
            // bundles would be deleted.
            if (!m_Active) return Refused("no active manifest: cannot tell which bundle files are unused");
            std::set<std::string> keep = inUse;
            for (const BundleInfo& b : m_Active->Bundles())
                keep.insert(FileNameRules::StoredName(b.fileName, m_Parameters.appendFileExtension));
            const int failed = removeUnless(BundleFolder(), keep);
            VerifyReport ignored;
            // Runs before the failure is reported, so leftover partials are cleared even when a
            // bundle file could not be removed.
            CleanTemp(ignored, EPartials::OfActiveManifest);
            if (failed) return IoFailure("could not remove " + std::to_string(failed) + " unused bundle files");
            return {};
        }
        case EFileClearMode::ClearUnusedManifestFiles: {
            if (!m_Active) return Refused("no active manifest: cannot tell which manifest files are unused");
            const std::string& v = m_Active->Version();
            // Every other regular file in the manifest folder goes, whatever its name, so a new
            // kind of file stored there must be added to this set.
            const std::set<std::string> keep{FileNameRules::ManifestFileName(m_Parameters.package, v),
                                             FileNameRules::HashFileName(m_Parameters.package, v),
                                             FileNameRules::SignatureFileName(m_Parameters.package, v)};
            const int failed = removeUnless(ManifestFolder(), keep);
            if (failed) return IoFailure("could not remove " + std::to_string(failed) + " unused manifest files");
            return {};
        }
        case EFileClearMode::ClearManifestFilesOfVersion: {
            if (auto e = FileNameRules::CheckNameToken("version", version); e.Failed()) return e;
            // The manifest goes first, the reverse of the order in StoreManifestFiles: if a later
            // removal fails, what remains is a hash or signature without a manifest, not a
            // manifest lacking them.
            for (const auto& path : {ManifestPath(version), HashPath(version), SignaturePath(version)}) {
                std::error_code e2;
                if (!std::filesystem::remove(path, e2) && e2) return IoFailure("could not remove " + path.string());
            }
            return {};
        }
    }
    // Reached only by a value outside the enumeration, since each case above returns.
    return Refused("unknown clear mode");
}

}  // namespace Engine::Bundles
