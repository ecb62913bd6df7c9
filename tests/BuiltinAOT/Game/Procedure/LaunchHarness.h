#pragma once
// The launch FSM run frame by frame against recording stand-ins: the hot-update view (every call recorded), the SDK
// (the simulated host activity's call log), a scripted gate on 127.0.0.1, and the real bundle resource manager, hot-
// update service and version service on the resource tests' packed tree and three development content servers.
//
// The FSM "Procedure" starts at a small start procedure that opens the view as the launch procedure does (and can
// switch hot update off), then goes to ProcedureInitResource. The assembly-load procedure, where the chain hands
// over, is reached by name; when no such procedure is registered a stand-in under that name ends the chain.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/Procedure/ProcedureBase.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/BundleTestSupport.h"
#include "support/LoopbackServer.h"

namespace LaunchTest {

// Records what the launch shows; answers alerts at once (or holds them until Answer()).
class RecordingView : public BundleTest::TestHotUpdateView {
public:
    void Open() override { calls.push_back("Open"); }
    void SetLoadingProgress(float percent) override {
        NullHotUpdateView::SetLoadingProgress(percent);
        progressSet.push_back(progress);
    }
    void ResetProgress() override {
        NullHotUpdateView::ResetProgress();
        calls.push_back("ResetProgress");
    }
    void SetLoadingTip(const std::string& tip) override { tips.push_back(tip); }
    void SetLoadingTipUp(const std::string& tip) override { tipsUp.push_back(tip); }
    void SetVersion(const std::string& app, const std::string& res) override { versions.push_back(app + "/" + res); }
    void SetDownloadingProgress(long downloaded, long total) override {
        downloading.push_back(std::to_string(downloaded) + "/" + std::to_string(total));
    }
    void ShowNetWorkIssueHint(const std::string&, int) override { calls.push_back("ShowHint"); }
    void HideNetWorkIssueHint() override { calls.push_back("HideHint"); }
    using NullHotUpdateView::AlertRetry;
    Engine::Task<bool> AlertRetry(std::string tips) override;
    void AlertUpdateApp() override { calls.push_back("AlertUpdateApp"); }
    Engine::Task<bool> AlertRestartApp(std::string msg) override {
        restartAlerts.push_back(std::move(msg));
        co_return true;
    }

    std::vector<std::string> calls, tips, tipsUp, versions, downloading, restartAlerts;
    std::vector<float> progressSet;
    std::vector<double> alertTimes;  // scaled time of each retry alert
    std::function<void()> onAlert;   // runs as each retry alert is answered
};

// Ends the chain where the assembly load would begin.
class ProcedureLoadAssemblyStandIn final : public ZK::FW::ProcedureBase {};

// Opens the view and goes on to the resource start-up, as the launch procedure does.
class ProcedureHarnessStart final : public ZK::FW::ProcedureBase {
public:
    static inline bool hotUpdate = true;
    void OnEnter(ZK::FW::ProcedureOwner* owner) override;
    void OnUpdate(ZK::FW::ProcedureOwner* owner, float elapseSeconds, float realElapseSeconds) override;
};

class LaunchHarness : public BundleTest::BundleFixture {
protected:
    struct GateAnswer {
        int status = 200;
        std::string body;
    };

    void SetUp() override;
    void TearDown() override;

    // A gate answer of this update type and target.
    static std::string Answer(int updateType, const std::string& target, const std::string& preDownload = "");
    // Answers used one per request, in order; when they run out, `defaultAnswer`.
    void ScriptGate(std::vector<GateAnswer> answers);
    int GateRequests() const;
    // The bodies of the check-update requests, oldest first.
    std::vector<std::string> GateBodies() const;

    // Builds the launch scene (framework managers, the bundle resource manager, Main) and runs its first frame.
    // `prepare` runs once the player exists, before the scene is built (stored preferences, global data). Unless
    // the entrance is the launch procedure, the configuration and the versions are loaded first, as it would.
    void StartLaunch(bool hotUpdate = true, const std::function<void()>& prepare = {});
    // The full name of the current procedure ("" when none).
    std::string Current() const;
    // Runs frames (0.1 s game time, 1 ms real time apart) until the current procedure is `fullName`.
    bool RunUntilProcedure(const std::string& fullName, double seconds = 60);
    // Every procedure the FSM entered, in order.
    std::vector<std::string> Entered() const { return entered; }
    // Funnel and analytics event names sent to the SDK, in order.
    std::vector<std::string> SdkEvents() const;

    // The FSM's entrance procedure.
    std::string entrance = "LaunchTest.ProcedureHarnessStart";
    ZKTest::LoopbackServer gate;
    GateAnswer defaultAnswer{200, Answer(0, "1.0.0")};
    std::shared_ptr<RecordingView> launchView = std::make_shared<RecordingView>();
    ZK::FW::ProcedureManager* procedures = nullptr;
    std::vector<std::string> entered;

private:
    mutable std::mutex m_GateMutex;
    std::deque<GateAnswer> m_Script;
    int m_GateRequests = 0;
    std::vector<std::string> m_GateBodies;
};

}  // namespace LaunchTest
