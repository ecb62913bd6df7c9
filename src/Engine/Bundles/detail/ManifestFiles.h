#pragma once
// The three files of a package version's manifest (the manifest, its hash file and its signature file):
// reading them and checking them, as the file systems and the manifest updater do. Touches only the files
// it names and keeps no state, so any thread may use it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "Engine/Bundles/BundleResult.h"
#include "Engine/Bundles/PackageManifest.h"

namespace Engine::Bundles {

struct ManifestFileTexts {
    std::string manifest, hash, signature;
};

struct ManifestFiles {
    static constexpr uint64_t kMaxManifestSize = 64ull << 20;
    static constexpr uint64_t kMaxSmallFile = 4096;  // the hash and signature files

    std::filesystem::path manifest, hash, signature;

    // The files of `package` `version` in `folder`, under their usual names.
    static ManifestFiles In(const std::filesystem::path& folder, const std::string& package, const std::string& version);

    // The texts of the three files: a Missing failure with `absent` as its reason when one of them is not
    // there, an Io failure when one is there but cannot be read or is larger than its limit.
    BundleValue<ManifestFileTexts> Read(const std::string& absent) const;
    // Read, then PackageManifest::Check against the key, the package and the version.
    BundleValue<std::shared_ptr<const PackageManifest>> Load(const std::string& absent, const std::string& publicKeyPem,
                                                             const std::string& package,
                                                             const std::string& version) const;
};

}  // namespace Engine::Bundles
