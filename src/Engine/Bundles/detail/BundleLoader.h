#pragma once
// One bundle file of a package while loads use it: finds it on the device (downloading it for an
// asynchronous load in host mode), checks its size and SHA-256 once per session, and opens it (raw files
// are only located). Counted by the loads that hold it. Internal to the package layer; main thread only.
// A failure is kept as its text (Error) for the loads that wait; a synchronous load gets it with its kind.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Bundles/BundleResult.h"
#include "Engine/Bundles/PackageManifest.h"
#include "Engine/Bundles/detail/PackageCore.h"

namespace Engine::Bundles {

class BundleFile;
class BundleOpenRequest;

class BundleLoader : public std::enable_shared_from_this<BundleLoader> {
public:
    enum class EState { None, Downloading, Verifying, Opening, Loaded, Failed };

    BundleLoader(PackageCore& core, BundleInfo info, uint64_t offset, bool rawFile);
    ~BundleLoader();

    const BundleInfo& Info() const { return m_Info; }
    EState State() const { return m_State; }
    const std::string& Error() const { return m_Error; }
    const std::shared_ptr<BundleFile>& Bundle() const { return m_Bundle; }
    const std::filesystem::path& Path() const { return m_Path; }
    const std::shared_ptr<IBundleFileOpener>& Opener() const { return m_Opener; }

    // Runs `done` once the bundle is loaded or failed (at once when it is loaded already); starts the work
    // when nothing runs.
    void LoadAsync(std::function<void()> done);
    // Loads now, taking over work in progress when the file is on the device. Missing when the file is not
    // on the device, Io when it cannot be read, Size or Hash when it is not the manifest's (a cached one is
    // removed), Format when it does not open, Cancelled when the package was destroyed.
    BundleResult LoadSync();
    // Lets the bundle go; work in progress is dropped.
    void Unload();
    void Detach() { m_Core = nullptr; }

    int refCount = 0;

private:
    void Start();
    void Continue(uint64_t generation, const PackageCore::BundleSource& source, bool inlineWork);
    void Open(uint64_t generation, const PackageCore::BundleSource& source, bool inlineWork);
    struct Digest;
    // Judges what was read of the file: on success it is known good for the session, on failure a cached
    // copy is removed.
    BundleResult Settle(const Digest& digest, const PackageCore::BundleSource& source);
    BundleResult CheckNow(const PackageCore::BundleSource& source);
    BundleResult OpenNow(const PackageCore::BundleSource& source);
    void Succeed();
    void Fail(std::string error);
    BundleResult Missing() const;

    PackageCore* m_Core;
    BundleInfo m_Info;
    uint64_t m_Offset;
    bool m_RawFile;
    EState m_State = EState::None;
    std::string m_Error;
    std::shared_ptr<BundleFile> m_Bundle;
    std::filesystem::path m_Path;
    std::shared_ptr<IBundleFileOpener> m_Opener;
    uint64_t m_Generation = 0;
    std::vector<std::function<void()>> m_Waiters;
    std::unique_ptr<Downloader> m_Download;
    std::shared_ptr<BundleOpenRequest> m_Request;
};

}  // namespace Engine::Bundles
