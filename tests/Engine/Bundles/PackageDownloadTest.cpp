// Downloaders of a package: missing files, tags, pre-download of another version, and clearing the cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "BundleTestSupport.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Task.h"
#include "Engine/TextAsset.h"
#include "PackageTestSupport.h"

using namespace Engine::Bundles;
using BundleTest::FilesIn;
using PackageTest::Fixture;

namespace {

// Adds two helpers for comparing the cache folder with the manifest: what is on disk, and the name
// a bundle should have there.
class PackageDownload : public Fixture {
protected:
    std::vector<std::string> Cached(const std::string& package = "main") {
        return FilesIn(tree.CacheFolder(package) / "BundleFiles");
    }
    // By default the stored name follows the rule without the file extension, which is how the
    // main package keeps its files.
    std::string Stored(const char* bundle, bool keepExtension = false) {
        return FileNameRules::StoredName(tree.Manifest().FindBundle(bundle)->fileName, keepExtension);
    }
};

// Takes the shared pointer by value so that the coroutine frame keeps the downloader alive while
// suspended; a reference could dangle after the caller's full expression.
Engine::Task<EOperationStatus> Download(std::shared_ptr<ResourceDownloader> downloader) {
    downloader->Begin();
    co_await *downloader;
    co_return downloader->Status();
}

TEST_F(PackageDownload, MissingAndTaggedFilesComeFromTheNetwork) {
    auto main = Start("main", Host("main"));
    EXPECT_EQ(main->CreateResourceDownloader("builtin", 8, 3)->TotalDownloadCount(), 0);  // shipped in the app
    auto dlc = main->CreateResourceDownloader("dlc", 4, 3);
    // The tag covers scenes and level2. level1 lacks it and is left for the untagged downloader
    // further down.
    ASSERT_EQ(dlc->TotalDownloadCount(), 2);
    std::tuple<int, int, int64_t, int64_t> progress;
    std::vector<std::string> begun;
    dlc->OnProgress = [&](int total, int current, int64_t totalBytes, int64_t bytes) {
        progress = {total, current, totalBytes, bytes};
    };
    dlc->OnFileBegin = [&](const std::string& name, int64_t) { begun.push_back(name); };
    auto task = Download(dlc);
    // The download must not complete inside the call; it finishes only while Pump runs the player.
    EXPECT_EQ(dlc->Status(), EOperationStatus::Processing);
    ASSERT_TRUE(PackageTest::Pump(*player, [&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.GetResult(), EOperationStatus::Succeeded) << dlc->Error();
    // Holds the last report, which must show both files and all bytes done.
    EXPECT_EQ(progress, std::make_tuple(2, 2, dlc->TotalDownloadBytes(), dlc->TotalDownloadBytes()));
    // Files may begin in any order, so both lists are sorted before they are compared.
    std::sort(begun.begin(), begun.end());
    const auto manifest = tree.Manifest();
    std::vector<std::string> expected{manifest.FindBundle("scenes")->fileName, manifest.FindBundle("level2")->fileName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(begun, expected);
    EXPECT_FALSE(main->IsNeedDownloadFromRemote("Assets/Scenes/Battle.scene"));
    EXPECT_TRUE(main->IsNeedDownloadFromRemote("Assets/Levels/1/map.bin"));

    // Without a tag the downloader covers whatever is still missing, which is now level1 alone.
    auto rest = main->CreateResourceDownloader(4, 3);
    EXPECT_EQ(rest->TotalDownloadCount(), 1);
    // A name that is not in the download must be ignored and not make it fail.
    rest->MoveToFront({"level1", "unknown"});
    rest->Begin();
    ASSERT_TRUE(Wait(rest));
    EXPECT_EQ(rest->Status(), EOperationStatus::Succeeded) << rest->Error();
    EXPECT_FALSE(main->IsNeedDownloadFromRemote("Assets/Levels/1/map.bin"));
    EXPECT_EQ(main->CreateResourceDownloader(4, 3)->TotalDownloadCount(), 0);
    auto expectedCached = std::vector<std::string>{Stored("level1"), Stored("level2"), Stored("scenes")};
    std::sort(expectedCached.begin(), expectedCached.end());
    EXPECT_EQ(Cached(), expectedCached);
    // Finished downloads leave no partial files behind.
    EXPECT_TRUE(FilesIn(tree.CacheFolder() / "Temp").empty());

    // The video package keeps file extensions in its cache.
    auto video = Start("video", Host("video"));
    auto outro = video->CreateResourceDownloader(2, 3);
    ASSERT_EQ(outro->TotalDownloadCount(), 1);
    outro->Begin();
    ASSERT_TRUE(Wait(outro));
    ASSERT_EQ(outro->Status(), EOperationStatus::Succeeded) << outro->Error();
    // The expected name is the manifest's file name unchanged, where Stored would drop the
    // extension.
    EXPECT_EQ(Cached("video"), std::vector<std::string>{tree.Manifest("video").FindBundle("outro")->fileName});

    // Canceled before it begins, a downloader fetches nothing.
    tree.Pack("2.0.0", false);
    // Moving to 2.0.0 makes bundles missing again. Without it the canceled downloader would have
    // nothing to fetch and the check would prove nothing.
    auto update = main->UpdatePackageManifestAsync("2.0.0");
    ASSERT_TRUE(Wait(update));
    auto canceled = main->CreateResourceDownloader(4, 3);
    EXPECT_GT(canceled->TotalDownloadCount(), 0);
    canceled->Cancel();
    // Begin after Cancel must still bring the operation to an end, or the wait below would not
    // return successfully.
    canceled->Begin();
    ASSERT_TRUE(Wait(canceled));
    EXPECT_EQ(canceled->Failure().Kind(), EBundleFailure::Cancelled) << canceled->Error();
}

TEST_F(PackageDownload, PreDownloadThenActivateAndClearTheCache) {
    auto main = Start("main", Host("main"));
    auto first = main->CreateResourceDownloader(4, 3);
    first->Begin();
    ASSERT_TRUE(Wait(first));
    ASSERT_EQ(first->Status(), EOperationStatus::Succeeded) << first->Error();
    // Taken before the second Pack, so they keep naming the 1.0.0 files.
    const std::string oldLevel1 = Stored("level1"), oldLevel2 = Stored("level2");
    auto held = main->LoadAssetSync("Assets/Levels/1/map.bin");  // keeps the 1.0.0 file of level1 open
    ASSERT_EQ(held->Status(), EOperationStatus::Succeeded) << held->Error();

    tree.Pack("2.0.0", false);  // common, level1 and level2 change
    auto pre = main->PreDownloadContentAsync("2.0.0");
    ASSERT_TRUE(Wait(pre));
    ASSERT_EQ(pre->Status(), EOperationStatus::Succeeded) << pre->Error();
    // A pre-download fetches the manifest of the other version without activating it, so loads go
    // on using 1.0.0.
    EXPECT_EQ(main->GetPackageVersion(), "1.0.0");
    auto content = pre->CreateResourceDownloader(2, 3);
    EXPECT_EQ(content->TotalDownloadCount(), 3);
    content->Begin();
    ASSERT_TRUE(Wait(content));
    ASSERT_EQ(content->Status(), EOperationStatus::Succeeded) << content->Error();
    EXPECT_EQ(main->GetPackageVersion(), "1.0.0");
    // Three files of 1.0.0 (level1, level2, scenes) plus the three changed ones of 2.0.0; scenes
    // is the same in both versions and is stored once.
    EXPECT_EQ(Cached().size(), 6u);

    // Activating the pre-downloaded version needs no network and nothing more to download.
    const auto requests = server.TotalRequests();
    auto update = main->UpdatePackageManifestAsync("2.0.0");
    ASSERT_TRUE(Wait(update));
    ASSERT_EQ(update->Status(), EOperationStatus::Succeeded) << update->Error();
    // An unchanged request count shows that the manifest came from the cache.
    EXPECT_EQ(server.TotalRequests(), requests);
    EXPECT_EQ(main->CreateResourceDownloader(4, 3)->TotalDownloadCount(), 0);

    // Runs one clear to its end and expects success. The operation must still be processing when
    // the call returns, so clearing is not done inside the call.
    auto clear = [&](EFileClearMode mode, const std::string& version = {}) {
        auto op = main->ClearCacheFilesAsync(mode, version);
        EXPECT_EQ(op->Status(), EOperationStatus::Processing);
        EXPECT_TRUE(Wait(op));
        EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    };
    // The old level1 file stays while a load holds it open.
    clear(EFileClearMode::ClearUnusedBundleFiles);
    auto cached = Cached();
    // Six less the old level2; the old level1 is just as unused by 2.0.0 but is held open.
    EXPECT_EQ(cached.size(), 5u);
    EXPECT_EQ(std::count(cached.begin(), cached.end(), oldLevel2), 0);
    EXPECT_EQ(std::count(cached.begin(), cached.end(), oldLevel1), 1);
    // The handle still gives the 1.0.0 content although 2.0.0 is active.
    EXPECT_EQ(held->GetAssetObject<Engine::TextAsset>()->bytes(), PackageTest::PackageTree::LevelMap("1.0.0"));
    held->Release();
    // Release only gives up the handle's hold; the asset has to be unloaded as well before the
    // file can be cleared.
    main->TryUnloadUnusedAsset(held->GetAssetInfo());
    clear(EFileClearMode::ClearUnusedBundleFiles);
    cached = Cached();
    // Left are scenes and the 2.0.0 files of common, level1 and level2.
    EXPECT_EQ(cached.size(), 4u);
    EXPECT_EQ(std::count(cached.begin(), cached.end(), oldLevel1), 0);
    auto fresh = main->LoadAssetSync("Assets/Levels/1/map.bin");
    ASSERT_EQ(fresh->Status(), EOperationStatus::Succeeded) << fresh->Error();
    // The same asset path now leads to the new bundle.
    EXPECT_EQ(fresh->GetAssetObject<Engine::TextAsset>()->bytes(), PackageTest::PackageTree::LevelMap("2.0.0"));

    const auto manifests = tree.CacheFolder() / "ManifestFiles";
    // Each of the two versions has three files: hash, manifest and signature.
    EXPECT_EQ(FilesIn(manifests).size(), 6u);
    clear(EFileClearMode::ClearUnusedManifestFiles);
    EXPECT_EQ(FilesIn(manifests), (std::vector<std::string>{"main_2.0.0.hash", "main_2.0.0.manifest", "main_2.0.0.sig"}));
    // Naming a version removes its files even when it is the active one. The package still reports
    // 2.0.0 at the end of the test, so the active manifest does not depend on them.
    clear(EFileClearMode::ClearManifestFilesOfVersion, "2.0.0");
    EXPECT_TRUE(FilesIn(manifests).empty());

    // A version the network does not have: the operation fails, and so does its downloader.
    auto absent = main->PreDownloadContentAsync("9.9.9");
    ASSERT_TRUE(Wait(absent));
    EXPECT_EQ(absent->FailureKind(), EBundleFailure::HttpStatus) << absent->Error();
    // A failed pre-download still hands out a downloader, which ends as refused once begun, so
    // callers need no special case for it.
    auto none = absent->CreateResourceDownloader(2, 3);
    none->Begin();
    ASSERT_TRUE(Wait(none));
    EXPECT_EQ(none->Failure().Kind(), EBundleFailure::Refused);
    EXPECT_EQ(none->Error(), "the pre-download of version 9.9.9 did not succeed");

    // A clear that breaks a rule says so, and removes nothing.
    auto refused = main->ClearCacheFilesAsync(EFileClearMode::ClearManifestFilesOfVersion, "../2.0.0");
    ASSERT_TRUE(Wait(refused));
    EXPECT_EQ(refused->FailureKind(), EBundleFailure::Refused) << refused->Error();
    EXPECT_EQ(main->GetPackageVersion(), "2.0.0");
}

}  // namespace
