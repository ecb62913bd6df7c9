#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Engine/Bundles/BundleResult.h"
#include "Engine/Bundles/PackageManifest.h"

namespace Engine::Bundles {

class CacheFileSystem;
struct ManifestFiles;

struct BuildinFileSystemParameters {
    std::filesystem::path packageAssets;  // the app package's assets; files are in Bundles/<platform>/<package>/
    std::string platform;
    std::string package;
    std::string publicKeyPem;
    bool appendFileExtension = false;       // "APPEND_FILE_EXTENSION": built-in files keep their extension
    bool copyBuildinPackageManifest = false;  // "COPY_BUILDIN_PACKAGE_MANIFEST"
};

// The files of one package that ship inside the app package, as listed by its "BuildinFileManifest.json",
// with the signed manifest of the version they belong to. Main thread only, except that a loaded file system
// may read its manifest on any thread (LoadManifest touches files only).
class BuildinFileSystem {
public:
    static constexpr const char* kListFileName = "BuildinFileManifest.json";
    // The list is read within the manifest size limit and this many levels of nesting (it has three).
    static constexpr size_t kMaxListNesting = 16;

    // Throws BundleError for a bad platform or package name.
    explicit BuildinFileSystem(BuildinFileSystemParameters parameters);

    const std::filesystem::path& Root() const { return m_Root; }
    const BuildinFileSystemParameters& Parameters() const { return m_Parameters; }

    // Reads the list of built-in files. A package without a list has no built-in files (not an error);
    // a list that cannot be read is an Io failure, one that is not valid a Format failure.
    BundleResult Load();
    bool HasList() const { return m_HasList; }
    const std::string& Version() const { return m_Version; }

    // The built-in manifest, checked against its hash file and signature: Missing without a list or when
    // the app package lacks one of its files, else the kind of the check that failed.
    BundleValue<std::shared_ptr<const PackageManifest>> LoadManifest() const;
    // The app package holds this bundle: listed with the same file name, size and SHA-256, and present.
    bool Contains(const BundleInfo& bundle) const;
    std::filesystem::path BundlePath(const BundleInfo& bundle) const;

    // Copies the built-in manifest files into the cache (each written to the cache's Temp and renamed),
    // unless the cache already holds a valid manifest of that version. A failure says why not.
    BundleResult CopyManifestToCache(CacheFileSystem& cache) const;

private:
    ManifestFiles Files() const;
    std::string Lacking() const;  // the reason when a manifest file is not there

    struct Entry {
        uint64_t size = 0;
        std::string sha256;
    };
    BuildinFileSystemParameters m_Parameters;
    std::filesystem::path m_Root;
    bool m_HasList = false;
    std::string m_Version;
    std::map<std::string, Entry> m_Files;  // by manifest file name
};

}  // namespace Engine::Bundles
