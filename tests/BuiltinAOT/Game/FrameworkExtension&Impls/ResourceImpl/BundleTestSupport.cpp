/*
 * Builds a signed content tree on disk and a player whose launcher services record what the
 * manager does. The tree packs the same asset sources once per version, and three content servers
 * offer the result as the main host and two backups. SetUp wires servers, paths and services
 * together, a test then calls StartManager, and Pump moves game time forward until a condition
 * holds. The launcher services, the package system, the retry delay and the reachability outlive a
 * single fixture, so TearDown has to reset them.
 */
#include "BundleTestSupport.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/BundlePacker.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/PackageManifest.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/NetworkReachability.h"

namespace BundleTest {

namespace fs = std::filesystem;
using namespace Engine::Bundles;

BundleTree::BundleTree() {
    // The keys must exist before the first Pack, which signs with the private key. Later packs
    // reuse the pair, so one public key verifies each version.
    keys = ManifestSignature::GenerateKeyPair();
    assets = dir / "assets";
    cdn = dir / "cdn";
    app = dir / "app";
    data = dir / "data";
    appdata = dir / "appdata";
    Pack("1.0.0", true);
}

// Rewrites the asset sources before packing, so the sources on disk match the version packed last.
// Texts that include the version change between versions, while the panel, the scenes and the
// priority list stay the same and give bundles with unchanged content.
void BundleTree::Pack(const std::string& v, bool writeApp, const std::string& platform, const fs::path& out) {
    dir.Write("assets/Assets/Common/shared.txt", SharedText(v));
    dir.Write("assets/Assets/UI/Panel.prefab", R"({"name": "Panel", "objects": [{"name": "Panel"}]})");
    dir.Write("assets/Assets/BundleResources/AssetsConf/dynamic_res_priority.txt", "dyn_c\r\ndyn_b\n\ndyn_d");
    dir.Write("assets/Assets/Scenes/Battle.scene", R"({"name": "Battle", "objects": [{"name": "Arena"}]})");
    dir.Write("assets/Assets/Scenes/Town.scene", R"({"name": "Town", "objects": [{"name": "Square"}]})");
    dir.Write("assets/Assets/DynamicRes/A/a.txt", "dynamic a " + v);
    dir.Write("assets/Assets/DynamicRes/Base/base.txt", "dynamic base " + v);
    for (char c : std::string("bcdef")) {
        // Turns the letter into its upper-case folder name: 'c' - 'a' + 'A' is 'C', which gives
        // Assets/DynamicRes/C/c.txt.
        const std::string upper(1, static_cast<char>(c - 'a' + 'A'));
        dir.Write("assets/Assets/DynamicRes/" + upper + "/" + std::string(1, c) + ".txt",
                  std::string(30000, c) + v);  // big enough that each download takes a moment
    }
    dir.Write("assets/Video/intro.mp4", "intro video " + v);
    dir.Write("assets/Video/outro.mp4", "outro video " + v);
    std::string dyn;
    for (char c : std::string("bcdef")) {
        const std::string upper(1, static_cast<char>(c - 'a' + 'A'));
        if (!dyn.empty()) dyn += ",";
        dyn += R"({"name": "dyn_)" + std::string(1, c) + R"(", "assets": ["Assets/DynamicRes/)" + upper + R"(/**"]})";
    }
    // The dyn_base entry ends with a comma and the generated list follows directly, so the JSON is
    // valid only while that list is not empty.
    const std::string description = R"({
      "platform": ")" + platform + R"(",
      "types": {".txt": "TextAsset", ".prefab": "SceneObject", ".scene": "Scene"},
      "packages": [
        {"name": "main", "version": ")" +
                                    v + R"(", "prefixSize": 123, "buildinTags": ["builtin"],
         "bundles": [
           {"name": "common", "assets": ["Assets/Common/**"], "tags": ["builtin"]},
           {"name": "ui", "assets": ["Assets/UI/*"], "tags": ["builtin"], "dependencies": ["common"]},
           {"name": "conf", "assets": ["Assets/BundleResources/AssetsConf/**"], "tags": ["builtin"]},
           {"name": "scenes", "assets": ["Assets/Scenes/*"], "tags": ["builtin"], "dependencies": ["ui"]},
           {"name": "dyn_a", "assets": ["Assets/DynamicRes/A/**"], "dependencies": ["dyn_base"]},
           {"name": "dyn_base", "assets": ["Assets/DynamicRes/Base/**"]},)" +
                                    dyn + R"(
         ]},
        {"name": "video", "version": ")" +
                                    v + R"(", "rawFiles": true, "appendFileExtension": true,
         "buildinTags": ["builtin"],
         "bundles": [{"name": "intro", "assets": ["Video/intro.mp4"], "tags": ["builtin"]},
                     {"name": "outro", "assets": ["Video/outro.mp4"]}]}
      ]})";
    BundlePacker::Pack(
        BundlePacker::Description::FromJson(description),
        BundlePacker::Options{assets, out.empty() ? cdn : out, writeApp ? app : fs::path(), keys.privateKeyPem});
}

fs::path BundleTree::CacheFolder(const std::string& package) const { return data / "Bundles" / "Android" / package; }

std::string BundleTree::FileOf(const std::string& bundle, const std::string& version,
                               const std::string& package) const {
    return Bundle(bundle, version, package).fileName;
}

// Reads the manifest, its hash and its signature from the content-network tree and verifies them
// before searching. The version must therefore have been packed there, as a pack into another
// output folder is not looked at.
BundleInfo BundleTree::Bundle(const std::string& bundle, const std::string& version, const std::string& package) const {
    const auto folder = cdn / "Bundles" / "Android" / package;
    auto manifest = PackageManifest::Verify(
        *BundleFileIO::Read(folder / FileNameRules::ManifestFileName(package, version), 1 << 26),
        *BundleFileIO::Read(folder / FileNameRules::HashFileName(package, version), 4096),
        *BundleFileIO::Read(folder / FileNameRules::SignatureFileName(package, version), 4096), keys.publicKeyPem,
        package, version);
    for (const BundleInfo& b : manifest.Bundles())
        if (b.name == bundle) return b;
    // An unknown bundle name gives a default record instead of an error, so a misspelt name shows
    // up only in what the test does with the result.
    return {};
}

// Reads the file again on each call, so it sees what a test or the manager has just written. An
// empty text falls back to the shipped version. The result refers to one shared member, so a
// reference kept from an earlier call changes with the next one.
const ZK::Game::VersionCode& TestVersionService::LocalVersion() const {
    std::string text = ZKTest::ReadFile(m_Data / SVersionFilePath);
    m_Local.SetVersion(text.empty() ? inApp : text);
    return m_Local;
}

const ZK::Game::VersionCode& TestVersionService::InAppVersion() const {
    m_InApp.SetVersion(inApp);
    return m_InApp;
}

void TestVersionService::FlushLocalVersion(const ZK::Game::VersionCode& version) {
    // Calls are recorded in the order they arrive, which lets a test check that the package
    // version is flushed before the local one.
    calls.push_back("FlushLocalVersion " + version.ToString());
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the method returns.
    std::ofstream(m_Data / SVersionFilePath, std::ios::binary | std::ios::trunc) << version.ToString();
}

void TestVersionService::FlushPkgVersion(const ZK::Game::VersionCode& version) {
    calls.push_back("FlushPkgVersion " + version.ToString());
    std::ofstream(m_Data / SPkgVersionFilePath, std::ios::binary | std::ios::trunc) << version.ToString();
}

void TestVersionService::RecoverLocalVersion() {
    calls.push_back("RecoverLocalVersion");
    // Removing a file that does not exist is no error, so this can be called more than once.
    fs::remove(m_Data / SVersionFilePath);
}

// Answers true without waiting for a user, so the caller can carry on with its next try.
Engine::Task<bool> TestHotUpdateView::AlertRetry(std::string tips) {
    alerts.push_back(std::move(tips));
    co_return true;
}

void BundleFixture::SetUp() {
    ResourceTest::SetUp();
    // The servers start before the gate configuration below is used, because that configuration
    // reads their base addresses.
    for (auto& server : servers) {
        server = std::make_unique<DevContentServer>(tree.cdn);
        server->Start();
    }
    config = ZKTest::ManualPlayerConfig(dir);
    // These settings replace the base fixture's folders with those of the packed tree. They take
    // effect only because the player starts later, in StartManager.
    config.platform = Engine::RuntimePlatform::Android;
    config.dataPath = tree.appdata.string();
    config.persistentDataPath = tree.data.string();
    config.streamingAssetsPath = tree.app.string();
    // An output file stream does not create folders, so without this the version files could not
    // be written.
    fs::create_directories(tree.data);
    versions = std::make_shared<TestVersionService>(tree.data);

    using ZK::Game::LauncherServices;
    // The launcher gets a bare pointer while the fixture owns the service, so Reset in TearDown
    // must come before the service is destroyed.
    LauncherServices::GameVersionService = versions.get();
    // The order here fixes the host indexes the tests use: servers[0] is host 0, and the two
    // backups are hosts 1 and 2.
    LauncherServices::AppConfigGateConfig = [this] {
        ZK::Game::GateConfig gate;
        gate.HotUpdate = servers[0]->BaseUrl();
        gate.BackupHotUpdates = {servers[1]->BaseUrl(), servers[2]->BaseUrl()};
        return gate;
    };
    LauncherServices::TrackGuideEvent = [this](const std::string& n, const std::string& t, const std::string& i) {
        guideEvents.push_back({n, t, i});
    };
    LauncherServices::NativeLog = [this](const std::string& tag, const std::string& m) {
        nativeLogs.push_back(tag + ": " + m);
    };
    ZK::Game::BundleResourceMgr::DownloadRetryDelay = std::chrono::milliseconds(10);
}

// Takes things down from user to provider. The scene objects, the package system and the player go
// first, then the services whose callbacks capture this fixture, and the servers stop last.
void BundleFixture::TearDown() {
    roots.clear();
    PackageSystem::Destroy();
    player.reset();
    ZK::Game::LauncherServices::Reset();
    ZK::Game::BundleResourceMgr::DownloadRetryDelay = std::chrono::milliseconds(1000);
    Engine::Network::SetInternetReachability(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    for (auto& server : servers) server->Stop();
    ResourceTest::TearDown();
}

// Starts a new player on each call and points `mgr` at the new component, so a pointer taken from
// an earlier call should not be used afterwards. `roots` holds the created objects until TearDown.
ZK::Game::BundleResourceMgr& BundleFixture::StartManager() {
    StartPlayer();
    AddDriver();
    auto framework = Engine::SceneObject::Create("Framework");
    framework->AddComponent<ZK::FW::BaseMgr>();
    roots.push_back(framework);
    // BaseMgr installs the default log helper: the tests read the framework log through their own.
    ZK::FW::Log::SetLogHelper(logHelper);
    ZK::FW::Log::SetLogLevel(ZK::FW::Log::ELogLevel::Info);
    auto loader = Engine::SceneObject::Create("BundleResLoader");
    mgr = loader->AddComponent<ZK::Game::BundleResourceMgr>();
    roots.push_back(loader);
    player->RunFrame(0.1);
    return *mgr;
}

// Tests the condition before the first frame, so one that already holds costs no frame. The limit
// counts real time while the frames count game time: a three-second wait in the game takes 30
// frames, far less than three real seconds.
bool BundleFixture::Pump(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        player->RunFrame(0.1);
        // The short sleep gives the server threads real time to answer between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool BundleFixture::InitAndWait(ZK::FW::IResourceMgr::EVerifyLevel level) {
    // The task needs a name because Await takes it by reference.
    Engine::Task<bool> init = mgr->Init(level);
    return Await(init);
}

void BundleFixture::WriteDataFile(const std::string& name, const std::string& text) const {
    std::ofstream(tree.data / name, std::ios::binary | std::ios::trunc) << text;
}

std::string BundleFixture::ReadDataFile(const std::string& name) const { return ZKTest::ReadFile(tree.data / name); }

// Matches the fragment anywhere in the message, so "(try 1)" counts each such line of the whole
// run, not just the latest.
std::vector<std::string> BundleFixture::EngineLines(Engine::LogType type, const std::string& fragment) const {
    std::vector<std::string> out;
    for (const std::string& m : engineLog.Messages(type))
        if (m.find(fragment) != std::string::npos) out.push_back(m);
    return out;
}

size_t BundleFixture::CdnSwitches(const std::string& fileName) const {
    size_t n = 0;
    // The comparison gives 0 or 1, which is added to the count: two matching events among five
    // give 2.
    for (const GuideEvent& e : guideEvents) n += e.name == "CDN_SWITCH" && e.id == fileName;
    return n;
}

}  // namespace BundleTest
