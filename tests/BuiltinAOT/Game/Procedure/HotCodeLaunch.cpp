/*
 * Packs a small set of hot-code assets into a signed app package and drives a launch scene over
 * it, frame by frame. A test writes assets, calls Pack, may then alter the packed manifest, and
 * calls Start, which builds the framework components and runs one frame. From there the Pump
 * family advances frames and notes in `entered` which procedures appear. Launch options reach the
 * start procedure through its static fields and BaseMgr through its flags, so they must be set
 * before the first frame. SetUp and TearDown install and remove the process-wide hooks that point
 * back into the fixture.
 */
#include "BuiltinAOT/Game/Procedure/HotCodeLaunch.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/DataNode/DataNodeManager.h"
#include "BuiltinAOT/Framework/Event/EventManager.h"
#include "BuiltinAOT/Framework/Fsm/FsmManager.h"
#include "BuiltinAOT/Framework/Scene/SceneMgr.h"
#include "BuiltinAOT/Game/App/HotUpdateService/BundleHotUpdateService.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/Base/Main.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "BuiltinAOT/Game/GameTypes.h"
#include "BuiltinAOT/Game/LauncherTestState.h"
#include "BuiltinAOT/Game/Procedure/LaunchObjects.h"
#include "Engine/Bundles/BundlePacker.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/PackageManifest.h"
#include "Engine/Bundles/ManifestSignature.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Type.h"

