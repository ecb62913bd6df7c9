// BundleResourceMgr: loads of assets, scenes and videos, and the bookkeeping of their handles.
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgr.h"


#include <atomic>
#include <climits>
#include <filesystem>
#include <stdexcept>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Resource/SimpleRawFileAccess.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "Engine/Application.h"
#include "Engine/Bundles/AssetHandle.h"
#include "Engine/Bundles/BundleFile.h"
#include "Engine/Bundles/BundleOpenRequest.h"
#include "Engine/Bundles/FileSystemParameters.h"
#include "Engine/Bundles/InitializeParameters.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Bundles/RawFileHandle.h"
#include "Engine/Bundles/ResourceDownloader.h"
#include "Engine/Bundles/ResourcePackage.h"
#include "Engine/Bundles/SceneHandle.h"
#include "Engine/Bundles/UnloadSceneOperation.h"
#include "Engine/Format.h"
#include "Engine/Log.h"
#include "Engine/NetworkReachability.h"
#include "Engine/Player.h"
#include "Engine/TextAsset.h"
#include "Engine/Time.h"
#include "Engine/WebRequest.h"
#include "FrameworkAOT/Utility/Log.h"
#include "FrameworkAOT/Utility/Util.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleResourceMgrSupport.h"

namespace ZK::Game {

using namespace BundleResourceMgrDetail;

// ---- Loads and handle bookkeeping -----------------------------------------------------------------------------

Engine::Object* BundleResourceMgr::AssetOfType(const Bundles::AssetHandle& handle, const Engine::Type* assetType) {
    // The one test for a usable result: the handle has an object, the engine has not destroyed it,
    // and it is of the requested type. A null assetType accepts any type. The pointer is borrowed
    // from the handle, so the handle must be kept as long as it is used.
    Engine::Object* asset = handle.AssetObject();
    if (!asset || Engine::IsNull(asset)) return nullptr;
    if (assetType && !assetType->IsInstanceOfType(asset)) return nullptr;
    return asset;
}

std::shared_ptr<Engine::Object> BundleResourceMgr::LoadAsset(const Engine::Type* assetType,
                                                             const std::string& assetPath) {
    // LoadAsset and LoadAssetOfType share one path and differ only in the wording of the error for
    // a dynamic resource that is not downloaded yet.
    return LoadAssetSyncImpl(assetType, assetPath, "同步接口不能加载未下载的动态资源: ");
}

std::shared_ptr<Engine::Object> BundleResourceMgr::LoadAssetOfType(const Engine::Type* assetType,
                                                                   const std::string& assetPath) {
    return LoadAssetSyncImpl(assetType, assetPath, "同步接口不能加载动态资源: ");
}

std::shared_ptr<Engine::Object> BundleResourceMgr::LoadAssetSyncImpl(const Engine::Type* assetType,
                                                                     const std::string& assetPath,
                                                                     const char* dynamicResError) {
    // Only reports the misuse; the load below is still attempted. The path test comes first, so
    // the package is asked only about paths containing "DynamicRes".
    if (assetPath.find("DynamicRes") != std::string::npos && IsNeedDownloadFromRemote(assetPath))
        Engine::Debug::LogError(dynamicResError + assetPath);
    if (!_package) {
        Engine::Debug::LogError("LoadAsset before Init: " + assetPath);
        return nullptr;
    }
    // The handle, not the asset, is what keeps the load alive. On success it must therefore end up
    // in the table, and on failure it must be released here, because nobody else knows of it.
    std::shared_ptr<Bundles::AssetHandle> handle = _package->LoadAssetSync(assetPath, assetType);
    Engine::Object* asset = AssetOfType(*handle, assetType);
    if (!asset) {
        // Nothing to record: the handle goes at once, with whatever it loaded.
        ReleaseAndUnloadUnused(*handle, _package.get());
        return nullptr;
    }
    // Recorded under the asset's instance id, which is how UnloadAsset finds the handle again when
    // given only the object.
    AddAssetHandle(asset, handle);
    return Shared(asset);
}

Engine::Task<std::shared_ptr<Engine::Object>> BundleResourceMgr::LoadAssetAsyncOfType(const Engine::Type* assetType,
                                                                                      std::string path) {
    // Kept in a local so that the handle can still be released through its package if the manager
    // is gone after the wait.
    ResourcePackagePtr package = _package;
    if (!package) {
        Engine::Debug::LogError("LoadAssetAsync before Init: " + path);
        co_return nullptr;
    }
    std::weak_ptr<Engine::Object> self = weak_from_this();
    // This variant takes no cancellation token, so AbortLoadingTask does not discard its result;
    // only the end of the manager does.
    std::shared_ptr<Bundles::AssetHandle> handle = package->LoadAssetAsync(path, assetType, 0);
    co_await *handle;
    Engine::Object* asset = AssetOfType(*handle, assetType);
    // With the manager gone there is no table to record the handle in, so even a good asset is let
    // go and the caller gets null, as for a failed load.
    if (!asset || !Alive(self)) {
        ReleaseAndUnloadUnused(*handle, package.get());
        co_return nullptr;
    }
    AddAssetHandle(asset, handle);
    co_return Shared(asset);
}

void BundleResourceMgr::LoadAssetAsync(const Engine::Type* assetType, const std::string& assetPath,
                                       const ZK::FW::LoadAssetCallbacks& loadAssetCallbacks, std::any userData) {
    // Not awaited: the outcome is reported through the callbacks. The routine takes its arguments
    // by value because the references passed here may be gone once it has suspended.
    LoadAssetRoutine(assetType, assetPath, loadAssetCallbacks, std::move(userData)).Forget();
}

Engine::Task<> BundleResourceMgr::LoadAssetRoutine(const Engine::Type* assetType, std::string assetPath,
                                                   ZK::FW::LoadAssetCallbacks callbacks, std::any userData) {
    const double begin = Engine::Time::CurrentTime();
    ResourcePackagePtr package = _package;
    if (!package) {
        Engine::Debug::LogError("LoadAssetAsync before Init: " + assetPath);
        if (callbacks.LoadAssetFailureCallback())
            callbacks.LoadAssetFailureCallback()(assetPath, "package is null", userData);
        co_return;
    }
    std::weak_ptr<Engine::Object> self = weak_from_this();
    std::shared_ptr<Bundles::AssetHandle> handle = package->LoadAssetAsync(assetPath, assetType, 0);
    // Taken before the wait on purpose. AbortLoadingTask swaps in a new source, so a token fetched
    // afterwards would belong to that one and would miss the cancellation.
    CancellationToken token = _cancellation.Token();
    co_await *handle;

    // A cancelled asset load calls neither callback, unlike a cancelled scene load, which reports
    // failure. The token is tested first and needs no manager to be read.
    if (token.IsCancellationRequested() || !Alive(self)) {
        Log::Info("_LoadAssetAsync canceled: " + assetPath);
        if (handle->IsValid()) ReleaseAndUnloadUnused(*handle, package.get());
        co_return;
    }
    if (Engine::Object* asset = AssetOfType(*handle, assetType)) {
        // Recorded before the success callback, so the callback may already unload the asset.
        AddAssetHandle(asset, handle);
        if (callbacks.LoadAssetSuccessCallback())
            callbacks.LoadAssetSuccessCallback()(assetPath, Shared(asset),
                                                 static_cast<float>(Engine::Time::CurrentTime() - begin), userData);
        co_return;
    }
    // Read before the release below, while the handle still holds its load. If the package reports
    // no error but there is an object, the load itself worked and the type was wrong, so a message
    // naming the expected type is made up here.
    std::string error = handle->Error();
    if (error.empty() && handle->AssetObject() && assetType)
        error = "the asset " + assetPath + " is not a " + assetType->FullName();
    ReleaseAndUnloadUnused(*handle, package.get());
    if (callbacks.LoadAssetFailureCallback()) callbacks.LoadAssetFailureCallback()(assetPath, error, userData);
}

// Repeated loads of one asset share its instance id and queue up under it, one handle per load.
// That is normal and not logged; only adding the very same handle again is an error, and it leaves
// the table unchanged.
void BundleResourceMgr::AddAssetHandle(Engine::Object* assetObj, const std::shared_ptr<Bundles::AssetHandle>& handle) {
    if (!assetObj || !handle) {
        Engine::Debug::LogError("AddAssetHandle null data");
        return;
    }
    if (_loadedAssetHandles.Add(assetObj->GetInstanceID(), handle) == AssetHandles::AddResult::AlreadyHeld)
        Log::Error("AddAssetHandle 重复添加相同handle: {0}", handle->ToString());
}

void BundleResourceMgr::UnloadAsset(Engine::Object* asset) { RemoveAndReleaseAssetHandle(asset); }

// Gives back one load, the oldest. After two loads with handles h1 and h2, the first call releases
// h1, the second h2, and a third finds no record and returns -2. A null or destroyed object gives
// -1. A handle that is no longer valid is logged but still gives 0, since its record is gone.
int BundleResourceMgr::RemoveAndReleaseAssetHandle(Engine::Object* assetObject) {
    if (!assetObject) {
        Log::Error("RemoveAndReleaseAssetHandle assetObject is null");
        return -1;
    }
    // Comes before the test for a destroyed object, so that the record is removed in that case as
    // well.
    std::shared_ptr<Bundles::AssetHandle> handle = _loadedAssetHandles.TakeOldest(assetObject->GetInstanceID());
    if (!handle) {
        Log::Error("RemoveAndReleaseAssetHandle {0} 没有加载记录, {1}", assetObject->Name(), assetObject->ToString());
        return -2;
    }
    if (assetObject->IsDestroyed()) {
        // Destroyed (by its package going, or by someone else): it counts as null, and its load is still let go
        // so that the record does not outlive it.
        Log::Error("RemoveAndReleaseAssetHandle assetObject is null");
        handle->Release();
        return -1;
    }
    if (handle->IsValid())
        ReleaseAndUnloadUnused(*handle, _package.get());
    else
        Log::Error("RemoveAndReleaseAssetHandle handle is InValid!! " + assetObject->Name());
    return 0;
}

// Yields the path of the raw file, or nullopt without a package, on cancellation or on failure.
// The recorded handle keeps the file loaded, so each successful load needs its own UnloadVideo.
Engine::Task<std::optional<std::string>> BundleResourceMgr::LoadVideoAsync(std::string videoPath) {
    ResourcePackagePtr package = _videoPackage;
    if (!package) {
        Engine::Debug::LogError("LoadVideoAsync before Init: " + videoPath);
        co_return std::nullopt;
    }
    std::weak_ptr<Engine::Object> self = weak_from_this();
    std::shared_ptr<Bundles::RawFileHandle> handle = package->LoadRawFileAsync(videoPath, 0);
    // Belongs to the source in force when the load began, so a later AbortLoadingTask still
    // reaches it.
    CancellationToken token = _cancellation.Token();
    co_await *handle;
    if (token.IsCancellationRequested() || !Alive(self)) {
        Log::Info("LoadVideo canceled. " + videoPath);
        if (handle->IsValid()) handle->Release();
        co_return std::nullopt;
    }
    if (handle->Status() == Bundles::EOperationStatus::Succeeded) {
        // There is no engine object for a raw file, so the video path itself is the key, and
        // UnloadVideo must be given the same string.
        AddVideoHandle(videoPath, handle);
        co_return handle->GetRawFilePath();
    }
    // A failed load is not recorded, so its handle is released here.
    handle->Release();
    co_return std::nullopt;
}

void BundleResourceMgr::AddVideoHandle(const std::string& videoPath,
                                       const std::shared_ptr<Bundles::RawFileHandle>& handle) {
    if (videoPath.empty() || !handle) {
        Engine::Debug::LogError("AddVideoHandle null data");
        return;
    }
    if (_loadedVideoHandles.Add(videoPath, handle) == VideoHandles::AddResult::AlreadyHeld)
        Log::Error("AddVideoHandle 重复添加相同handle, path==" + videoPath);
}

void BundleResourceMgr::UnloadVideo(const std::string& videoPath) {
    if (videoPath.empty()) {
        Log::Error("UnloadVideo videoPath is null");
        return;
    }
    // Takes out one load per call; the video stays loaded while other handles for the path remain.
    // The record is gone even if the handle turns out to be invalid, so the next call moves on to
    // the next one.
    std::shared_ptr<Bundles::RawFileHandle> handle = _loadedVideoHandles.TakeOldest(videoPath);
    if (!handle)
        Log::Error("UnloadVideo " + videoPath + " 没有加载记录");
    else if (handle->IsValid())
        ReleaseAndUnloadUnused(*handle, _videoPackage.get());
    else
        Log::Error("UnloadVideo " + videoPath + " handle is InValid!!");
}

void BundleResourceMgr::LoadSceneAsync(const std::string& assetPath,
                                       const ZK::FW::LoadSceneCallbacks& loadSceneCallbacks, std::any userData) {
    LoadSceneRoutine(assetPath, loadSceneCallbacks, std::move(userData)).Forget();
}

Engine::Task<> BundleResourceMgr::LoadSceneRoutine(std::string assetPath, ZK::FW::LoadSceneCallbacks callbacks,
                                                   std::any userData) {
    const double begin = Engine::Time::CurrentTime();
    ResourcePackagePtr package = _package;
    if (!package) {
        Engine::Debug::LogError("LoadSceneAsync before Init: " + assetPath);
        if (callbacks.LoadSceneFailureCallback()) callbacks.LoadSceneFailureCallback()(assetPath, userData);
        co_return;
    }
    std::weak_ptr<Engine::Object> self = weak_from_this();
    std::shared_ptr<Bundles::SceneHandle> handle =
        package->LoadSceneAsync(assetPath, Engine::LoadSceneMode::Additive, 0);
    CancellationToken token = _cancellation.Token();
    co_await *handle;

    if (token.IsCancellationRequested() || !Alive(self)) {
        Log::Info("LoadSceneAsync canceled. " + assetPath);
        // The scene may have finished loading by now, so it is unloaded rather than merely
        // released. Nothing waits for that unload.
        if (handle->IsValid()) handle->UnloadAsync();
        // The caller keeps the scene as loading until it hears back: a cancelled load is a failed one.
        if (callbacks.LoadSceneFailureCallback()) callbacks.LoadSceneFailureCallback()(assetPath, userData);
        co_return;
    }
    if (handle->Status() == Bundles::EOperationStatus::Succeeded) {
        // Recorded before the success callback, so the callback may call UnloadScene straight
        // away.
        AddSceneHandle(assetPath, handle);
        if (callbacks.LoadSceneSuccessCallback())
            callbacks.LoadSceneSuccessCallback()(assetPath, static_cast<float>(Engine::Time::CurrentTime() - begin),
                                                 userData);
        co_return;
    }
    if (callbacks.LoadSceneFailureCallback()) callbacks.LoadSceneFailureCallback()(assetPath, userData);
}

// Stricter than its asset and video counterparts: the error is logged for a second load of the
// path as well as for a repeated handle, but only the repeated handle is left out of the table.
void BundleResourceMgr::AddSceneHandle(const std::string& scenePath,
                                       const std::shared_ptr<Bundles::SceneHandle>& handle) {
    if (scenePath.empty() || !handle) {
        Engine::Debug::LogError("AddSceneHandle null data");
        return;
    }
    // A second load of a path still recorded is recorded after the first, so that each can be unloaded.
    if (_loadedSceneHandles.Add(scenePath, handle) != SceneHandles::AddResult::Added)
        Log::Error("AddSceneHandle 重复添加相同handle, path==" + scenePath);
}

void BundleResourceMgr::UnloadScene(const std::string& assetPath,
                                    const ZK::FW::UnloadSceneCallbacks& unloadAssetCallbacks, std::any userData) {
    // Taken out before the unload starts, so a second call for the path during the wait gets the
    // next handle or the failure callback, and never the scene that is already on its way out.
    std::shared_ptr<Bundles::SceneHandle> handle = _loadedSceneHandles.TakeOldest(assetPath);
    if (!handle) {
        Log::Error("UnloadScene 找不到加载记录 " + assetPath);
        // Called before UnloadScene returns, so a caller must be ready for the answer inside its
        // own call.
        if (unloadAssetCallbacks.UnloadSceneFailureCallback())
            unloadAssetCallbacks.UnloadSceneFailureCallback()(assetPath, userData);
        return;
    }
    UnloadSceneRoutine(assetPath, std::move(handle), unloadAssetCallbacks, std::move(userData)).Forget();
}

Engine::Task<> BundleResourceMgr::UnloadSceneRoutine(std::string assetPath,
                                                     std::shared_ptr<Bundles::SceneHandle> handle,
                                                     ZK::FW::UnloadSceneCallbacks callbacks, std::any userData) {
    // The callbacks are held by value and run even if the manager is gone by then; only the table
    // below needs it alive.
    std::weak_ptr<Engine::Object> self = weak_from_this();
    auto unload = handle->UnloadAsync();
    co_await *unload;
    if (unload->Status() == Bundles::EOperationStatus::Succeeded) {
        if (callbacks.UnloadSceneSuccessCallback()) callbacks.UnloadSceneSuccessCallback()(assetPath, userData);
        co_return;
    }
    // Still loaded: the record comes back first in line, so that a later unload can try again.
    if (Alive(self) && handle->IsValid()) _loadedSceneHandles.PutBack(assetPath, handle);
    if (callbacks.UnloadSceneFailureCallback()) callbacks.UnloadSceneFailureCallback()(assetPath, userData);
}

// Asks only whether the package knows the path, which it shows by an empty error. Whether the
// content still has to be downloaded is answered by IsNeedDownloadFromRemote.
bool BundleResourceMgr::CheckAssetExists(const std::string& assetPath) {
    if (!_package) return false;
    return _package->GetAssetInfo(assetPath).Error().empty();
}

bool BundleResourceMgr::IsNeedDownloadFromRemote(const std::string& location) {
    // Before a package exists the answer is false, so callers go on to their own handling of the
    // null package.
    if (!_package) return false;
    return _package->IsNeedDownloadFromRemote(location);
}

// Cancels everything that took a token from the current source: callback loads of assets and
// scenes, video loads, and the downloads and cache clearing that wait with it. The load routines
// notice once their handle completes and then discard the result.
void BundleResourceMgr::AbortLoadingTask() {
    _cancellation.Cancel();
    // A cancelled source stays cancelled, so without a fresh one every later load would be
    // discarded as soon as it finished.
    _cancellation = Engine::CancellationTokenSource();
}

}  // namespace ZK::Game
