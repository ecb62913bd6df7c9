#pragma once
// Types shared by the pieces of the asset-bundle layer: errors, operation states, play modes, verify levels,
// clear modes.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Engine::Bundles {

// Raised by parsers, the packer and file helpers; operations turn it into their error text.
class BundleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class EOperationStatus { None, Processing, Succeeded, Failed };

// Where a package takes its files from.
enum class EPlayMode {
    EditorSimulateMode,  // the editor: a simulated build of the package in the project
    OfflinePlayMode,     // the files shipped in the app package only
    HostPlayMode,        // the app package, the cache in the data folder and the content network
};

// How thoroughly cached bundle files are checked at start-up.
enum class EVerifyLevel {
    Low,     // the file exists
    Middle,  // the file has the size the manifest gives
    High,    // size and SHA-256 match the manifest
};

enum class EFileClearMode {
    ClearUnusedBundleFiles,           // bundle files the active manifest does not reference
    ClearUnusedManifestFiles,         // manifest, hash and signature files of other versions
    ClearManifestFilesOfVersion,      // manifest, hash and signature files of one given version
};

// Names of the package options the file systems take.
inline constexpr const char* kOptionAppendFileExtension = "APPEND_FILE_EXTENSION";
inline constexpr const char* kOptionCopyBuildinPackageManifest = "COPY_BUILDIN_PACKAGE_MANIFEST";

}  // namespace Engine::Bundles
