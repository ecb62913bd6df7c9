#pragma once
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Bundles/BundleResult.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/Downloader.h"
#include "Engine/Bundles/PackageManifest.h"

namespace Engine::Bundles {

class BuildinFileSystem;

struct CacheFileSystemParameters {
    std::filesystem::path dataFolder;  // the cache lives in <dataFolder>/Bundles/<platform>/<package>/
    std::string platform;
    std::string package;
    std::string publicKeyPem;          // checks the signatures of cached manifests
    bool appendFileExtension = false;  // "APPEND_FILE_EXTENSION": cached bundle files keep their extension
};

// The cache of one package in the data folder:
//   BundleFiles/<stored name>                 verified bundle files
//   ManifestFiles/<package>_<version>.manifest, .hash, .sig
//   Temp/                                     partial downloads and files being written
// Everything lands in Temp first and is renamed into place when complete and verified. Main thread only.
class CacheFileSystem {
public:
    // Throws BundleError for a bad platform or package name.
    explicit CacheFileSystem(CacheFileSystemParameters parameters);

    const std::filesystem::path& Root() const { return m_Root; }
    std::filesystem::path BundleFolder() const { return m_Root / "BundleFiles"; }
    std::filesystem::path ManifestFolder() const { return m_Root / "ManifestFiles"; }
    std::filesystem::path TempFolder() const { return m_Root / "Temp"; }
    const std::string& Package() const { return m_Parameters.package; }
    const std::string& PublicKeyPem() const { return m_Parameters.publicKeyPem; }

    std::filesystem::path BundlePath(const BundleInfo& bundle) const;
    std::filesystem::path ManifestPath(const std::string& version) const;
    std::filesystem::path HashPath(const std::string& version) const;
    std::filesystem::path SignaturePath(const std::string& version) const;

    // The cached manifest of a version, checked against its hash file and signature: Refused for a version
    // that is not a name, Missing when the cache lacks one of its files, else the kind of the check that
    // failed (PackageManifest::Check). Reads files only: safe off the main thread.
    BundleValue<std::shared_ptr<const PackageManifest>> LoadManifest(const std::string& version) const;
    // Stores the three manifest files of a version, each written to Temp and renamed into place.
    // The caller has verified them. Throws BundleError.
    void StoreManifestFiles(const std::string& version, const std::string& manifest, const std::string& hash,
                            const std::string& signature);

    void SetActiveManifest(std::shared_ptr<const PackageManifest> manifest) { m_Active = std::move(manifest); }
    const std::shared_ptr<const PackageManifest>& ActiveManifest() const { return m_Active; }

    // The bundle file is in the cache with the size the manifest gives.
    bool IsCached(const BundleInfo& bundle) const;

    struct VerifyReport {
        int checked = 0;  // bundle files of the active manifest found in the cache
        int dropped = 0;  // of those, removed because they failed the check
        int tempRemoved = 0;
    };
    // Checks the cached bundle files of the active manifest at `level` and removes those that fail, and
    // anything there that is not a regular file (a link is removed, never followed); removes temporary files
    // that no downloader holds, except partial bundle files (of any version: their names carry their
    // content's hash), which a later download resumes.
    VerifyReport Verify(EVerifyLevel level);
    // Checks the cached files of these bundles at `level` and removes those that fail; answers the bundles
    // whose files are cached and passed. Touches no state of this object, so it may run off the main thread
    // while the main thread leaves the files of these bundles alone.
    std::vector<const BundleInfo*> VerifyFiles(EVerifyLevel level, const std::vector<const BundleInfo*>& bundles,
                                               VerifyReport* report = nullptr) const;

    // Bundles of `manifest` (carrying one of `tags`, when tags are given) that are neither cached nor
    // served by `buildin`, in manifest order.
    std::vector<const BundleInfo*> Missing(const PackageManifest& manifest, const std::vector<std::string>& tags = {},
                                           const BuildinFileSystem* buildin = nullptr) const;
    // "<bundle file>.part" that a later download of that file may resume (not a manifest file's, not a
    // downloader's unique fallback name).
    static bool IsResumablePartialName(std::string_view name);

    // Download entries for bundles: cache destination, manifest size and SHA-256.
    std::vector<DownloadFile> DownloadList(const std::vector<const BundleInfo*>& bundles) const;

    // Removes cached files by mode; `version` is for ClearManifestFilesOfVersion. ClearUnusedBundleFiles
    // also keeps the files named in `inUse` (stored names of bundles that are open). A Refused failure for a
    // mode it cannot apply, an Io failure for files it could not remove.
    BundleResult Clear(EFileClearMode mode, const std::string& version = {}, const std::set<std::string>& inUse = {});

private:
    enum class EPartials { KeepAll, OfActiveManifest };
    void CleanTemp(VerifyReport& report, EPartials partials);

    CacheFileSystemParameters m_Parameters;
    std::filesystem::path m_Root;
    std::shared_ptr<const PackageManifest> m_Active;
};

}  // namespace Engine::Bundles
