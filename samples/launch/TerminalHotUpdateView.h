#pragma once
// The hot-update screen of the sample launch, as lines on standard output: progress (each whole per cent once),
// tips, versions, the download size and the alerts, which it answers at once (retry, restart). For watching the
// launch in a terminal; the launcher's own screen replaces it where one is built.
// Main thread only, like every hot-update view.
#include <string>

#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/IHotUpdateView.h"

namespace Samples {

class TerminalHotUpdateView final : public ZK::Game::IHotUpdateView {
public:
    void Open() override;
    void Close() override;
    void OnUpdate(float, float) override {}
    void Hide() override {}
    void HideProgressBar() override {}
    void SetLoadingProgress(float percent) override;
    void SetSpeed(float) override {}
    void SetEndCallback(Callback callback) override;
    void SetBtnGMClickCallback(Callback) override {}
    void SetBtnSwitchAccountClick(Callback) override {}
    void ShowBtnSwitchAccount(bool) override {}
    bool CheckProgress2Target() override { return true; }
    void ResetProgress() override;
    void SetDownloadingProgress(long downloadedBytes, long totalBytes) override;
    float GetProgress() override { return m_Progress; }
    void SetLoadingTip(const std::string& tip) override;
    void SetLoadingTipUp(const std::string& tip) override;
    void SetVersion(const std::string& appVersion, const std::string& resVersion) override;
    void ShowNetWorkIssueHint(const std::string& tips, int hideAfterSeconds) override;
    void HideNetWorkIssueHint() override {}
    void AlertRetry(const std::string& tips, Callback callback) override;
    Engine::Task<bool> AlertRetry(std::string tips) override;
    void AlertUpdateApp() override;
    Engine::Task<bool> AlertRestartApp(std::string msg) override;

private:
    float m_Progress = 0;
    int m_ShownPercent = -1;
    long m_ShownBytes = -1;
};

}  // namespace Samples
