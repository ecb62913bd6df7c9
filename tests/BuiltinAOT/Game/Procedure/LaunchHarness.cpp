#include "LaunchHarness.h"

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/DataNode/DataNodeManager.h"
#include "BuiltinAOT/Framework/Event/EventManager.h"
#include "BuiltinAOT/Framework/Fsm/FsmManager.h"
#include "BuiltinAOT/Framework/OldFramework/WebRequest/WebRequestMgr.h"
#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/App/HotUpdateService/BundleHotUpdateService.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/Base/Main.h"
#include "BuiltinAOT/Game/LauncherTestState.h"
#include "BuiltinAOT/Game/GameTypes.h"
#include "BuiltinAOT/Game/Procedure/LaunchProcedureSupport.h"
#include "BuiltinAOT/Game/Procedure/ProcedureInitResource.h"
#include "BuiltinAOT/Game/Procedure/LaunchObjects.h"
#include "Engine/JavaRuntime.h"
#include "Engine/Time.h"

namespace LaunchTest {

using ZK::Game::AOTGameEntry;

// Time and text are stored at the same index and before the callback runs, so `onAlert` can
// already inspect the alert it is called for. Returning true means "retry".
Engine::Task<bool> RecordingView::AlertRetry(std::string tips) {
    alertTimes.push_back(Engine::Time::CurrentTime());
    alerts.push_back(std::move(tips));
    if (onAlert) onAlert();
    co_return true;
}

void ProcedureHarnessStart::OnEnter(ZK::FW::ProcedureOwner* owner) {
    ProcedureBase::OnEnter(owner);
    if (AOTGameEntry::HotUpdateService) AOTGameEntry::HotUpdateService->CreateView();
    if (AOTGameEntry::baseMgr) AOTGameEntry::baseMgr->EnableHotUpdate = hotUpdate;
}

void ProcedureHarnessStart::OnUpdate(ZK::FW::ProcedureOwner* owner, float elapseSeconds, float realElapseSeconds) {
    ProcedureBase::OnUpdate(owner, elapseSeconds, realElapseSeconds);
    // Unconditional, so this procedure lasts until its first update; everything the resource
    // start-up relies on has to be set in OnEnter.
    ChangeState<ZK::Game::ProcedureInitResource>(owner);
}

void LaunchHarness::SetUp() {
    BundleFixture::SetUp();
    ZK::Game::RegisterGameTypes();
    if (!Engine::TypeRegistry::Find(ZK::Game::LaunchProcedureSupport::ProcedureLoadAssemblyName))
        Engine::RegisterType<ProcedureLoadAssemblyStandIn>(ZK::Game::LaunchProcedureSupport::ProcedureLoadAssemblyName)
            .Base<ZK::FW::ProcedureBase>();
    if (!Engine::TypeRegistry::Find("LaunchTest.ProcedureHarnessStart"))
        Engine::RegisterType<ProcedureHarnessStart>("LaunchTest.ProcedureHarnessStart").Base<ZK::FW::ProcedureBase>();
    ZKTest::ResetLauncherState();
    ZK::Game::BundleHotUpdateService::ViewFactory = [this] { return launchView; };
    // The HTTP server calls this on a thread of its own, hence the lock. Requests are counted and
    // bodies kept whatever the answer, failures included. The lock is released before the response
    // is filled in.
    gate.Post("/auth/checkupdate", [this](const httplib::Request& req, httplib::Response& res) {
        GateAnswer answer;
        {
            std::lock_guard<std::mutex> lock(m_GateMutex);
            ++m_GateRequests;
            m_GateBodies.push_back(req.body);
            if (m_Script.empty()) {
                answer = defaultAnswer;
            } else {
                answer = m_Script.front();
                m_Script.pop_front();
            }
        }
        res.status = answer.status;
        res.set_content(answer.body, "application/json");
    });
}

void LaunchHarness::TearDown() {
    roots.clear();
    procedures = nullptr;
    BundleFixture::TearDown();
    ZK::Game::BundleHotUpdateService::ViewFactory = nullptr;
    ZKTest::ResetLauncherState();
    // A static field outlives the test, so a launch with hot update off must not leak into the
    // next one.
    ProcedureHarnessStart::hotUpdate = true;
}

// Builds the JSON body the gate sends. Answer(3, "1.0.1") gives UpdateType 3 and target "1.0.1",
// with an empty preDownload and both flags false.
std::string LaunchHarness::Answer(int updateType, const std::string& target, const std::string& preDownload) {
    return nlohmann::json{{"isWhiteDevice", false}, {"UpdateType", updateType}, {"target", target},
                          {"preDownload", preDownload}, {"is_audit", false}}
        .dump();
}

// Replaces whatever is left of an earlier script; the request count and bodies are kept.
void LaunchHarness::ScriptGate(std::vector<GateAnswer> answers) {
    std::lock_guard<std::mutex> lock(m_GateMutex);
    m_Script.assign(answers.begin(), answers.end());
}

int LaunchHarness::GateRequests() const {
    std::lock_guard<std::mutex> lock(m_GateMutex);
    return m_GateRequests;
}

// Returns a copy made under the lock, so the caller can read it while further requests arrive.
std::vector<std::string> LaunchHarness::GateBodies() const {
    std::lock_guard<std::mutex> lock(m_GateMutex);
    return m_GateBodies;
}

void LaunchHarness::StartLaunch(bool hotUpdate, const std::function<void()>& prepare) {
    ProcedureHarnessStart::hotUpdate = hotUpdate;
    tree.dir.Write("app/version.txt", "1.0.0");
    // This text is also the top-level key of config.json below, so the two must change together.
    tree.dir.Write("app/stage", "Develop");
    // The order of hosts matters to tests that break one: servers[0] is the main host, servers[1]
    // and servers[2] the backups. The inner braces hold two plain strings, so they become a JSON
    // array and not an object.
    nlohmann::json entry = {{"Gate", gate.BaseUrl()},
                            {"Hotupdate", servers[0]->BaseUrl()},
                            {"BackupHotupdates", {servers[1]->BaseUrl(), servers[2]->BaseUrl()}}};
    tree.dir.Write("app/config.json", nlohmann::json{{"Develop", entry}}.dump());

    StartPlayer();
    // Runs ahead of the configuration and version loading, so values stored here are in place when
    // those run. The default is an empty function, and calling that would throw.
    if (prepare) prepare();
    // The launch procedure reads the configuration and the versions itself.
    if (entrance != "ZK.Game.ProcedureLaunch") {
        ZK::Game::AppConfig::LoadConfig();
        ZK::Game::GameVersionService::Instance()->InitVersion();
    }

    auto framework = Engine::SceneObject::Create("Framework");
    framework->AddComponent<ZK::FW::EventManager>();
    framework->AddComponent<ZK::FW::FsmManager>();
    procedures = framework->AddComponent<ZK::FW::ProcedureManager>();
    procedures->SetAvailableProcedureTypeNames(
        {"LaunchTest.ProcedureHarnessStart", "ZK.Game.ProcedureLaunch", "ZK.Game.ProcedureSplash",
         "ZK.Game.ProcedureInitResource", "ZK.Game.ProcedureHotUpdateCheckVersion",
         "ZK.Game.ProcedureHotUpdateDownloadFile", "ZK.Game.ProcedureUpdateInAppStore",
         ZK::Game::LaunchProcedureSupport::ProcedureLoadAssemblyName});
    // `entrance` has to be one of the names listed above, and a test must set it before
    // StartLaunch.
    procedures->SetEntranceProcedureTypeName(entrance);
    framework->AddComponent<ZK::FW::BaseMgr>();
    // BaseMgr installs the default log helper: the tests read the framework log through their own.
    ZK::FW::Log::SetLogHelper(logHelper);
    ZK::FW::Log::SetLogLevel(ZK::FW::Log::ELogLevel::Info);
    framework->AddComponent<ZK::FW::WebRequestMgr>();
    framework->AddComponent<ZK::FW::DataNodeManager>();
    roots.push_back(framework);
    mgr = LaunchTest::AddLoaderAndMain(roots);
    player->RunFrame(0.1);
    // Drops anything recorded by an earlier launch, so the list begins with the procedure that is
    // current after the first frame.
    entered.clear();
    if (!Current().empty()) entered.push_back(Current());
}

std::string LaunchHarness::Current() const { return LaunchTest::CurrentProcedureName(procedures); }

bool LaunchHarness::RunUntilProcedure(const std::string& fullName, double seconds) {
    return Pump(
        [&] {
            const std::string now = Current();
            // Recorded before the comparison, so the procedure waited for is itself in the list.
            // Recording happens only while this method runs; frames run directly on the player are
            // not sampled.
            if (!now.empty() && (entered.empty() || entered.back() != now)) entered.push_back(now);
            return now == fullName;
        },
        seconds);
}

std::vector<std::string> LaunchHarness::SdkEvents() const {
    std::vector<std::string> out;
    // Reads the simulated activity's call log. The first argument is the event name; calls without
    // arguments are skipped so that indexing stays valid.
    for (const auto& call : Engine::JavaRuntime::Current()->CallsTo("trackEvent"))
        if (!call.args.empty()) out.push_back(call.args[0].AsString());
    return out;
}

}  // namespace LaunchTest
