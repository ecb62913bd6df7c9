/*
 * Answers what the app package ships of one bundle package, from a JSON list that Load reads into
 * m_Files and m_Version. Load comes first: until it has accepted a list, Contains is false and
 * both LoadManifest and CopyManifestToCache return a failure. The listed version selects which
 * manifest files are read, and those are checked with the public key before a manifest is handed
 * out or copied to the cache.
 */
#include "Engine/Bundles/BuildinFileSystem.h"

#include <nlohmann/json.hpp>

#include <system_error>

#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/CacheFileSystem.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/detail/ManifestFiles.h"
#include "Engine/JsonValue.h"

namespace Engine::Bundles {

using nlohmann::json;

namespace {
BundleResult Malformed(std::string reason) { return BundleResult::Failure(EBundleFailure::Format, std::move(reason)); }
}  // namespace

BuildinFileSystem::BuildinFileSystem(BuildinFileSystemParameters parameters) : m_Parameters(std::move(parameters)) {
    // Both names become folders of m_Root, so they are checked before the path is built: platform
    // "Android" and package "Main" give "<packageAssets>/Bundles/Android/Main".
    if (auto e = FileNameRules::CheckNameToken("platform name", m_Parameters.platform); e.Failed()) throw BundleError(e.Reason());
    if (auto e = FileNameRules::CheckNameToken("package name", m_Parameters.package); e.Failed()) throw BundleError(e.Reason());
    m_Root = m_Parameters.packageAssets / "Bundles" / m_Parameters.platform / m_Parameters.package;
}

BundleResult BuildinFileSystem::Load() {
    // Cleared before anything can fail, so a failed reload leaves no list rather than the previous
    // one.
    m_HasList = false;
    m_Files.clear();
    m_Version.clear();
    const auto path = m_Root / kListFileName;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return {};
    auto text = BundleFileIO::Read(path, ManifestFiles::kMaxManifestSize);
    if (!text) return BundleResult::Failure(EBundleFailure::Io, "cannot read " + path.string());
    const std::string where = std::string(kListFileName) + " of package " + m_Parameters.package + ": ";
    OutsideJson read = ReadOutsideJson(*text, {ManifestFiles::kMaxManifestSize, kMaxListNesting});
    if (!read) return Malformed(where + "not valid JSON: " + read.error);
    const json& doc = read.value;
    if (!doc.is_object() || !doc.contains("package") || !doc["package"].is_string() || !doc.contains("version") ||
        !doc["version"].is_string() || !doc.contains("files") || !doc["files"].is_array())
        return Malformed(where + "needs \"package\", \"version\" and a list \"files\"");
    if (doc["package"].get<std::string>() != m_Parameters.package)
        return Malformed(where + "it lists the files of package \"" + QuoteOutside(doc["package"].get<std::string>()) +
                         "\"");
    const std::string version = doc["version"].get<std::string>();
    if (auto e = FileNameRules::CheckNameToken("version", version); e.Failed()) return Malformed(where + e.Reason());
    // Entries collect in a local map and reach the members only after the last one has passed; a
    // bad tenth entry therefore leaves none of the first nine behind.
    std::map<std::string, Entry> files;
    for (const auto& f : doc["files"]) {
        // The size must be an unsigned JSON integer: 0 and 5 pass, -1, 5.0 and "5" are refused.
        if (!f.is_object() || !f.contains("file") || !f["file"].is_string() || !f.contains("size") ||
            !f["size"].is_number_unsigned() || !f.contains("sha256") || !f["sha256"].is_string())
            return Malformed(where + "an entry needs \"file\", a size of 0 or more and \"sha256\"");
        const std::string name = f["file"].get<std::string>();
        if (auto e = FileNameRules::CheckFileName(name); e.Failed()) return Malformed(where + e.Reason());
        // A name listed twice keeps its later entry.
        files[name] = Entry{f["size"].get<uint64_t>(), f["sha256"].get<std::string>()};
    }
    m_Files = std::move(files);
    m_Version = version;
    m_HasList = true;
    return {};
}

// Depends on m_Version, so the callers test m_HasList first.
ManifestFiles BuildinFileSystem::Files() const { return ManifestFiles::In(m_Root, m_Parameters.package, m_Version); }

std::string BuildinFileSystem::Lacking() const {
    return "the app package lacks the manifest files of " + m_Parameters.package + " version " + m_Version;
}

BundleValue<std::shared_ptr<const PackageManifest>> BuildinFileSystem::LoadManifest() const {
    if (!m_HasList)
        return BundleResult::Failure(EBundleFailure::Missing,
                                     "the app package has no built-in files of package " + m_Parameters.package);
    return Files().Load(Lacking(), m_Parameters.publicKeyPem, m_Parameters.package, m_Version);
}

// Compares the list with the caller's manifest entry, then the file's size on disk. A bundle
// listed with 90 bytes but wanted with 100 is not contained, even under the same name. The file's
// SHA-256 is not computed here; BundleLoader does that before it opens a bundle.
bool BuildinFileSystem::Contains(const BundleInfo& bundle) const {
    auto it = m_Files.find(bundle.fileName);
    if (it == m_Files.end() || it->second.size != bundle.size || it->second.sha256 != bundle.sha256) return false;
    std::error_code ec;
    // With an error code, file_size reports an absent file through `ec` instead of throwing, so
    // the answer is plain false.
    return std::filesystem::file_size(BundlePath(bundle), ec) == bundle.size && !ec;
}

// m_Files is keyed by the manifest's file name, while the name on disk also depends on
// appendFileExtension; use this path for file access, not the key.
std::filesystem::path BuildinFileSystem::BundlePath(const BundleInfo& bundle) const {
    return m_Root / FileNameRules::StoredName(bundle.fileName, m_Parameters.appendFileExtension);
}

BundleResult BuildinFileSystem::CopyManifestToCache(CacheFileSystem& cache) const {
    if (!m_HasList)
        return BundleResult::Failure(EBundleFailure::Refused,
                                     "the app package has no built-in files of package " + m_Parameters.package);
    if (cache.LoadManifest(m_Version).Succeeded()) return {};
    auto texts = Files().Read(Lacking());
    if (texts.Failed()) return texts.Result();
    const ManifestFileTexts& t = texts.Value();
    // The cache receives the texts exactly as read, so they are checked first; a manifest that
    // fails its hash or signature check is never written there.
    auto checked = PackageManifest::Check(t.manifest, t.hash, t.signature, m_Parameters.publicKeyPem,
                                          m_Parameters.package, m_Version);
    if (checked.Failed()) return checked.Result();
    // Storing reports faults by exception; callers of this method get them as an Io failure.
    try {
        cache.StoreManifestFiles(m_Version, t.manifest, t.hash, t.signature);
    } catch (const std::exception& e) {
        return BundleResult::Failure(EBundleFailure::Io, e.what());
    }
    return {};
}

}  // namespace Engine::Bundles
