#pragma once
// The launcher's full-screen loading screen, the one implementation of IHotUpdateView: background, logo, a
// progress bar that moves smoothly toward the progress the launch sets, two tip lines, the version labels, two
// loading effects, the customer-service, cache-repair and switch-account buttons, the network-outage hint and
// the alerts (retry, cache repair, update app, restart) answered by button clicks. Built on the UI toolkit from
// the built-in package "HotUpdate" (HotUpdate_desc and its atlases) and its classes (HotUpdate/).
//
// Main thread only: operations, button handlers, the per-frame update and the awaited alerts (which check their
// flag once a frame). Every screen operation does nothing while the screen is not open. The view owns its screen
// and hint; alerts belong to the toolkit's root. Failures to build the screen are logged and leave it closed; an
// awaited alert that cannot be shown (no screen, or an alert the package cannot build) logs why and completes at
// once, so a launch waiting on it goes on.
#include <map>
#include <memory>
#include <string>

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_HotUpdate.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_UINetworkOutage.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateView.h"
#include "Engine/Object.h"
#include "Engine/SceneObject.h"
#include "Engine/TextAsset.h"
#include "Engine/Texture.h"
#include "Engine/UI/UIPackage.h"

namespace HotUpdate {
class UI_Alert;
}

namespace ZK::Game {

class PanelHotUpdateView final : public IHotUpdateView {
public:
    static inline int UISortingOrder = 10000;
    // The package's atlas textures by resource name, and its description, loaded once from built-in resources.
    static inline std::map<std::string, std::shared_ptr<Engine::Texture>> HotUpdateUIAtlasList;
    static inline std::shared_ptr<Engine::TextAsset> HotUpdateUIAsset;

    // Sorting-order offsets above the screen.
    static constexpr int NetworkHintOrder = 1, RetryAlertOrder = 10, CacheRepairAlertOrder = 20,
                         UpdateAppAlertOrder = 100, RestartAlertOrder = 200;

    PanelHotUpdateView();
    ~PanelHotUpdateView() override;
    PanelHotUpdateView(const PanelHotUpdateView&) = delete;
    PanelHotUpdateView& operator=(const PanelHotUpdateView&) = delete;

    void Open() override;
    void Close() override;
    void OnUpdate(float elapseSeconds, float realElapseSeconds) override;
    void Hide() override {}
    void HideProgressBar() override;
    void SetLoadingProgress(float percent) override;
    void SetSpeed(float speed) override { _speed = speed; }
    void SetEndCallback(Callback callback) override;
    void SetBtnGMClickCallback(Callback callback) override { _btnGMClickCallback = std::move(callback); }
    void SetBtnSwitchAccountClick(Callback callback) override { _btnSwitchAccountClickCallback = std::move(callback); }
    void ShowBtnSwitchAccount(bool show) override;
    bool CheckProgress2Target() override { return _curProgress >= static_cast<float>(_targetProgress); }
    void ResetProgress() override;
    void SetDownloadingProgress(long downloadedBytes, long totalBytes) override;
    float GetProgress() override { return _progress; }
    void SetLoadingTip(const std::string& tip) override;
    void SetLoadingTipUp(const std::string& tip) override;
    void SetVersion(const std::string& appVersion, const std::string& resVersion) override;
    void ShowNetWorkIssueHint(const std::string& tips, int hideAfterSeconds) override;
    void HideNetWorkIssueHint() override;
    void AlertRetry(const std::string& tips, Callback callback) override;
    Engine::Task<bool> AlertRetry(std::string tips) override;
    void AlertUpdateApp() override;
    Engine::Task<bool> AlertRestartApp(std::string msg) override;

    // Sets the bar's target in percent (p x 100 in 32-bit floats, rounded up) and shows the bar; NaN and infinite
    // values count as 0.
    void SetProgress(float percent);
    bool IsProgressBarVisible() const;
    // Not provided: throws std::logic_error("not implemented").
    void AlertPanic(const std::string& title, const std::string& msg);

    // The screen while it is open (nullptr otherwise), and the animated bar value in percent.
    HotUpdate::UI_HotUpdate* Screen() const { return IsOpen() ? _ui.get() : nullptr; }
    float CurrentProgress() const { return _curProgress; }

    // "0.50K/2.00K": both sizes in the unit the total calls for (M above 1 MiB, K above 1 KiB, else B).
    static std::string FormatSizes(long downloadedBytes, long totalBytes);
    // "37%": downloaded over total, times 100, rounded down; 0% when the total is not above 0.
    static std::string FormatPercent(long downloadedBytes, long totalBytes);

private:
    bool IsOpen() const { return _ui && !_ui->IsDisposed(); }
    bool LoadPackage();
    Engine::Task<void> LoadEffects();
    // A new alert on the toolkit's root, or nullptr (the error logged) when the package cannot build one.
    std::shared_ptr<HotUpdate::UI_Alert> NewAlert(int orderOffset);
    // Each answers whether its alert is shown; an alert that is not shown is never answered.
    bool ShowRetryAlert(const std::string& tips, Callback callback);
    bool ShowRestartAlert(const std::string& msg, const std::shared_ptr<bool>& answered);
    void ShowCacheRepairAlert();
    void FixCacheFile();
    void CleanCacheFile();

    std::shared_ptr<Engine::UI::UIPackage> _uiPackage;
    std::shared_ptr<HotUpdate::UI_HotUpdate> _ui;
    float _progress = 0;
    int _targetProgress = 0;
    float _curProgress = 0;
    float _speed = 100;
    Callback _progressEndCallback;
    Callback _btnGMClickCallback;
    Callback _btnSwitchAccountClickCallback;
    Engine::Ref<Engine::SceneObject> _loadingEffectObject;
    Engine::Ref<Engine::SceneObject> _loadingProObject;
    std::shared_ptr<HotUpdate::UI_UINetworkOutage> _networkIssueHit;
    // Lets the effect loading, which outlives a frame, see that the view is gone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace ZK::Game
