#pragma once
// What one load made (an asset object, a scene, a raw-file path) with the bundles it holds, shared by the
// handles of loads of the same location (assets and raw files; every scene load has its own). Counted by the handles that
// hold it. Internal to the package layer; main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Bundles/BundleFile.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/PackageAssetInfo.h"
#include "Engine/Scene.h"

namespace Engine {
class Object;
}

namespace Engine::Bundles {

class BundleLoader;
class HandleBase;
class IBundleFileOpener;
class PackageCore;
class UnloadSceneOperation;

class AssetProvider : public std::enable_shared_from_this<AssetProvider> {
public:
    // Assets up to this size are read when their bundles are there, without the thread pool.
    static constexpr uint64_t kInlineReadBytes = 64 * 1024;

    enum class EKind { Asset, Scene, RawFile };

    AssetProvider(PackageCore& core, EKind kind, std::string key, PackageAssetInfo info,
                  std::vector<std::shared_ptr<BundleLoader>> loaders);
    ~AssetProvider();

    EKind Kind() const { return m_Kind; }
    const std::string& Key() const { return m_Key; }
    const PackageAssetInfo& Info() const { return m_Info; }
    EOperationStatus Status() const { return m_Status; }
    bool IsQueued() const { return m_Status == EOperationStatus::None; }
    bool IsDone() const { return m_Status == EOperationStatus::Succeeded || m_Status == EOperationStatus::Failed; }
    bool IsLive() const { return !m_Dropped; }
    int RefCount() const { return m_RefCount; }
    int priority = 0;
    LoadSceneMode sceneMode = LoadSceneMode::Single;

    Engine::Object* Asset() const { return m_Asset.get(); }
    Engine::Scene LoadedScene() const { return m_Scene; }
    // The raw file's local path and what its opener needs, once a raw-file load succeeded.
    const std::string& RawPath() const { return m_RawPath; }
    const std::shared_ptr<IBundleFileOpener>& RawOpener() const { return m_RawOpener; }
    uint32_t RawCrc() const { return m_RawCrc; }

    // Adds a handle: it completes with this provider (in the next task phase when `async` and the provider is
    // already done).
    void Attach(const std::shared_ptr<HandleBase>& handle, bool async);
    void ReleaseHandle();
    void StartAsync();
    void LoadSync();
    // Unloads: destroys the asset object (freed after the frame) and lets the bundles go.
    void Drop(const std::string& reason);
    std::shared_ptr<UnloadSceneOperation> UnloadScene();
    void Detach() { m_Core = nullptr; }

private:
    // Completes a handle with the outcome; a handle that asked for another type than the asset's fails.
    void Settle(HandleBase& handle);
    void OnLoaderDone(uint64_t generation);
    // The asset's entry in its own bundle; null once the request has ended here (a raw file succeeds with
    // its place, a bundle without the asset fails).
    const BundleFile::Entry* EntryOrFinish();
    // Reads the asset's bytes and makes the asset: at once when they are small (a read that costs less than a
    // trip to the thread pool and back, which would hold the load until a later frame), else on the pool.
    void Read(uint64_t generation);
    void Make(const std::string& bytes);
    void Succeed();
    void Fail(std::string error);
    void ReleaseLoaders();
    void CompleteHandles();

    PackageCore* m_Core;
    EKind m_Kind;
    std::string m_Key;
    PackageAssetInfo m_Info;
    std::vector<std::shared_ptr<BundleLoader>> m_Loaders;  // dependencies first, its own bundle last
    EOperationStatus m_Status = EOperationStatus::None;
    std::string m_Error;
    bool m_Dropped = false;
    int m_RefCount = 0;
    int m_Waiting = 0;
    uint64_t m_Generation = 0;
    std::shared_ptr<Engine::Object> m_Asset;
    Engine::Scene m_Scene;
    std::vector<std::weak_ptr<HandleBase>> m_Handles;
    std::string m_RawPath;
    std::shared_ptr<IBundleFileOpener> m_RawOpener;
    uint32_t m_RawCrc = 0;
};

}  // namespace Engine::Bundles