namespace HotCodeTest {

namespace fs = std::filesystem;

void ProcedureTestStart::OnEnter(ZK::FW::ProcedureOwner* owner) {
    ProcedureBase::OnEnter(owner);
    // Cleared before the task starts: an Init that completes inside this call would otherwise have
    // its result overwritten.
    m_Ready = false;
    if (ZK::Game::AOTGameEntry::HotUpdateService) ZK::Game::AOTGameEntry::HotUpdateService->CreateView();
    // The lambda takes the procedure as a parameter instead of capturing it. Parameters are copied
    // into the coroutine frame, while captures would die with the temporary lambda at the end of
    // this statement, before a suspended Init resumes.
    [](ProcedureTestStart* self) -> Engine::Task<> {
        const bool ok = co_await ZK::Game::AOTGameEntry::resourceManager->Init(
            ZK::FW::IResourceMgr::EVerifyLevel::Middle);
        EXPECT_TRUE(ok) << "the resource manager did not start";
        // A failed Init leaves m_Ready false, so OnUpdate stays in this procedure and a waiting
        // RunUntilProcedure returns false at its time limit.
        self->m_Ready = ok;
    }(this)
                .Forget();
}

void ProcedureTestStart::OnUpdate(ZK::FW::ProcedureOwner* owner, float elapseSeconds, float realElapseSeconds) {
    ProcedureBase::OnUpdate(owner, elapseSeconds, realElapseSeconds);
    if (!m_Ready) return;
    if (ZK::Game::AOTGameEntry::HotUpdateService)
        if (auto v = ZK::Game::AOTGameEntry::HotUpdateService->HotUpdateView()) v->SetLoadingProgress(startProgress);
    // The target is looked up by name only now, so `next` can be any registered procedure type,
    // not just one this code includes.
    ChangeState(owner, Engine::TypeRegistry::Find(next));
}

void HotCodeLaunch::SetUp() {
    ResourceTest::SetUp();
    ZKTest::ResetLauncherState();
    ZK::Game::RegisterGameTypes();
    // SetUp runs for each test but this type is registered once per process, hence the static
    // flag.
    static std::once_flag once;
    std::call_once(once, [] {
        Engine::RegisterType<ProcedureTestStart>("HotCodeTest.ProcedureTestStart").Base<ZK::FW::ProcedureBase>();
    });
    // Pack signs with this key and RewriteAppManifest signs again with it, so both must see the
    // same value during a test.
    privateKey = Engine::Bundles::ManifestSignature::GenerateKeyPair().privateKeyPem;
    config.platform = Engine::RuntimePlatform::Android;
    // The same folder that Pack passes as its app output; the two must stay equal for the player
    // to find the package.
    config.streamingAssetsPath = (dir / "app").string();
    fs::create_directories(dir / "persistent");
    versions = std::make_shared<BundleTest::TestVersionService>(dir / "persistent");
    // A raw pointer: `versions` keeps the service alive while the launcher uses it.
    ZK::Game::LauncherServices::GameVersionService = versions.get();
    ZK::Game::BundleHotUpdateService::ViewFactory = [this] { return view; };
    // Pack's description names this asset for the "video" package, so it is written for tests that
    // never mention video too.
    WriteAsset("Video/intro.mp4", "intro");
}

// Scene objects go before the player that ran them. The package system is destroyed only if a test
// got as far as starting it. The view factory captures this fixture, so it must be cleared before
// the fixture dies.
void HotCodeLaunch::TearDown() {
    roots.clear();
    player.reset();
    if (Engine::Bundles::PackageSystem::IsInitialized()) Engine::Bundles::PackageSystem::Destroy();
    ZK::Game::BundleHotUpdateService::ViewFactory = nullptr;
    ZKTest::ResetLauncherState();
    ResourceTest::TearDown();
}

void HotCodeLaunch::WriteAsset(const std::string& relative, const std::string& content) const {
    dir.Write("assets/" + relative, content);
}

void HotCodeLaunch::WriteManifest(const std::string& json) const {
    WriteAsset("Assets/BundleResources/HotCode/HotCodeManifest.json", json);
}

// Copies the module's bytes unchanged under another extension, which the ".bytes" entry in Pack's
// type table covers. A missing file reads as empty and fails the assertion; that assertion returns
// from this helper only, so the calling test carries on.
void HotCodeLaunch::AddModule(const std::string& name) const {
    std::ifstream in(std::string(ZK_TEST_MODULE_DIR) + "/" + name + ".so", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ASSERT_FALSE(bytes.str().empty()) << name;
    WriteAsset("Assets/BundleResources/HotCode/HotUpdate/" + name + ".dll.bytes", bytes.str());
}

void HotCodeLaunch::AddMetadata(const std::string& name, const std::vector<std::string>& symbols) const {
    nlohmann::json d = {{"format", "zk-aot-metadata"}, {"version", 1}, {"assembly", name}, {"symbols", symbols}};
    WriteAsset("Assets/BundleResources/HotCode/AOT/" + name + ".dll.bytes", d.dump());
}

void HotCodeLaunch::Pack() {
    using Engine::Bundles::BundlePacker;
    // The package name, version and platform here recur in RewriteAppManifest's paths: changing
    // "main", "1.0.0" or "Android" means changing both. The `**` pattern takes in the manifest,
    // AOT and HotUpdate files written under HotCode.
    const std::string description = R"({
      "platform": "Android",
      "types": {".json": "TextAsset", ".bytes": "TextAsset"},
      "packages": [
        {"name": "main", "version": "1.0.0", "prefixSize": 123, "buildinTags": ["builtin"],
         "bundles": [{"name": "main_hotcode", "assets": ["Assets/BundleResources/HotCode/**"], "tags": ["builtin"]}]},
        {"name": "video", "version": "1.0.0", "rawFiles": true, "appendFileExtension": true,
         "buildinTags": ["builtin"], "bundles": [{"name": "intro", "assets": ["Video/intro.mp4"], "tags": ["builtin"]}]}
      ]})";
    BundlePacker::Pack(BundlePacker::Description::FromJson(description),
                       BundlePacker::Options{dir / "assets", dir / "cdn", dir / "app", privateKey});
}

