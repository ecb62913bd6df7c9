/*
 * Turns the launch's view calls into printed lines and answers at once whatever would wait for a
 * person. Progress and download calls remember what was printed last, so repeated values stay
 * silent. Callbacks run inside the call that passes them, and the awaitable alerts yield true
 * without asking.
 */
#include "launch/TerminalHotUpdateView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"

namespace Samples {

namespace {
void Say(const std::string& line) {
    std::printf("[launch] %s\n", line.c_str());
    std::fflush(stdout);
}
}  // namespace

void TerminalHotUpdateView::Open() { Say("loading screen shown"); }
void TerminalHotUpdateView::Close() { Say("loading screen closed"); }

// The exact clamped fraction is kept for GetProgress, while printing goes by whole per cents:
// 0.256 prints 25%, a following 0.259 prints nothing, and 1.7 counts as 100%.
void TerminalHotUpdateView::SetLoadingProgress(float percent) {
    m_Progress = std::clamp(percent, 0.0f, 1.0f);
    const int shown = static_cast<int>(std::floor(m_Progress * 100));
    if (shown == m_ShownPercent) return;
    m_ShownPercent = shown;
    Say("progress " + std::to_string(shown) + "%");
}

// There is no animation to wait for, so the end is reached immediately.
void TerminalHotUpdateView::SetEndCallback(Callback callback) {
    if (callback) callback();
}

void TerminalHotUpdateView::ResetProgress() {
    m_Progress = 0;
    // No real percentage is -1, so the next progress call prints even if it is 0%.
    m_ShownPercent = -1;
}

void TerminalHotUpdateView::SetDownloadingProgress(long downloadedBytes, long totalBytes) {
    // Only the downloaded count is compared; the initial -1 lets a first 0 through.
    if (downloadedBytes == m_ShownBytes) return;
    m_ShownBytes = downloadedBytes;
    Say("downloading " + std::to_string(downloadedBytes) + " / " + std::to_string(totalBytes) + " bytes");
}

void TerminalHotUpdateView::SetLoadingTip(const std::string& tip) {
    if (!tip.empty()) Say("tip: " + ZK::Game::BuiltinI18N::GetTip(tip, tip));
}

// Prints the text as given, whereas SetLoadingTip passes it through BuiltinI18N first.
void TerminalHotUpdateView::SetLoadingTipUp(const std::string& tip) {
    if (!tip.empty()) Say(tip);
}

void TerminalHotUpdateView::SetVersion(const std::string& appVersion, const std::string& resVersion) {
    Say("app: " + appVersion + "  res: " + resVersion);
}

void TerminalHotUpdateView::ShowNetWorkIssueHint(const std::string& tips, int) {
    Say("network issue" + (tips.empty() ? std::string() : ": " + tips));
}

void TerminalHotUpdateView::AlertRetry(const std::string& tips, Callback callback) {
    Say("alert: " + tips + " (retrying)");
    if (callback) callback();
}

// The text is taken by value so that the coroutine owns it however long the task lives.
Engine::Task<bool> TerminalHotUpdateView::AlertRetry(std::string tips) {
    Say("alert: " + tips + " (retrying)");
    co_return true;
}

void TerminalHotUpdateView::AlertUpdateApp() { Say("alert: a new version of the app is in the store"); }

Engine::Task<bool> TerminalHotUpdateView::AlertRestartApp(std::string msg) {
    Say("alert: " + msg + " (restarting)");
    co_return true;
}

}  // namespace Samples
