// Initialising packages in each play mode, manifest updates, the verify pass and refused manifests.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "BundleTestSupport.h"
#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/TextAsset.h"
#include "PackageTestSupport.h"

using namespace Engine::Bundles;
using BundleTest::FilesIn;
using PackageTest::Fixture;

namespace {

// Starts packages in offline, editor-simulated and host mode and checks what can be seen from
// outside: operation status, failure kind, active version, files in the cache folder and requests
// counted by the server. A package comes from Start, or from CreatePackage followed by
// InitializeAsync, and an operation's outcome is read only after Wait has driven it to its end.
// Publish and Place lay down manifests, good or damaged, where an update or a start-up will look
// for them. Restart stands between two starts of "main" in one test; the cache folder carries
// over, so a later start finds what an earlier one stored.
class PackageInit : public Fixture {
protected:
    // Writes manifest files of "main" for `version` into `folder` (the server's unless given).
    void Publish(const std::string& version, const std::string& manifest, const std::string& privateKey,
                 std::filesystem::path folder = {}) {
        if (folder.empty()) folder = tree.NetworkFolder();
        // Hash and signature are both made from the same manifest bytes, so the three files always
        // agree with each other. What a test can get refused this way is the choice of key or the
        // content of the manifest itself.
        Place(folder, version, manifest, PackageManifest::HashText(manifest), ManifestSignature::Sign(privateKey, manifest));
    }
    // Takes hash and signature as given, so a test can write files that contradict each other. The
    // version only names the files and is not compared with the one inside the manifest, which
    // lets a manifest of 1.0.0 be stored under the name of 5.0.0.
    static void Place(const std::filesystem::path& folder, const std::string& version, const std::string& manifest,
                      const std::string& hash, const std::string& signature) {
        std::filesystem::create_directories(folder);
        BundleFileIO::WriteAtomic(folder / FileNameRules::ManifestFileName("main", version), manifest, folder);
        BundleFileIO::WriteAtomic(folder / FileNameRules::HashFileName("main", version), hash, folder);
        BundleFileIO::WriteAtomic(folder / FileNameRules::SignatureFileName("main", version), signature, folder);
    }
    // Callers compare this with a list in a fixed order (.hash, .manifest, .sig), so they depend
    // on the order in which FilesIn returns names.
    std::vector<std::string> ManifestFiles() { return FilesIn(tree.CacheFolder() / "ManifestFiles"); }
};

TEST_F(PackageInit, OfflineServesTheAppPackageAndNothingElse) {
    auto main = Start("main", Offline("main"));
    EXPECT_EQ(main->InitializeStatus(), EOperationStatus::Succeeded);
    EXPECT_EQ(main->GetPackageVersion(), "1.0.0");
    EXPECT_TRUE(main->GetAssetInfo("Assets/UI/Panel.prefab").IsValid());
    EXPECT_EQ(main->GetAssetInfo("Assets/UI/Panel.prefab").assetType, "SceneObject");
    EXPECT_NE(main->GetAssetInfo("Assets/None.txt").Error().find("has no asset Assets/None.txt"), std::string::npos);
    // The map's bundle is absent, as the failed load below shows, yet the answer is no: offline
    // there is nowhere to download from. In host mode the same question is answered with yes.
    EXPECT_FALSE(main->IsNeedDownloadFromRemote("Assets/Levels/1/map.bin"));

    auto text = main->LoadAssetSync<Engine::TextAsset>("Assets/Common/shared.txt");
    ASSERT_EQ(text->Status(), EOperationStatus::Succeeded) << text->Error();
    EXPECT_EQ(text->GetAssetObject<Engine::TextAsset>()->text(), "shared text 1.0.0");
    // The load is accepted and its failure arrives through the handle. The message has to name the
    // bundle that is absent, not just the asset asked for.
    auto missing = main->LoadAssetAsync("Assets/Levels/1/map.bin");
    ASSERT_TRUE(Wait(missing));
    EXPECT_NE(missing->Error().find("bundle level1"), std::string::npos) << missing->Error();
    EXPECT_NE(missing->Error().find("is not on the device"), std::string::npos);

    // An offline update can only confirm the version the app carries. Any other version is
    // reported as Missing and not looked for on the server, which the request count at the end
    // confirms.
    auto same = main->UpdatePackageManifestAsync("1.0.0");
    auto other = main->UpdatePackageManifestAsync("2.0.0");
    ASSERT_TRUE(Wait(same) && Wait(other));
    EXPECT_EQ(same->Status(), EOperationStatus::Succeeded) << same->Error();
    EXPECT_EQ(other->Status(), EOperationStatus::Failed);
    EXPECT_EQ(other->FailureKind(), EBundleFailure::Missing) << other->Error();
    // An empty downloader must still go through Begin and finish as Succeeded, so callers need no
    // special case for a count of 0.
    auto downloader = main->CreateResourceDownloader(4, 3);
    EXPECT_EQ(downloader->TotalDownloadCount(), 0);
    downloader->Begin();
    ASSERT_TRUE(Wait(downloader));
    EXPECT_EQ(downloader->Status(), EOperationStatus::Succeeded);
    auto clear = main->ClearCacheFilesAsync(EFileClearMode::ClearUnusedBundleFiles);
    ASSERT_TRUE(Wait(clear));
    EXPECT_EQ(clear->Status(), EOperationStatus::Succeeded);
    // Checked last so that it covers the update, the download and the cache clearing above: none
    // of them may contact the server or even create the cache folder.
    EXPECT_EQ(server.TotalRequests(), 0u);
    EXPECT_FALSE(std::filesystem::exists(tree.CacheFolder()));
}

TEST_F(PackageInit, EditorSimulationLoadsFromTheSimulatedBuild) {
    auto editor = InitializeParameters::EditorSimulateMode(
        FileSystemParameters::CreateDefaultEditorFileSystemParameters(tree.NetworkFolder()));
    auto main = PackageSystem::CreatePackage("main");
    auto init = main->InitializeAsync(editor);
    ASSERT_TRUE(Wait(init));
    ASSERT_EQ(init->Status(), EOperationStatus::Succeeded) << init->Error();
    EXPECT_EQ(init->TypeName(), std::string("InitializationOperation"));
    EXPECT_EQ(main->GetPackageVersion(), "");  // nothing active until a manifest update
    auto update = main->UpdatePackageManifestAsync("1.0.0");
    ASSERT_TRUE(Wait(update));
    ASSERT_EQ(update->Status(), EOperationStatus::Succeeded) << update->Error();
    // This bundle is not in the app package, so the synchronous load can succeed only because the
    // simulated build's own folder is read in place, without a download.
    auto map = main->LoadAssetSync("Assets/Levels/1/map.bin");
    ASSERT_EQ(map->Status(), EOperationStatus::Succeeded) << map->Error();
    EXPECT_EQ(map->GetAssetObject<Engine::TextAsset>()->bytes(), PackageTest::PackageTree::LevelMap("1.0.0"));
    EXPECT_FALSE(main->IsNeedDownloadFromRemote("Assets/Levels/1/map.bin"));
    EXPECT_EQ(server.TotalRequests(), 0u);
}

TEST_F(PackageInit, HostCopiesTheShippedManifestAndUpdatesToANewVersion) {
    auto main = Start("main", Host("main"));
    EXPECT_EQ(main->GetPackageVersion(), "1.0.0");
    // Start-up stores the manifest together with its hash and signature, because a later start
    // from the cache checks the manifest against both.
    EXPECT_EQ(ManifestFiles(), (std::vector<std::string>{"main_1.0.0.hash", "main_1.0.0.manifest", "main_1.0.0.sig"}));
    auto same = main->UpdatePackageManifestAsync("1.0.0");
    ASSERT_TRUE(Wait(same));
    EXPECT_EQ(same->Status(), EOperationStatus::Succeeded) << same->Error();
    // Updating to the version that is already active is answered locally, without a single
    // request.
    EXPECT_EQ(server.TotalRequests(), 0u);
    // The order matters: bundles that others need come first and the asset's own bundle comes
    // last. For these notes that is common, then ui, then level2.
    EXPECT_EQ(main->GetBundleNamesOfLocation("Assets/Levels/2/notes.txt"),
              (std::vector<std::string>{"common", "ui", "level2"}));
    // An unknown location gives no value at all, which keeps it apart from a known location with
    // an empty list.
    EXPECT_FALSE(main->GetBundleNamesOfLocation("Assets/None.txt").has_value());
    EXPECT_FALSE(main->IsNeedDownloadFromRemote("Assets/UI/Panel.prefab"));
    EXPECT_TRUE(main->IsNeedDownloadFromRemote("Assets/Levels/1/map.bin"));

    tree.Pack("2.0.0", false);  // the shared text changes: bundle common has a new file
    auto update = main->UpdatePackageManifestAsync("2.0.0");
    EXPECT_EQ(update->Status(), EOperationStatus::Processing);
    ASSERT_TRUE(Wait(update));
    ASSERT_EQ(update->Status(), EOperationStatus::Succeeded) << update->Error();
    EXPECT_EQ(main->GetPackageVersion(), "2.0.0");
    // The list holds the retry number of each time the file's address was asked for, so {0} means
    // one request that succeeded at the first try.
    EXPECT_EQ(remote->RetriesOf("main_2.0.0.manifest"), std::vector<int>{0});
    EXPECT_EQ(remote->RetriesOf("main_2.0.0.sig"), std::vector<int>{0});
    EXPECT_FALSE(remote->offMainThread);
    EXPECT_TRUE(main->IsNeedDownloadFromRemote("Assets/UI/Panel.prefab"));  // it needs the new common
    auto text = main->LoadAssetAsync<Engine::TextAsset>("Assets/Common/shared.txt");
    ASSERT_TRUE(Wait(text));  // fetched on demand
    ASSERT_EQ(text->Status(), EOperationStatus::Succeeded) << text->Error();
    EXPECT_EQ(text->GetAssetObject<Engine::TextAsset>()->text(), "shared text 2.0.0");

    // A new start from the cache: the version given is active at once.
    Restart();
    auto parameters = Host("main");
    parameters.version = "2.0.0";
    auto restarted = Start("main", parameters);
    EXPECT_EQ(restarted->GetPackageVersion(), "2.0.0");
    EXPECT_FALSE(restarted->IsNeedDownloadFromRemote("Assets/UI/Panel.prefab"));
    Restart();
    // No manifest of 3.0.0 exists. Start-up has to fail with Missing and must not fall back to the
    // cached 2.0.0 or the shipped 1.0.0.
    parameters.version = "3.0.0";
    auto absent = PackageSystem::CreatePackage("main")->InitializeAsync(parameters);
    ASSERT_TRUE(Wait(absent));
    EXPECT_EQ(absent->FailureKind(), EBundleFailure::Missing) << absent->Error();
}

TEST_F(PackageInit, ALargeManifestIsReadAtStartUpBeforeThePackageHasIt) {
    ManifestData data;
    data.package = "main";
    data.version = "9.0.0";
    // Each round adds one bundle and one asset in it: i = 17 gives bundle b17, file b17.bundle and
    // asset Assets/Many/17.txt. The last index is 3999, which is looked up at the end to show that
    // the whole list was read.
    for (int i = 0; i < 4000; ++i) {
        BundleInfo b;
        b.name = "b";
        b.name += std::to_string(i);
        b.fileName = b.name + ".bundle";
        b.size = 100;
        // A SHA-256 in hexadecimal has 64 digits, so the value has the right form. The test writes
        // no bundle files for these entries, so start-up must succeed at the High level with none
        // of them present.
        b.sha256 = std::string(64, 'a');
        AssetInfo a;
        a.location = "Assets/Many/";
        a.location += std::to_string(i) + ".txt";
        a.bundle = b.name;
        a.type = "TextAsset";
        // The bundle is moved only now because the asset's bundle field above is copied from
        // b.name; moving earlier would leave that name unspecified.
        data.bundles.push_back(std::move(b));
        data.assets.push_back(std::move(a));
    }
    // Goes straight into the cache's manifest folder, so a start-up given version 9.0.0 finds it
    // there without an update.
    Publish("9.0.0", PackageManifest(std::move(data)).ToJson(), tree.keys.privateKeyPem, tree.CacheFolder() / "ManifestFiles");
    auto parameters = Host("main", EVerifyLevel::High);
    parameters.version = "9.0.0";
    auto main = PackageSystem::CreatePackage("main");
    auto init = main->InitializeAsync(parameters);
    EXPECT_FALSE(init->IsDone());
    EXPECT_EQ(main->GetPackageVersion(), "");  // the manifest is the package's once the start-up hands it over
    EXPECT_FALSE(main->GetAssetInfo("Assets/Many/0.txt").IsValid());
    ASSERT_TRUE(Wait(init));
    ASSERT_EQ(init->Status(), EOperationStatus::Succeeded) << init->Error();
    EXPECT_EQ(init->FailureKind(), EBundleFailure::None);
    EXPECT_EQ(main->GetPackageVersion(), "9.0.0");
    EXPECT_TRUE(main->GetAssetInfo("Assets/Many/3999.txt").IsValid());
    EXPECT_EQ(main->GetBundleNamesOfLocation("Assets/Many/17.txt"), std::vector<std::string>{"b17"});
}

TEST_F(PackageInit, ADamagedManifestAtStartUpFailsWithItsKind) {
    const std::string good = ZKTest::ReadFile(tree.NetworkFolder() / "main_1.0.0.manifest");
    nlohmann::json j = nlohmann::json::parse(good);
    j["version"] = "5.0.0";
    const std::string five = j.dump();
    std::string flipped = five;
    // Flipping the lowest bit of the middle byte keeps the length and changes the content, so only
    // a check over the bytes can notice it.
    flipped[flipped.size() / 2] ^= 1;
    const auto sign = [&](const std::string& bytes) { return ManifestSignature::Sign(tree.keys.privateKeyPem, bytes); };
    const auto stranger = ManifestSignature::GenerateKeyPair();
    struct Case {
        const char* what;
        std::string manifest, hash, signature;
        EBundleFailure kind;
    };
    // Each row spoils one thing, so the failure kind shows which check spoke. The changed byte
    // contradicts both the hash and the signature, and Hash is what must be reported. In the last
    // row hash and signature are both right, but the manifest says 1.0.0 while its file name says
    // 5.0.0, which counts as Format.
    const Case cases[] = {
        {"a changed byte", flipped, PackageManifest::HashText(five), sign(five), EBundleFailure::Hash},
        {"another key's signature", five, PackageManifest::HashText(five),
         ManifestSignature::Sign(stranger.privateKeyPem, five), EBundleFailure::Signature},
        {"no signature file", five, PackageManifest::HashText(five), "", EBundleFailure::Missing},
        {"the signed manifest of 1.0.0", good, PackageManifest::HashText(good), sign(good), EBundleFailure::Format},
    };
    const auto folder = tree.CacheFolder() / "ManifestFiles";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Place(folder, "5.0.0", c.manifest, c.hash, c.signature);
        // An empty signature stands for no file. Place has just written an empty one, so it is
        // deleted here; otherwise the case would test an empty signature and not a missing one.
        if (c.signature.empty()) std::filesystem::remove(folder / FileNameRules::SignatureFileName("main", "5.0.0"));
        auto parameters = Host("main");
        // Without a version the host start-up would take the shipped 1.0.0 and never read the
        // damaged files in the cache.
        parameters.version = "5.0.0";
        auto main = PackageSystem::CreatePackage("main");
        auto init = main->InitializeAsync(parameters);
        ASSERT_TRUE(Wait(init));
        EXPECT_EQ(init->Status(), EOperationStatus::Failed);
        EXPECT_EQ(init->FailureKind(), c.kind) << init->Error();
        EXPECT_EQ(main->InitializeStatus(), EOperationStatus::Failed);
        // A failed start-up leaves no version active, even though the app still ships a good
        // 1.0.0.
        EXPECT_EQ(main->GetPackageVersion(), "");
    }

