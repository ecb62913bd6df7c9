/*
 * Reads a package's manifest and looks up its bundle files directly in one root folder, writing
 * nothing there. LoadManifest returns a manifest only after its hash and signature files have been
 * read and PackageManifest::Verify has accepted all three.
 */
#include "Engine/Bundles/EditorFileSystem.h"

#include <system_error>

#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/FileNameRules.h"

namespace Engine::Bundles {

namespace {
// Size limit handed to the manifest read: 64 << 20 is 67108864 bytes, or 64 MiB.
constexpr uint64_t kMaxManifestSize = 64ull << 20;
constexpr uint64_t kMaxSmallFile = 4096;
}  // namespace

EditorFileSystem::EditorFileSystem(std::filesystem::path root, std::string package, std::string publicKeyPem)
    : m_Root(std::move(root)), m_Package(std::move(package)), m_PublicKeyPem(std::move(publicKeyPem)) {}

std::shared_ptr<const PackageManifest> EditorFileSystem::LoadManifest(const std::string& version,
                                                                      std::string* error) const {
    // Checked before the version becomes part of any file name.
    if (auto e = FileNameRules::CheckNameToken("version", version); e.Failed()) {
        if (error) *error = e.Reason();
        return nullptr;
    }
    auto manifest = BundleFileIO::Read(m_Root / FileNameRules::ManifestFileName(m_Package, version), kMaxManifestSize);
    auto hash = BundleFileIO::Read(m_Root / FileNameRules::HashFileName(m_Package, version), kMaxSmallFile);
    auto signature = BundleFileIO::Read(m_Root / FileNameRules::SignatureFileName(m_Package, version), kMaxSmallFile);
    if (!manifest || !hash || !signature) {
        if (error) *error = "the simulated build " + m_Root.string() + " has no manifest of version " + version;
        return nullptr;
    }
    // Verify reports a failed check by throwing; a BundleError becomes a null result plus text
    // here, while other exceptions reach the caller.
    try {
        return std::make_shared<const PackageManifest>(
            PackageManifest::Verify(*manifest, *hash, *signature, m_PublicKeyPem, m_Package, version));
    } catch (const BundleError& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

bool EditorFileSystem::Contains(const BundleInfo& bundle) const {
    std::error_code ec;
    // Compares the size only, not the content. On an error file_size returns the largest value
    // instead of throwing, so ec must be tested as well.
    return std::filesystem::file_size(BundlePath(bundle), ec) == bundle.size && !ec;
}

}  // namespace Engine::Bundles
