#pragma once
// The hot-update service of every player build, over the bundle resource manager and its two packages "main"
// and "video": the version check goes to GameVersionService; the manifest update and the download of the
// launch's files ("builtin" tag) go to the packages, both packages side by side with their progress summed for
// the caller; cache cleaning and the background download go to the bundle resource manager. It owns the
// hot-update view and drives its animation once a frame.
//
// Created once by Main, after AOTGameEntry is filled; the constructor refuses any resource manager but the
// bundle resource manager ("资源下载系统和资源管理系统不匹配！"). Expected failures come back as results with an
// ErrMsg; a missing package, or a version handed to UpdateFiles, fails the task with an exception. The service
// never retries a download itself and never shows an alert.
//
// Main thread only; the download callbacks arrive on the main thread during the packages' per-frame work.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateService.h"
#include "Engine/Object.h"

namespace Engine::Bundles {
class ResourcePackage;
}

namespace ZK::Game {

class BundleResourceMgr;

class BundleHotUpdateService final : public IHotUpdateService {
public:
    // Download settings, the same for both packages.
    static constexpr const char* SDownloadTag = "builtin";
    static constexpr int SDownloadMaxConcurrency = 8;
    static constexpr int SDownloadFailedTryAgain = 3;
    static constexpr int SDownloadTimeoutSeconds = 60;
    static constexpr int SManifestTimeoutSeconds = 60;

    // How CreateView makes the view: null makes the launcher's hot-update screen (PanelHotUpdateView); tests put a
    // stand-in here. A factory that answers null leaves the service without a view.
    static inline std::function<std::shared_ptr<IHotUpdateView>()> ViewFactory;

    // Takes AOTGameEntry::resourceManager; throws std::runtime_error unless it is a live BundleResourceMgr.
    BundleHotUpdateService();

    std::shared_ptr<IHotUpdateView> HotUpdateView() override { return _hotUpdateView; }
    void CreateView() override;
    void OnUpdate(float elapseSeconds, float realElapseSeconds) override;
    Engine::Task<HotUpdateStepResult> HotUpdateBegin() override;
    Engine::Task<HotUpdateStepResult> UpdateVersion(int autoRetryTimes) override;
    UpdateType GetUpdateType() override;
    Engine::Task<HotUpdateStepResult> UpdateManifest(std::optional<std::string> version, int autoRetryTimes) override;
    Engine::Task<HotUpdateStepResult> UpdateFiles(std::optional<std::string> version, OnDownloadProgress onProgress,
                                                  OnStartDownloadFile onStartDownloadFile,
                                                  OnDownloadError onDownloadError, int autoRetryTimes) override;
    Engine::Task<HotUpdateStepResult> ClearUselessCache() override;
    Engine::Task<HotUpdateStepResult> HotUpdateComplete() override;
    Engine::Task<HotUpdateStepResult> DownloadNonUrgentRes() override;
    // Not offered by the bundle service: throws std::logic_error("not implemented") at once.
    Engine::Task<HotUpdateStepResult> StopDownloadNonUrgentRes() override;

private:
    // One package's manifest to `version`, with up to max(1, autoRetryTimes) tries and the network hint between.
    Engine::Task<HotUpdateStepResult> UpdatePackageManifestAsync(std::string packageName, std::string version,
                                                                 int autoRetryTimes);
    // The bundle resource manager's package of that name ("main" or "video"), or null when it has none.
    std::shared_ptr<Engine::Bundles::ResourcePackage> FindPackage(const std::string& name) const;
    // The same; throws std::runtime_error when it is missing.
    std::shared_ptr<Engine::Bundles::ResourcePackage> RequirePackage(const std::string& name) const;
    // The bundle resource manager; throws when it is gone.
    BundleResourceMgr& Manager() const;

    Engine::Ref<BundleResourceMgr> _bundleResMgr;
    std::shared_ptr<IHotUpdateView> _hotUpdateView;
};

}  // namespace ZK::Game
