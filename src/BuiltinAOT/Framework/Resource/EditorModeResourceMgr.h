#pragma once
// The resource manager of the editor without asset bundles. Asset loads are answered from its cache after a
// simulated delay, so that code written against asynchronous loads meets asynchrony in the editor too; an
// asset not yet cached is read from the project folder (the folder above Application::DataPath(), which is
// "<project>/Assets" in the editor): a ".prefab" file becomes an Engine::PrefabAsset, any other file an
// Engine::TextAsset. Scenes load straight through the engine's scene loader. No packages, downloads or videos.
//
// A framework manager with priority 0 that does its work once a frame. Main thread only.
#include <any>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkLinkedList.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerBase.h"
#include "BuiltinAOT/Framework/Resource/IResourceMgr.h"
#include "Engine/Scene.h"

namespace ZK::FW {

class EditorModeResourceMgr final : public FrameworkManagerBase, public IResourceMgr {
public:
    enum class SimulateAsyncDelayMode : int32_t {
        SameFileOnce = 0,  // only the first load of a path is delayed
        EveryRequest = 1,  // every load is delayed
        FullSpeed = 2,     // no delay and no per-frame limit
    };
    using UtcTime = std::chrono::system_clock::time_point;

    class LoadAssetInfo {
    public:
        LoadAssetInfo(std::string assetName, const Engine::Type* assetType, int priority, UtcTime startTime,
                      float delaySeconds, LoadAssetCallbacks loadAssetCallbacks, std::any userData)
            : m_AssetName(std::move(assetName)),
              m_AssetType(assetType),
              m_Priority(priority),
              m_StartTime(startTime),
              m_DelaySeconds(delaySeconds),
              m_Callbacks(std::move(loadAssetCallbacks)),
              m_UserData(std::move(userData)) {}
        const std::string& AssetName() const { return m_AssetName; }
        const Engine::Type* AssetType() const { return m_AssetType; }
        int Priority() const { return m_Priority; }
        UtcTime StartTime() const { return m_StartTime; }
        float DelaySeconds() const { return m_DelaySeconds; }
        const ZK::FW::LoadAssetCallbacks& LoadAssetCallbacks() const { return m_Callbacks; }
        const std::any& UserData() const { return m_UserData; }

    private:
        std::string m_AssetName;
        const Engine::Type* m_AssetType;
        int m_Priority;
        UtcTime m_StartTime;
        float m_DelaySeconds;
        ZK::FW::LoadAssetCallbacks m_Callbacks;
        std::any m_UserData;
    };

    class LoadSceneInfo {
    public:
        LoadSceneInfo(std::shared_ptr<Engine::AsyncOperation> asyncOperation, std::string assetPath, int priority,
                      UtcTime startTime, LoadSceneCallbacks loadSceneCallbacks, std::any userData)
            : m_Operation(std::move(asyncOperation)),
              m_AssetPath(std::move(assetPath)),
              m_Priority(priority),
              m_StartTime(startTime),
              m_Callbacks(std::move(loadSceneCallbacks)),
              m_UserData(std::move(userData)) {}
        const std::shared_ptr<Engine::AsyncOperation>& AsyncOperation() const { return m_Operation; }
        const std::string& AssetPath() const { return m_AssetPath; }
        int Priority() const { return m_Priority; }
        UtcTime StartTime() const { return m_StartTime; }
        const ZK::FW::LoadSceneCallbacks& LoadSceneCallbacks() const { return m_Callbacks; }
        const std::any& UserData() const { return m_UserData; }

    private:
        std::shared_ptr<Engine::AsyncOperation> m_Operation;
        std::string m_AssetPath;
        int m_Priority;
        UtcTime m_StartTime;
        ZK::FW::LoadSceneCallbacks m_Callbacks;
        std::any m_UserData;
    };

    class UnloadSceneInfo {
    public:
        UnloadSceneInfo(std::shared_ptr<Engine::AsyncOperation> asyncOperation, std::string assetPath,
                        UnloadSceneCallbacks unloadSceneCallbacks, std::any userData)
            : m_Operation(std::move(asyncOperation)),
              m_AssetPath(std::move(assetPath)),
              m_Callbacks(std::move(unloadSceneCallbacks)),
              m_UserData(std::move(userData)) {}
        const std::shared_ptr<Engine::AsyncOperation>& AsyncOperation() const { return m_Operation; }
        const std::string& AssetPath() const { return m_AssetPath; }
        const ZK::FW::UnloadSceneCallbacks& UnloadSceneCallbacks() const { return m_Callbacks; }
        const std::any& UserData() const { return m_UserData; }

    private:
        std::shared_ptr<Engine::AsyncOperation> m_Operation;
        std::string m_AssetPath;
        ZK::FW::UnloadSceneCallbacks m_Callbacks;
        std::any m_UserData;
    };

    // Editor-set fields: "_minLoadDelayTime", "_minLoadRandomDelayTime", "_maxLoadRandomDelayTime",
    // "_loadAssetCountPerFrame", "_simulateAsyncDelayMode" (0, 1 or 2).
    void DeclareFields(Engine::Fields& fields) override;
    void OnUpdate(float elapseSeconds, float realElapseSeconds) override;
    void Shutdown() override;

