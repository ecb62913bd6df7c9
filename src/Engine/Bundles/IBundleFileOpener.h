#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace Engine::Bundles {

class BundleFile;
class BundleOpenRequest;

// What the package tells a bundle-file opener about the file to open.
struct BundleFileInfo {
    std::string bundleName;
    std::string fileLoadPath;  // the local file: in the cache, the app package or the simulated build
    uint32_t fileLoadCRC = 0;  // the manifest's CRC-32 of the bundle bytes after the package's prefix
};

// An opener's answer: an opened bundle, or a request that opens it asynchronously.
struct BundleOpenResult {
    std::shared_ptr<BundleFile> bundle;
    std::shared_ptr<BundleOpenRequest> request;
};

// A hook of a file system that opens its bundle files in place of the package's own opening (which is
// BundleFile::Open at the manifest's offset, with the CRC checked). The package calls it on the main thread,
// after the file's size and SHA-256 matched the manifest. An exception is the reason the open failed.
class IBundleFileOpener {
public:
    virtual ~IBundleFileOpener() = default;
    virtual BundleOpenResult LoadAssetBundle(const BundleFileInfo& fileInfo) = 0;
    virtual BundleOpenResult LoadAssetBundleAsync(const BundleFileInfo& fileInfo) = 0;
    // The bytes and the text of a raw file, for the raw-file handles of a package whose file system has an
    // opener.
    virtual std::string ReadFileData(const BundleFileInfo& fileInfo) = 0;
    virtual std::string ReadFileText(const BundleFileInfo& fileInfo) = 0;
};

}  // namespace Engine::Bundles
