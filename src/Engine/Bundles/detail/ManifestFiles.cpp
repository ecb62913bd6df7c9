/*
 * Locates, reads and checks the three files of a manifest. Load takes the texts from Read and
 * passes them to PackageManifest::Check, so a manifest is only built once all three texts are
 * there. Failures are answered as values, and Load hands on a failure of either step unchanged.
 */
#include "Engine/Bundles/detail/ManifestFiles.h"

#include <optional>
#include <system_error>

#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/FileNameRules.h"

namespace Engine::Bundles {

ManifestFiles ManifestFiles::In(const std::filesystem::path& folder, const std::string& package,
                                const std::string& version) {
    // The values must follow the order in which the struct declares its paths: manifest, hash,
    // signature.
    return ManifestFiles{folder / FileNameRules::ManifestFileName(package, version),
                         folder / FileNameRules::HashFileName(package, version),
                         folder / FileNameRules::SignatureFileName(package, version)};
}

BundleValue<ManifestFileTexts> ManifestFiles::Read(const std::string& absent) const {
    const std::filesystem::path* paths[3] = {&manifest, &hash, &signature};
    std::optional<std::string> texts[3];
    const std::filesystem::path* unreadable = nullptr;
    for (int i = 0; i < 3; ++i) {
        texts[i] = BundleFileIO::Read(*paths[i], i == 0 ? kMaxManifestSize : kMaxSmallFile);
        if (texts[i]) continue;
        std::error_code ec;
        // A missing file ends the loop at once, while an unreadable one is only remembered: with
        // an unreadable manifest and no hash file the answer is Missing, not Io. When exists
        // itself reports an error, the file counts as unreadable.
        if (!std::filesystem::exists(*paths[i], ec) && !ec) return BundleResult::Failure(EBundleFailure::Missing, absent);
        if (!unreadable) unreadable = paths[i];
    }
    if (unreadable) return BundleResult::Failure(EBundleFailure::Io, "cannot read " + unreadable->string());
    return ManifestFileTexts{std::move(*texts[0]), std::move(*texts[1]), std::move(*texts[2])};
}

BundleValue<std::shared_ptr<const PackageManifest>> ManifestFiles::Load(const std::string& absent,
                                                                        const std::string& publicKeyPem,
                                                                        const std::string& package,
                                                                        const std::string& version) const {
    auto texts = Read(absent);
    if (texts.Failed()) return texts.Result();
    const ManifestFileTexts& t = texts.Value();
    auto checked = PackageManifest::Check(t.manifest, t.hash, t.signature, publicKeyPem, package, version);
    if (checked.Failed()) return checked.Result();
    return std::make_shared<const PackageManifest>(std::move(checked).Value());
}

}  // namespace Engine::Bundles
