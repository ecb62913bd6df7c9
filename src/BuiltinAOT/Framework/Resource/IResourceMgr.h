#pragma once
// The one interface through which every load of an asset, raw video file or scene, and every unload, goes.
// Implemented by ZK::Game::BundleResourceMgr (asset bundles) and EditorModeResourceMgr (the editor without
// bundles); callers find the active one in the manager registry as the first manager implementing it.
//
// Every successful load is balanced by one matching unload: UnloadAsset with the returned object, UnloadVideo
// with the same path, UnloadScene with the same path. Asynchronous work completes on the main thread.
//
// The generic forms (LoadAssetAsync<T>, LoadAsset<T>) need T registered as an engine type (Engine::TypeOf<T>).
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "BuiltinAOT/Framework/Resource/LoadAssetCallbacks.h"
#include "BuiltinAOT/Framework/Resource/LoadSceneCallbacks.h"
#include "BuiltinAOT/Framework/Resource/UnloadSceneCallbacks.h"
#include "Engine/Object.h"
#include "Engine/Task.h"
#include "Engine/Type.h"

namespace ZK::FW {

class IResourceMgr {
public:
    // How thoroughly cached files are verified at initialisation (there is no member 0).
    enum class EVerifyLevel : int32_t { Low = 1, Middle = 2, High = 3 };

    virtual ~IResourceMgr() = default;

    // 0: true when assets come from bundles.
    virtual bool AssetBundleMode() const = 0;
    // 1: prepares the manager; true when it is ready. Must complete before any load.
    virtual Engine::Task<bool> Init(EVerifyLevel verifyLevel) = 0;
    // 2: aborts running loads and downloads and releases the asset system; Init may follow again.
    virtual void DeInit() = 0;
    // 3: one asset of type T; null when it cannot be loaded.
    template <class T>
    Engine::Task<std::shared_ptr<T>> LoadAssetAsync(std::string path) {
        Engine::Task<std::shared_ptr<Engine::Object>> load = LoadAssetAsyncOfType(Engine::TypeOf<T>(), std::move(path));
        std::shared_ptr<Engine::Object> asset = co_await load;
        co_return std::dynamic_pointer_cast<T>(asset);
    }
    // 4: a local file path the engine's video player can open; nullopt on failure.
    virtual Engine::Task<std::optional<std::string>> LoadVideoAsync(std::string videoPath) = 0;
    // 5: releases one earlier LoadVideoAsync of the same path.
    virtual void UnloadVideo(const std::string& videoPath) = 0;
    // 6: starts a load of type T; reports through the record.
    template <class T>
    void LoadAssetAsync(const std::string& assetPath, const LoadAssetCallbacks& loadAssetCallbacks, std::any userData) {
        LoadAssetAsync(Engine::TypeOf<T>(), assetPath, loadAssetCallbacks, std::move(userData));
    }
    // 7: the same with the type given at run time.
    virtual void LoadAssetAsync(const Engine::Type* assetType, const std::string& assetPath,
                                const LoadAssetCallbacks& loadAssetCallbacks, std::any userData) = 0;
    // 8: synchronous load; null when not loadable.
    template <class T>
    std::shared_ptr<T> LoadAsset(const std::string& assetPath) {
        return std::dynamic_pointer_cast<T>(LoadAssetOfType(Engine::TypeOf<T>(), assetPath));
    }
    // 9: synchronous load by run-time type; null when not loadable.
    virtual std::shared_ptr<Engine::Object> LoadAsset(const Engine::Type* assetType, const std::string& assetPath) = 0;
    // 10: releases one earlier load that produced this object.
    virtual void UnloadAsset(Engine::Object* asset) = 0;
    // 11: loads a scene additively; reports through the record.
    virtual void LoadSceneAsync(const std::string& assetPath, const LoadSceneCallbacks& loadSceneCallbacks,
                                std::any userData) = 0;
    // 12: unloads a scene loaded by slot 11; reports through the record.
    virtual void UnloadScene(const std::string& assetPath, const UnloadSceneCallbacks& unloadAssetCallbacks,
                             std::any userData) = 0;
    // 13: whether the path names a known asset.
    virtual bool CheckAssetExists(const std::string& assetPath) = 0;
    // 14: abandons the loads in flight.
    virtual void AbortLoadingTask() = 0;
    // 15: stops the on-demand download of dynamic resources.
    virtual void AbortDownloadingTask() = 0;
    // 16: asks that the bundles of this asset be downloaded ahead of the other on-demand bundles.
    virtual void EnsureHaveAssets(const std::string& assetPath) = 0;
    // 17: true when bundles of the asset are not yet on the device.
    virtual bool IsNeedDownloadFromRemote(const std::string& location) = 0;
    // 18: repair hook for cached files.
    virtual void FixCacheFile(bool quickFix) = 0;

protected:
    // The work of the generic forms 3 and 8, with T's registered type; an object that is not a T counts as
    // not loaded.
    virtual Engine::Task<std::shared_ptr<Engine::Object>> LoadAssetAsyncOfType(const Engine::Type* assetType,
                                                                               std::string path) = 0;
    virtual std::shared_ptr<Engine::Object> LoadAssetOfType(const Engine::Type* assetType,
                                                            const std::string& assetPath) = 0;
};

}  // namespace ZK::FW
