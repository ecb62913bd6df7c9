/*
 * Turns initialisation parameters into a set of file systems and the manifest to start with.
 * CheckParameters has to succeed before Run, because Run dereferences the file system parameters
 * its play mode needs without testing them. Run settles the public key first, since every file
 * system is built with it, then builds the file systems, picks the manifest and, when there is a
 * cache, verifies it against that manifest. LocalManifest does the lookup by version, for Run and
 * for later callers.
 */
#include "Engine/Bundles/detail/PackageStartUp.h"

#include <system_error>

#include "Engine/Bundles/BuildinFileSystem.h"
#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/BundlePacker.h"
#include "Engine/Bundles/CacheFileSystem.h"
#include "Engine/Bundles/PackageManifest.h"
#include "Engine/Bundles/detail/EditorFileSystem.h"

namespace Engine::Bundles {

namespace {

BundleResult Refused(std::string reason) { return BundleResult::Failure(EBundleFailure::Refused, std::move(reason)); }

// The same failure with a text in front of its reason.
BundleResult Prefixed(const BundleResult& failure, const std::string& prefix) {
    return BundleResult::Failure(failure.Kind(), prefix + failure.Reason());
}

}  // namespace

BundleValue<std::shared_ptr<const PackageManifest>> PackageFileSystems::LocalManifest(const std::string& version) const {
    BundleResult failure =
        BundleResult::Failure(EBundleFailure::Missing, "no manifest of version " + version + " on the device");
    switch (playMode) {
        case EPlayMode::EditorSimulateMode:
            if (editor) return editor->LoadManifest(version);
            break;
        case EPlayMode::HostPlayMode:
            if (cache) {
                auto cached = cache->LoadManifest(version);
                if (cached.Succeeded()) return cached;
                // Kept so that host play reports why the cache could not deliver, unless the app
                // package has the version after all.
                failure = cached.Result();
            }
            [[fallthrough]];
        case EPlayMode::OfflinePlayMode:
            // The version must match exactly: with "1.2" asked for and "1.1" shipped, the answer
            // is a failure, never the shipped manifest.
            if (buildin && buildin->HasList() && buildin->Version() == version) return buildin->LoadManifest();
            // Host play also arrives here by falling through; replacing its failure would hide the
            // cache's reason.
            if (playMode == EPlayMode::OfflinePlayMode)
                failure = BundleResult::Failure(
                    EBundleFailure::Missing,
                    "the app package holds " +
                        (buildin && buildin->HasList() ? "version " + buildin->Version() : std::string("no files")) +
                        " of package " + package + ", not version " + version);
            break;
    }
    return failure;
}

BundleResult PackageStartUp::CheckParameters(const InitializeParameters& p) {
    const auto kindIs = [](const std::optional<FileSystemParameters>& fs, FileSystemParameters::EKind kind) {
        // An absent file system passes here; whether the play mode can do without it is decided in
        // the switch below.
        return !fs || fs->Kind() == kind;
    };
    if (!kindIs(p.editorFileSystem, FileSystemParameters::EKind::Editor) ||
        !kindIs(p.buildinFileSystem, FileSystemParameters::EKind::Buildin) ||
        !kindIs(p.cacheFileSystem, FileSystemParameters::EKind::Cache))
        return Refused("a file system is given in the place of another kind");
    switch (p.playMode) {
        case EPlayMode::EditorSimulateMode:
            if (!p.editorFileSystem) return Refused("editor simulation needs an editor file system");
            return {};
        case EPlayMode::OfflinePlayMode:
            if (!p.buildinFileSystem) return Refused("offline play needs a built-in file system");
            return {};
        case EPlayMode::HostPlayMode:
            if (!p.cacheFileSystem) return Refused("host play needs a cache file system");
            if (!p.cacheFileSystem->RemoteServices()) return Refused("the cache file system needs a remote-address service");
            return {};
    }
    // Reached only by a value outside the enumerators. The switch has no default, so each mode has
    // to return for itself.
    return Refused("unknown play mode");
}

BundleValue<PackageStartUp::Started> PackageStartUp::Run() const {
    const InitializeParameters& p = parameters;
    Started s;
    PackageFileSystems& fs = s.fileSystems;
    fs.package = package;
    fs.playMode = p.playMode;
    s.publicKeyPem = p.publicKeyPem;
    // A key given in the parameters wins, and the file in the package's assets is then not read at
    // all.
    if (s.publicKeyPem.empty()) {
        const auto keyPath = packageAssets / "Bundles" / BundlePacker::kPublicKeyFileName;
        auto key = BundleFileIO::Read(keyPath, 64 * 1024);
        if (!key || key->empty()) {
            std::error_code ec;
            // A file that was read but is empty gives Format, one that exists but could not be
            // read gives Io, and anything else gives Missing. With the error code overload,
            // exists() answers false when it cannot tell, so that case counts as Missing too.
            const EBundleFailure kind = key                                   ? EBundleFailure::Format
                                        : std::filesystem::exists(keyPath, ec) ? EBundleFailure::Io
                                                                              : EBundleFailure::Missing;
            return BundleResult::Failure(kind, "no public key for manifests: " + keyPath.string() + " cannot be read");
        }
        s.publicKeyPem = std::move(*key);
    }
    try {
        if (p.playMode == EPlayMode::EditorSimulateMode)
            fs.editor = std::make_shared<EditorFileSystem>(p.editorFileSystem->Root(), package, s.publicKeyPem);
        // Optional in host play, required offline by CheckParameters, and ignored in the editor
        // even when given.
        if (p.buildinFileSystem && p.playMode != EPlayMode::EditorSimulateMode) {
            const auto& b = *p.buildinFileSystem;
            fs.buildin = std::make_shared<BuildinFileSystem>(BuildinFileSystemParameters{
                packageAssets, platform, package, s.publicKeyPem, b.Option(kOptionAppendFileExtension),
                b.Option(kOptionCopyBuildinPackageManifest)});
            // A failed load ends the start in host play as well, although a cache could still be
            // built there.
            if (auto e = fs.buildin->Load(); e.Failed()) return e;
        }
        if (p.playMode == EPlayMode::HostPlayMode) {
            const auto& c = *p.cacheFileSystem;
            fs.cache = std::make_shared<CacheFileSystem>(CacheFileSystemParameters{
                dataFolder, platform, package, s.publicKeyPem, c.Option(kOptionAppendFileExtension)});
            if (fs.buildin && fs.buildin->HasList() && fs.buildin->Parameters().copyBuildinPackageManifest) {
                // A failed copy is only a warning: LocalManifest still falls back to the app
                // package for that version, so the start can go on.
                if (auto e = fs.buildin->CopyManifestToCache(*fs.cache); e.Failed())
                    s.warnings.push_back("Package " + package +
                                         ": the app package's manifest was not copied into the cache: " + e.Reason());
            }
        }
    } catch (const BundleError& e) {  // a platform or package name that is not a name
        return Refused(e.what());
    } catch (const std::exception& e) {
        return BundleResult::Failure(EBundleFailure::Io, e.what());
    }

    // A version asked for comes first, then the app package's own manifest. Without either,
    // offline play fails, while host play and the editor succeed with `active` left null, so
    // callers have to test it.
    if (!p.version.empty()) {
        auto found = fs.LocalManifest(p.version);
        if (found.Failed()) return Prefixed(found.Result(), "package " + package + ": ");
        s.active = std::move(found).Value();
    } else if (fs.buildin && fs.buildin->HasList()) {
        auto found = fs.buildin->LoadManifest();
        if (found.Failed())
            return Prefixed(found.Result(), "package " + package + ": the app package's manifest is refused: ");
        s.active = std::move(found).Value();
    } else if (p.playMode == EPlayMode::OfflinePlayMode) {
        return BundleResult::Failure(EBundleFailure::Missing, "the app package holds no files of package " + package);
    }

    // The verify pass; nothing else of the package touches the cache until the start is over.
    if (fs.cache && s.active) {
        // Set before Verify so that the pass runs with the manifest this start has chosen. Without
        // an active manifest the whole pass is skipped and `checked` stays empty.
        fs.cache->SetActiveManifest(s.active);
        fs.cache->Verify(p.verifyLevel);
        for (const BundleInfo& b : s.active->Bundles()) {
            std::error_code ec;
            const auto path = fs.cache->BundlePath(b);
            // Looked up after the pass, so a bundle with no file in the cache is left out. The
            // error code overload matters here: this loop is outside the try block, and a throw
            // would leave Run.
            if (std::filesystem::is_regular_file(path, ec)) s.checked.push_back(path.string());
        }
    }
    return s;
}

}  // namespace Engine::Bundles