    bool AssetBundleMode() const override { return false; }
    Engine::Task<bool> Init(EVerifyLevel verifyLevel) override;
    // Clears both caches, the three queues and the delayed paths; no callback is called.
    void DeInit() override;

    using IResourceMgr::LoadAsset;
    using IResourceMgr::LoadAssetAsync;
    void LoadAssetAsync(const Engine::Type* assetType, const std::string& assetPath,
                        const ZK::FW::LoadAssetCallbacks& loadAssetCallbacks, std::any userData) override;
    // Always null: there are no synchronous loads in this manager.
    std::shared_ptr<Engine::Object> LoadAsset(const Engine::Type* assetType, const std::string& assetPath) override;
    // Drops the asset from the cache (and, in SameFileOnce, its path from the delayed ones).
    void UnloadAsset(Engine::Object* asset) override;
    // The path itself, at once.
    Engine::Task<std::optional<std::string>> LoadVideoAsync(std::string videoPath) override;
    void UnloadVideo(const std::string& videoPath) override;
    void LoadSceneAsync(const std::string& assetPath, const ZK::FW::LoadSceneCallbacks& loadSceneCallbacks,
                        std::any userData) override;
    void UnloadScene(const std::string& assetPath, const ZK::FW::UnloadSceneCallbacks& unloadAssetCallbacks,
                     std::any userData) override;
    // Whether a file exists at that path in the project folder.
    bool CheckAssetExists(const std::string& assetPath) override;
    // Only logs: nothing is aborted.
    void AbortLoadingTask() override;
    void AbortDownloadingTask() override;
    void EnsureHaveAssets(const std::string& assetPath) override;
    bool IsNeedDownloadFromRemote(const std::string& location) override;
    void FixCacheFile(bool quickFix) override;

    std::shared_ptr<Engine::Object> GetCachedAsset(const std::string& path) const;
    std::optional<std::vector<uint8_t>> GetCachedBinary(const std::string& path) const;

    // The simulated delay of a new load of `path` (SameFileOnce marks the path as delayed).
    float CalculateDelaySeconds(const std::string& path);

    // The editor-set values, for code that builds the manager itself.
    void SetDelays(float minLoadDelayTime, float minLoadRandomDelayTime, float maxLoadRandomDelayTime) {
        _minLoadDelayTime = minLoadDelayTime;
        _minLoadRandomDelayTime = minLoadRandomDelayTime;
        _maxLoadRandomDelayTime = maxLoadRandomDelayTime;
    }
    void SetLoadAssetCountPerFrame(int value) { _loadAssetCountPerFrame = value; }
    void SetSimulateAsyncDelayMode(SimulateAsyncDelayMode mode) { _simulateAsyncDelayMode = mode; }
    int QueuedLoadCount() const { return _loadAssetInfos.Count(); }

    // The clock the delays are measured on (UTC); replaceable for tests. nullptr: the system clock.
    using UtcClock = UtcTime (*)();
    static void SetUtcClock(UtcClock clock) { s_UtcClock = clock; }
    static UtcTime UtcNow() { return s_UtcClock ? s_UtcClock() : std::chrono::system_clock::now(); }

protected:
    Engine::Task<std::shared_ptr<Engine::Object>> LoadAssetAsyncOfType(const Engine::Type* assetType,
                                                                       std::string path) override;
    std::shared_ptr<Engine::Object> LoadAssetOfType(const Engine::Type* assetType,
                                                    const std::string& assetPath) override;

private:
    void UpdateLoadAsset();
    void UpdateLoadScene();
    void UpdateUnloadScene();
    // The cached asset, else the project file made into an asset (and cached); nullptr when there is none.
    std::shared_ptr<Engine::Object> FindAsset(const std::string& path, const Engine::Type* assetType);

    std::unordered_map<std::string, std::shared_ptr<Engine::Object>> _cachedAssets;
    std::unordered_map<std::string, std::vector<uint8_t>> _cachedBinarys;
    FrameworkLinkedList<std::shared_ptr<LoadAssetInfo>> _loadAssetInfos;
    FrameworkLinkedList<std::shared_ptr<LoadSceneInfo>> _loadSceneInfos;
    FrameworkLinkedList<std::shared_ptr<UnloadSceneInfo>> _unloadSceneInfos;
    float _minLoadDelayTime = 0.1f;
    float _minLoadRandomDelayTime = 0;
    float _maxLoadRandomDelayTime = 0.5f;
    int _loadAssetCountPerFrame = 50;
    SimulateAsyncDelayMode _simulateAsyncDelayMode = SimulateAsyncDelayMode::SameFileOnce;
    std::set<std::string> _delayedAssetPaths;
    // Bumped by DeInit, so that a walk of the queues stops when a callback cleared them.
    uint64_t _generation = 0;

    static inline UtcClock s_UtcClock = nullptr;
};

}  // namespace ZK::FW
