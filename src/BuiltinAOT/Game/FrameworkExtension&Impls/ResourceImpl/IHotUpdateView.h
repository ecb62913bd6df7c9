#pragma once
// The hot-update screen as the launch procedures, the hot-update service and the bundle resource manager see it:
// progress, tips, versions, the network hint and the alerts. PanelHotUpdateView implements it. Every operation
// runs on the main thread; every operation but Open does nothing once the screen is closed or before it opened.
#include <functional>
#include <string>

#include "Engine/Task.h"

namespace ZK::Game {

class IHotUpdateView {
public:
    using Callback = std::function<void()>;

    virtual ~IHotUpdateView() = default;

    // Loads the launcher UI package and shows the screen over everything else; nothing when already shown.
    virtual void Open() = 0;
    // Removes the loading effects and the screen and frees them; later screen operations do nothing.
    virtual void Close() = 0;
    // Advances the progress-bar animation by the scaled seconds; runs the end callback when the bar reaches its target.
    virtual void OnUpdate(float elapseSeconds, float realElapseSeconds) = 0;
    virtual void Hide() = 0;
    virtual void HideProgressBar() = 0;
    // The progress to reach, 0 to 1 (clamped), and shows the bar.
    virtual void SetLoadingProgress(float percent) = 0;
    // Animation speed in percent points per second (default 100).
    virtual void SetSpeed(float speed) = 0;
    // Null is ignored; runs at once (and is not kept) when the progress set last is at least 0.9999999, else runs
    // whenever the animated bar reaches its target.
    virtual void SetEndCallback(Callback callback) = 0;
    virtual void SetBtnGMClickCallback(Callback callback) = 0;
    virtual void SetBtnSwitchAccountClick(Callback callback) = 0;
    virtual void ShowBtnSwitchAccount(bool show) = 0;
    // True when the animated bar has reached the target.
    virtual bool CheckProgress2Target() = 0;
    // Progress, target and animated value to 0.
    virtual void ResetProgress() = 0;
    // The upper tip: the localized "updating" word, a blank, and both sizes or a percentage.
    virtual void SetDownloadingProgress(long downloadedBytes, long totalBytes) = 0;
    // The progress set last (0 to 1).
    virtual float GetProgress() = 0;
    // The lower tip: the built-in tip of that id in the display language, or `tip` itself.
    virtual void SetLoadingTip(const std::string& tip) = 0;
    // The upper tip, unchanged.
    virtual void SetLoadingTipUp(const std::string& tip) = 0;
    // "app:" and "res:" followed by the texts.
    virtual void SetVersion(const std::string& appVersion, const std::string& resVersion) = 0;
    virtual void ShowNetWorkIssueHint(const std::string& tips, int hideAfterSeconds) = 0;
    virtual void HideNetWorkIssueHint() = 0;
    // A retry alert with `tips`; `callback` runs (and the alert goes) when the user presses retry or close.
    virtual void AlertRetry(const std::string& tips, Callback callback) = 0;
    // The same alert, awaitable: true once the user pressed retry or close; at once true when the screen is not open.
    virtual Engine::Task<bool> AlertRetry(std::string tips) = 0;
    // The update-app alert: its main button opens the app store, its close button quits the app.
    virtual void AlertUpdateApp() = 0;
    // A restart alert with `msg`: true after confirm or close; at once true when the screen is not open.
    virtual Engine::Task<bool> AlertRestartApp(std::string msg) = 0;
};

}  // namespace ZK::Game