    // The app package's own manifest, when it is the one the start-up takes.
    Restart();
    const auto shipped = tree.app / "Bundles" / "Android" / "main" / "main_1.0.0.manifest";
    std::string bytes = ZKTest::ReadFile(shipped);
    // Only the manifest is changed; its hash file stays as it was, so the two no longer agree. The
    // offline start below reads this file directly.
    bytes[bytes.size() / 2] ^= 1;
    BundleFileIO::WriteAtomic(shipped, bytes, shipped.parent_path());
    auto offline = PackageSystem::CreatePackage("main")->InitializeAsync(Offline("main"));
    ASSERT_TRUE(Wait(offline));
    EXPECT_EQ(offline->FailureKind(), EBundleFailure::Hash) << offline->Error();
    // A package the system destroys while it starts is cancelled.
    Restart();
    auto cancelled = PackageSystem::CreatePackage("main")->InitializeAsync(Host("main"));
    // Destroy comes before any Wait, so the start-up is still pending. The pointer held here
    // outlives the system, and the operation must end as Cancelled and not stay in Processing for
    // ever.
    PackageSystem::Destroy();
    PackageSystem::Initialize();
    ASSERT_TRUE(Wait(cancelled));
    EXPECT_EQ(cancelled->FailureKind(), EBundleFailure::Cancelled) << cancelled->Error();
}

