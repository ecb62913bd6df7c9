/*
 * Serves a package's manifests and bundles from a local folder: ManifestFiles loads and checks the
 * manifests, while a bundle is judged by its size alone.
 */
#include "Engine/Bundles/detail/EditorFileSystem.h"

#include <system_error>

#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/detail/ManifestFiles.h"

namespace Engine::Bundles {

EditorFileSystem::EditorFileSystem(std::filesystem::path root, std::string package, std::string publicKeyPem)
    : m_Root(std::move(root)), m_Package(std::move(package)), m_PublicKeyPem(std::move(publicKeyPem)) {}

BundleValue<std::shared_ptr<const PackageManifest>> EditorFileSystem::LoadManifest(const std::string& version) const {
    // Refused here, before the version goes into looking up any file.
    if (auto e = FileNameRules::CheckNameToken("version", version); e.Failed()) return e;
    return ManifestFiles::In(m_Root, m_Package, version)
        .Load("the simulated build " + m_Root.string() + " has no manifest of version " + version, m_PublicKeyPem,
              m_Package, version);
}

bool EditorFileSystem::Contains(const BundleInfo& bundle) const {
    std::error_code ec;
    // A missing file sets `ec` instead of throwing, and what the call returns then is no size.
    return std::filesystem::file_size(BundlePath(bundle), ec) == bundle.size && !ec;
}

}  // namespace Engine::Bundles
