/*
 * Packs a small asset tree, serves it from a local development server and drives the package
 * system against it frame by frame. Fixture ties the pieces together: SetUp starts the server,
 * then the player, then the package system, and a test then passes the parameters from Host or
 * Offline to Start. Operations only move on while frames run, so waiting goes through Pump. Remote
 * and OffsetOpener are handed to package "main" and shared with the test, which can read from them
 * which addresses were asked for and which bundles were opened.
 */
#include "PackageTestSupport.h"

#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

#include "Engine/Bundles/BundleFile.h"
#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/BundleOpenRequest.h"
#include "Engine/Bundles/BundlePacker.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/EngineTypes.h"
#include "Engine/Type.h"

namespace PackageTest {

using namespace Engine::Bundles;

namespace {
// The standard fixes the sequence of mt19937, so the same size and seed give the same bytes on
// each run. Packed files therefore keep their hashes from one packing to the next.
std::string Random(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(rng());
    return out;
}
}  // namespace

void RegisterTestTypes() {
    Engine::RegisterEngineTypes();
    Engine::RegisterType<Counter>("Test.PackageCounter").Base<Engine::ScriptComponent>();
}

// The version sets both the length and the tail. "1.0.0" gives 204800 + 5 random bytes and then
// the 5 of the text, 204810 in all; two versions of equal length differ only in that tail.
std::string PackageTree::LevelMap(const std::string& v) { return Random(200 * 1024 + v.size(), 3) + v; }

PackageTree::PackageTree() : TreeLayout("zk-package") { Pack("1.0.0"); }

// Sources are rewritten in place, and the files made with fixed seeds come out the same for each
// version. With writeApp false the packer gets an empty app path, so a test can publish a newer
// version to the network tree without naming the app folder.
void PackageTree::Pack(const std::string& v, bool writeApp) {
    version = v;
    dir.Write("assets/Assets/Common/shared.txt", "shared text " + v);
    dir.Write("assets/Assets/Common/blob.bin", Random(5000, 1));
    dir.Write("assets/Assets/UI/Panel.prefab", R"({"name": "Panel", "objects": [
        {"name": "Panel", "components": [{"type": "Test.PackageCounter", "fields": {"label": "panel", "number": 3}}],
         "children": [{"name": "Button", "position": [1, 2, 3]}]}]})");
    dir.Write("assets/Assets/UI/Broken.prefab", "{not json");
    dir.Write("assets/Assets/Scenes/Battle.scene", R"({"name": "Battle", "objects": [
        {"name": "Arena", "components": [{"type": "Test.PackageCounter", "fields": {"label": "arena", "number": 7}}]}]})");
    dir.Write("assets/Assets/Scenes/Town.scene", R"({"name": "Town", "objects": [{"name": "Square"}]})");
    dir.Write("assets/Assets/Levels/1/map.bin", LevelMap(v));
    dir.Write("assets/Assets/Levels/2/map.bin", LevelMap(v + "-2"));
    dir.Write("assets/Assets/Levels/2/notes.txt", "level two");
    dir.Write("assets/Video/intro.mp4", Random(40000, 5));
    dir.Write("assets/Video/outro.mp4", Random(30000, 6));
    // The version is spliced into the JSON as it stands, so it must not hold quotes or
    // backslashes.
    const std::string description = R"({
      "platform": "Android",
      "types": {".txt": "TextAsset", ".prefab": "SceneObject", ".scene": "Scene"},
      "packages": [
        {"name": "main", "version": ")" + v + R"(", "prefixSize": 123, "buildinTags": ["builtin"],
         "bundles": [
           {"name": "common", "assets": ["Assets/Common/**"], "tags": ["builtin"]},
           {"name": "ui", "assets": ["Assets/UI/*"], "tags": ["builtin"], "dependencies": ["common"]},
           {"name": "scenes", "assets": ["Assets/Scenes/*"], "tags": ["dlc"], "dependencies": ["ui"]},
           {"name": "level1", "assets": ["Assets/Levels/1/**"], "dependencies": ["ui"]},
           {"name": "level2", "assets": ["Assets/Levels/2/**"], "tags": ["dlc"], "dependencies": ["ui"]}
         ]},
        {"name": "video", "version": ")" + v + R"(", "rawFiles": true, "appendFileExtension": true,
         "buildinTags": ["builtin"],
         "bundles": [{"name": "intro", "assets": ["Video/intro.mp4"], "tags": ["builtin"]},
                     {"name": "outro", "assets": ["Video/outro.mp4"]}]}
      ]})";
    BundlePacker::Pack(BundlePacker::Description::FromJson(description),
                       BundlePacker::Options{assets, cdn, writeApp ? app : std::filesystem::path(), keys.privateKeyPem});
}

// The platform has to match the "Android" in the packed description, as it names the folder the
// files lie in. With the manual clock, game time moves only by what RunFrame is given.
Engine::PlayerConfig PackageTree::Config() const {
    Engine::PlayerConfig c;
    c.manualClock = true;
    c.platform = Engine::RuntimePlatform::Android;
    c.dataPath = (dir / "appdata").string();
    c.persistentDataPath = data.string();
    c.streamingAssetsPath = app.string();
    c.temporaryCachePath = (dir / "tmpcache").string();
    return c;
}

// With two hosts, tries 0, 1, 2 and 3 go to hosts 0, 1, 0 and 1. The list must not be empty, since
// the remainder by its size would then be undefined.
std::string Remote::GetRemoteURL(const std::string& fileName, int retryCount) {
    // The flag is only ever set, so one call from another thread stays visible until the test
    // looks.
    if (!Engine::Player::IsMainThread()) offMainThread = true;
    const std::string url = hosts[static_cast<size_t>(retryCount) % hosts.size()] + "/" + fileName;
    calls.push_back({fileName, retryCount, url});
    return url;
}