TEST_F(PackageInit, VerifyLevelDropsDamagedCacheFilesAtInitialisation) {
    const auto manifest = tree.Manifest();
    // Gives the path relative to the tree's root, since tree.dir.Write takes such a path; the
    // existence checks below join it to the root again.
    const auto stored = [&](const char* bundle) {
        return std::filesystem::relative(tree.CacheFolder() / "BundleFiles" /
                                             FileNameRules::StoredName(manifest.FindBundle(bundle)->fileName, false),
                                         tree.dir.Path())
            .string();
    };
    const auto network = [&](const char* bundle) {
        return ZKTest::ReadFile(tree.NetworkFolder() / manifest.FindBundle(bundle)->fileName);
    };
    // Says for each level whether the two damaged files survive start-up. Low keeps both, Middle
    // compares sizes and so drops only the shortened one, and High looks at the content and drops
    // the one with a wrong byte too.
    struct Case {
        EVerifyLevel level;
        bool shortKept, wrongByteKept;
    };
    for (const Case& c : {Case{EVerifyLevel::Low, true, true}, Case{EVerifyLevel::Middle, false, true},
                          Case{EVerifyLevel::High, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.level));
        // In the cache: scenes intact, level1 without its last byte, level2 with one wrong byte.
        tree.dir.Write(stored("scenes"), network("scenes"));
        // All three files are written again in each round, because the round before removed at
        // least one of them.
        std::string bytes = network("level1");
        tree.dir.Write(stored("level1"), bytes.substr(0, bytes.size() - 1));
        bytes = network("level2");
        bytes[bytes.size() / 2] ^= 1;
        tree.dir.Write(stored("level2"), bytes);

        // The restart follows the writing, since the verify pass runs during initialisation and
        // sees only what is in the cache by then.
        Restart();
        auto main = Start("main", Host("main", c.level));
        EXPECT_EQ(std::filesystem::exists(tree.dir / stored("level1")), c.shortKept);
        EXPECT_EQ(std::filesystem::exists(tree.dir / stored("level2")), c.wrongByteKept);
        EXPECT_TRUE(std::filesystem::exists(tree.dir / stored("scenes")));
        // What the pass kept but is wrong is refused when it is opened, and removed.
        auto notes = main->LoadAssetSync("Assets/Levels/2/notes.txt");
        EXPECT_EQ(notes->Status(), EOperationStatus::Failed);
        // The load fails at every level, but for different reasons. At Low and Middle the file is
        // still there and fails its check on opening; at High the pass has already deleted it, so
        // it is simply absent.
        EXPECT_NE(notes->Error().find(c.wrongByteKept ? "does not match the manifest's size and SHA-256 (removed from the cache)"
                                                      : "is not on the device"),
                  std::string::npos)
            << notes->Error();
        EXPECT_FALSE(std::filesystem::exists(tree.dir / stored("level2")));
    }
}

