/*
 * Lets code that drives a hot-update view run without a screen: callbacks that report an end or a
 * retry, and the awaited alerts, complete without waiting for input. The progress value is the
 * only state kept.
 */
#pragma once
// A hot-update view for tests that does nothing and answers every alert at once with true; tests derive from it and
// override what they record.
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateView.h"

namespace ZKTest {

class NullHotUpdateView : public ZK::Game::IHotUpdateView {
public:
    void Open() override {}
    void Close() override {}
    void OnUpdate(float, float) override {}
    void Hide() override {}
    void HideProgressBar() override {}
    // Clamped to 0..1: 1.4 is stored as 1 and -0.2 as 0.
    void SetLoadingProgress(float percent) override { progress = percent < 0 ? 0 : (percent > 1 ? 1 : percent); }
    void SetSpeed(float) override {}
    // Runs the callback before returning, on the caller's stack; an empty one is skipped.
    void SetEndCallback(Callback callback) override {
        if (callback) callback();
    }
    void SetBtnGMClickCallback(Callback) override {}
    void SetBtnSwitchAccountClick(Callback) override {}
    void ShowBtnSwitchAccount(bool) override {}
    // Reports the target as reached at once, whatever the stored progress.
    bool CheckProgress2Target() override { return true; }
    void ResetProgress() override { progress = 0; }
    void SetDownloadingProgress(long, long) override {}
    float GetProgress() override { return progress; }
    void SetLoadingTip(const std::string&) override {}
    void SetLoadingTipUp(const std::string&) override {}
    void SetVersion(const std::string&, const std::string&) override {}
    void ShowNetWorkIssueHint(const std::string&, int) override {}
    void HideNetWorkIssueHint() override {}
    // The retry runs inside this call, so a retry that alerts again nests one level deeper.
    void AlertRetry(const std::string&, Callback callback) override {
        if (callback) callback();
    }
    Engine::Task<bool> AlertRetry(std::string) override { co_return true; }
    void AlertUpdateApp() override {}
    Engine::Task<bool> AlertRestartApp(std::string) override { co_return true; }

    float progress = 0;
};

}  // namespace ZKTest