// Keeps the order of the calls, and is empty for a file that was never asked for.
std::vector<int> Remote::RetriesOf(const std::string& fileName) const {
    std::vector<int> out;
    for (const auto& c : calls)
        if (c.file == fileName) out.push_back(c.retry);
    return out;
}

// The name and checksum are noted before the open, so a failed open counts too. A synchronous
// result fills the first member, the bundle, and leaves the request null; the asynchronous one
// below does the reverse.
BundleOpenResult OffsetOpener::LoadAssetBundle(const BundleFileInfo& info) {
    syncOpens.push_back(info.bundleName);
    crcs.push_back(info.fileLoadCRC);
    return {std::shared_ptr<BundleFile>(BundleFile::Open(info.fileLoadPath, 123, info.fileLoadCRC)), nullptr};
}

BundleOpenResult OffsetOpener::LoadAssetBundleAsync(const BundleFileInfo& info) {
    asyncOpens.push_back(info.bundleName);
    crcs.push_back(info.fileLoadCRC);
    return {nullptr, BundleOpenRequest::Open(info.fileLoadPath, 123, info.fileLoadCRC)};
}

// Bundles of "main" are meant to be opened, not read whole, so a call to either read method shows
// up at once as an exception.
std::string OffsetOpener::ReadFileData(const BundleFileInfo&) { throw std::logic_error("not implemented"); }
std::string OffsetOpener::ReadFileText(const BundleFileInfo&) { throw std::logic_error("not implemented"); }

// Adds both ways of opening. Each comparison gives 0 or 1, and a bundle opened twice counts twice.
int OffsetOpener::Opens(const std::string& bundle) const {
    int n = 0;
    for (const auto& b : syncOpens) n += b == bundle;
    for (const auto& b : asyncOpens) n += b == bundle;
    return n;
}

// The condition is tested before the deadline, so one that already holds returns true without
// running a frame, and one met in the last frame still counts. The steady clock keeps the limit
// free of system time changes, and the short sleep leaves worker threads time to run.
bool Pump(Engine::Player& player, const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        player.RunFrame(1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The order matters: the port is read only after the server has started, and the package system
// starts on an existing player. This runs before each test, so registering the test types again
// must be harmless.
void Fixture::SetUp() {
    RegisterTestTypes();
    server.Start();
    remote->hosts = {tree.Url(server.Port())};
    player = std::make_unique<Engine::Player>(tree.Config());
    PackageSystem::Initialize();
}

// The package system goes first, while the player it runs on still exists.
void Fixture::TearDown() {
    PackageSystem::Destroy();
    player.reset();
}

InitializeParameters Fixture::Host(const std::string& package, EVerifyLevel level) {
    auto serviceOf = [&](const std::string& name) {
        auto r = std::make_shared<Remote>();
        r->hosts = {tree.Url(server.Port(), name)};
        return r;
    };
    // Only "main" uses the fixture's shared remote, so its calls can be checked. Another package
    // gets a service of its own, pointing at that package's address on the same server.
    std::shared_ptr<IRemoteServices> service = package == "main" ? remote : serviceOf(package);
    auto cache = FileSystemParameters::CreateDefaultCacheFileSystemParameters(service, package == "main" ? opener : nullptr);
    auto buildin = FileSystemParameters::CreateDefaultBuildinFileSystemParameters(package == "main" ? opener : nullptr);
    // Package "video" is packed with extensions in its file names, so both file systems must be
    // told, or they would look for names that don't exist.
    if (package == "video") {
        buildin.AddParameter(kOptionAppendFileExtension, true);
        cache.AddParameter(kOptionAppendFileExtension, true);
    }
    buildin.AddParameter(kOptionCopyBuildinPackageManifest, true);
    auto p = InitializeParameters::HostPlayMode(buildin, cache);
    p.verifyLevel = level;
    // A short delay keeps tests with failed downloads quick.
    p.retryDelay = std::chrono::milliseconds(10);
    return p;
}

// There is no cache file system and no remote service here, so the package has only what was
// packed into the app.
InitializeParameters Fixture::Offline(const std::string& package) {
    auto buildin = FileSystemParameters::CreateDefaultBuildinFileSystemParameters(package == "main" ? opener : nullptr);
    if (package == "video") buildin.AddParameter(kOptionAppendFileExtension, true);
    return InitializeParameters::OfflinePlayMode(buildin);
}

// The checks don't stop the test, so the package comes back even when initialisation failed. The
// name must not be in use, as CreatePackage throws on a duplicate.
std::shared_ptr<ResourcePackage> Fixture::Start(const std::string& package, InitializeParameters parameters) {
    auto p = PackageSystem::CreatePackage(package);
    auto op = p->InitializeAsync(std::move(parameters));
    EXPECT_TRUE(Wait(op));
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    return p;
}

// Player, server and files on disk stay as they are, so what was cached before is still there.
// Packages have to be created anew; pointers from before belong to destroyed ones.
void Fixture::Restart() {
    PackageSystem::Destroy();
    PackageSystem::Initialize();
}

// True means finished, not succeeded: a failed operation also counts as done, so callers check its
// status or error afterwards.
bool Fixture::Wait(const std::shared_ptr<AsyncOperationBase>& operation, double seconds) {
    return Pump(*player, [&] { return operation->IsDone(); }, seconds);
}

}  // namespace PackageTest