TEST_F(PackageInit, RefusedManifestsChangeNothing) {
    auto main = Start("main", Host("main"));
    const std::string good = ZKTest::ReadFile(tree.NetworkFolder() / "main_1.0.0.manifest");
    const auto stranger = ManifestSignature::GenerateKeyPair();
    nlohmann::json bad = nlohmann::json::parse(good);
    bad["version"] = "2.0.0";
    // Well formed and with a matching hash, but signed by a key the package does not know, so the
    // signature alone must stop it.
    Publish("2.0.0", bad.dump(), stranger.privateKeyPem);
    bad["version"] = "3.0.0";
    // This one is signed with the right key. It shows that a valid signature does not excuse the
    // content: a file name that leads out of the folder is still refused.
    bad["bundles"][0]["file"] = "../x";
    Publish("3.0.0", bad.dump(), tree.keys.privateKeyPem);
    for (const auto& [version, reason] : {std::pair<std::string, std::string>{"2.0.0", "signature does not match"},
                                          {"3.0.0", "contains \"..\""}}) {
        SCOPED_TRACE(version);
        auto update = main->UpdatePackageManifestAsync(version);
        ASSERT_TRUE(Wait(update));
        EXPECT_EQ(update->Status(), EOperationStatus::Failed);
        EXPECT_NE(update->Error().find(reason), std::string::npos) << update->Error();
        EXPECT_EQ(main->GetPackageVersion(), "1.0.0");
        // Neither a refused manifest nor its hash or signature may stay behind, or a later start
        // with that version would find them in the cache.
        EXPECT_EQ(ManifestFiles(), (std::vector<std::string>{"main_1.0.0.hash", "main_1.0.0.manifest", "main_1.0.0.sig"}));
        EXPECT_TRUE(FilesIn(tree.CacheFolder() / "Temp").empty());
    }
    // This is where "../x" would land if it were joined to a folder directly below the cache
    // folder.
    EXPECT_FALSE(std::filesystem::exists(tree.CacheFolder() / "x"));
    // After two refusals the package must still load assets with the manifest it had.
    auto panel = main->LoadAssetSync("Assets/UI/Panel.prefab");
    EXPECT_EQ(panel->Status(), EOperationStatus::Succeeded) << panel->Error();
}

