#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "Engine/Bundles/BundleResult.h"
#include "Engine/Bundles/PackageManifest.h"

namespace Engine::Bundles {

// The simulated build of a package in the editor: a folder the packer wrote for the package (its bundle
// files under their file names and the manifest, hash and signature files of its versions). Everything
// is local; nothing is downloaded. Main thread only.
class EditorFileSystem {
public:
    EditorFileSystem(std::filesystem::path root, std::string package, std::string publicKeyPem);

    const std::filesystem::path& Root() const { return m_Root; }
    // The manifest of a version, checked against its hash file and signature: Refused for a version that is
    // not a name, Missing when the build lacks one of its files, else the kind of the check that failed.
    // Reads files only: safe off the main thread.
    BundleValue<std::shared_ptr<const PackageManifest>> LoadManifest(const std::string& version) const;
    // The build holds the bundle file with the size the manifest gives.
    bool Contains(const BundleInfo& bundle) const;
    std::filesystem::path BundlePath(const BundleInfo& bundle) const { return m_Root / bundle.fileName; }

private:
    std::filesystem::path m_Root;
    std::string m_Package;
    std::string m_PublicKeyPem;
};

}  // namespace Engine::Bundles