// Needs a completed Pack, since it parses the manifest found in the app folder. The hash and
// signature are computed from the very string written to disk; serializing a second time for
// either could let them disagree with the file.
void HotCodeLaunch::RewriteAppManifest(const std::function<void(nlohmann::json&)>& change) const {
    using namespace Engine::Bundles;
    const fs::path folder = dir / "app" / "Bundles" / "Android" / "main";
    std::ifstream in(folder / FileNameRules::ManifestFileName("main", "1.0.0"), std::ios::binary);
    nlohmann::json manifest = nlohmann::json::parse(in);
    // Closed before the same path is opened for truncation below.
    in.close();
    change(manifest);
    const std::string bytes = manifest.dump();
    // Each temporary stream is flushed and closed at the end of its statement, so the files are
    // complete on return.
    std::ofstream(folder / FileNameRules::ManifestFileName("main", "1.0.0"), std::ios::binary | std::ios::trunc)
        << bytes;
    std::ofstream(folder / FileNameRules::HashFileName("main", "1.0.0"), std::ios::binary | std::ios::trunc)
        << PackageManifest::HashText(bytes);
    std::ofstream(folder / FileNameRules::SignatureFileName("main", "1.0.0"), std::ios::binary | std::ios::trunc)
        << ManifestSignature::Sign(privateKey, bytes) + "\n";
}

void HotCodeLaunch::Start(const LaunchOptions& options) {
    // Static fields, because the FSM creates the procedure itself from its type name; both are
    // rewritten on every Start, so nothing carries over from an earlier test.
    ProcedureTestStart::startProgress = options.startProgress;
    ProcedureTestStart::next = options.firstProcedure;
    StartPlayer();
    auto framework = Engine::SceneObject::Create("Framework");
    framework->AddComponent<ZK::FW::EventManager>();
    framework->AddComponent<ZK::FW::FsmManager>();
    procedures = framework->AddComponent<ZK::FW::ProcedureManager>();
    procedures->SetAvailableProcedureTypeNames({"HotCodeTest.ProcedureTestStart", "ZK.Game.ProcedureLoadAssembly",
                                                "ZK.Game.ProcedureGameApp", "ZK.Game.ProcedureHotUpdateCheckVersion"});
    procedures->SetEntranceProcedureTypeName("HotCodeTest.ProcedureTestStart");
    auto* base = framework->AddComponent<ZK::FW::BaseMgr>();
    base->EnableBundleMode = true;
    base->EnableHotUpdate = options.enableHotUpdate;
    base->DisableHotCode = options.disableHotCode;
    // BaseMgr installs the default log helper: the tests read the framework log through their own.
    ZK::FW::Log::SetLogHelper(logHelper);
    ZK::FW::Log::SetLogLevel(ZK::FW::Log::ELogLevel::Info);
    framework->AddComponent<ZK::FW::DataNodeManager>();
    framework->AddComponent<ZK::FW::SceneMgr>();
    roots.push_back(framework);
    LaunchTest::AddLoaderAndMain(roots);
    player->RunFrame(0.1);
    // Restarts the record from the procedure that is current after the first frame.
    entered.clear();
    if (!Current().empty()) entered.push_back(Current());
}

std::string HotCodeLaunch::Current() const { return LaunchTest::CurrentProcedureName(procedures); }

// Tests the condition before running anything, so one that already holds costs no frame. The limit
// is real time while each frame advances game time by 0.1 s; the 1 ms sleep lets background work
// progress between frames.
bool HotCodeLaunch::Pump(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        RunFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void HotCodeLaunch::RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        player->RunFrame(0.1);
        const std::string now = Current();
        // Sampled once per frame, with neighbouring repeats merged: A, A, B, A is recorded as A,
        // B, A. A procedure entered and left within one frame does not appear.
        if (!now.empty() && (entered.empty() || entered.back() != now)) entered.push_back(now);
    }
}

bool HotCodeLaunch::RunUntilProcedure(const std::string& fullName, double seconds) {
    return Pump([&] { return Current() == fullName; }, seconds);
}

// Matches by substring, whereas FrameworkLines counts only messages equal to the whole text.
std::vector<std::string> HotCodeLaunch::EngineLines(Engine::LogType type, const std::string& fragment) const {
    std::vector<std::string> out;
    for (const std::string& m : engineLog.Messages(type))
        if (m.find(fragment) != std::string::npos) out.push_back(m);
    return out;
}

int HotCodeLaunch::FrameworkLines(const std::string& text) const {
    int n = 0;
    for (const auto& line : logHelper->lines) n += line.message == text;
    return n;
}

}  // namespace HotCodeTest