TEST_F(PackageInit, ServerErrorsOnTwoHostsThenTheNextHostServes) {
    // All three servers serve the same folder, so a file is identical whichever host delivers it
    // and only the faults make them differ.
    Engine::Bundles::DevContentServer second(tree.cdn), third(tree.cdn);
    second.Start();
    third.Start();
    ContentFault error;
    error.status = 500;
    server.AddFault(error);
    second.AddFault(error);
    // The retry number picks the host: 0 goes to the first, 1 to the second and 2 to the third,
    // the only one without a fault.
    remote->hosts = {tree.Url(server.Port()), tree.Url(second.Port()), tree.Url(third.Port())};
    auto main = Start("main", Host("main"));
    tree.Pack("2.0.0", false);

    // The system retries a failed manifest update; each try of a file asks for the next host.
    std::vector<EBundleFailure> kinds;
    // Every round is a separate operation, yet the retry number has to carry on from one to the
    // next. Rounds 0 and 1 meet status 500 on the failing hosts and round 2 succeeds on the third.
    // If the count began again each time, every round would ask the first host.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto update = main->UpdatePackageManifestAsync("2.0.0");
        ASSERT_TRUE(Wait(update));
        kinds.push_back(update->FailureKind());
    }
    EXPECT_EQ(kinds, (std::vector<EBundleFailure>{EBundleFailure::HttpStatus, EBundleFailure::HttpStatus,
                                                  EBundleFailure::None}));
    EXPECT_EQ(main->GetPackageVersion(), "2.0.0");
    EXPECT_EQ(remote->RetriesOf("main_2.0.0.manifest"), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(third.RequestCount("main_2.0.0.manifest"), 1u);

    // Within one download, tries of a bundle go the same way.
    const std::string level1 = tree.Manifest().FindBundle("level1")->fileName;
    auto downloader = main->CreateResourceDownloader("none", 1, 2);
    EXPECT_EQ(downloader->TotalDownloadCount(), 0);
    // With 2 retries after the first try, a bundle gets three tries, just enough to get past both
    // failing hosts.
    auto all = main->CreateResourceDownloader(1, 2);
    std::vector<std::string> failed;
    // Called for each failed try and not just when a file is given up, so it reports errors even
    // though the download as a whole succeeds.
    all->OnFileError = [&](const std::string& file, const BundleResult& why) {
        EXPECT_EQ(why.Kind(), EBundleFailure::HttpStatus);
        failed.push_back(file + ": " + why.Reason());
    };
    all->Begin();
    ASSERT_TRUE(Wait(all));
    EXPECT_EQ(all->Status(), EOperationStatus::Succeeded) << all->Error();
    // A bundle's tries begin at 0 again, whatever number the manifest update had reached.
    EXPECT_EQ(remote->RetriesOf(level1), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(server.RequestCount(level1), 1u);
    EXPECT_EQ(second.RequestCount(level1), 1u);
    EXPECT_EQ(third.RequestCount(level1), 1u);
    // Two entries for three tries: one for each failing host and none for the third, which
    // delivered the file.
    EXPECT_EQ(std::count(failed.begin(), failed.end(), level1 + ": HTTP status 500"), 2);
    EXPECT_FALSE(remote->offMainThread);
    EXPECT_TRUE(FilesIn(tree.CacheFolder() / "Temp").empty());
}

}  // namespace
