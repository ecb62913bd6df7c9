// Loads through a package: assets (synchronous and asynchronous) with reference counts, prefabs, scenes,
// raw files, forced synchronous opening, priorities and damaged cache files.
#include <gtest/gtest.h>

#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/InitializationOperation.h"
#include "Engine/Bundles/PackageSystem.h"
#include "Engine/Bundles/UnloadSceneOperation.h"
#include "Engine/Bundles/detail/BundleLoader.h"
#include "Engine/PrefabAsset.h"
#include "Engine/SceneObject.h"
#include "Engine/Task.h"
#include "Engine/TextAsset.h"
#include "PackageTestSupport.h"

using namespace Engine::Bundles;
using PackageTest::Counter;
using PackageTest::Fixture;

namespace {

// Adds two helpers to the shared fixture: one for loads that must succeed and one that fills the
// cache. Tests that expect a failure wait on the handle themselves and read its Error().
class PackageLoad : public Fixture {
protected:
    // Uses EXPECT rather than ASSERT because a GoogleTest ASSERT can only return from a void
    // function. A failed load is therefore recorded, and the caller still gets the handle.
    std::shared_ptr<AssetHandle> Loaded(ResourcePackage& p, const std::string& location) {
        auto h = p.LoadAssetAsync(location);
        EXPECT_EQ(h->Status(), EOperationStatus::Processing);  // never completed inside the call
        EXPECT_TRUE(Wait(h));
        EXPECT_EQ(h->Status(), EOperationStatus::Succeeded) << h->Error();
        return h;
    }
    // Puts the bundles the package still lacks on the device, so that later loads test opening and
    // not fetching. A failed ASSERT leaves only this helper; the calling test goes on.
    void DownloadAll(ResourcePackage& p) {
        auto d = p.CreateResourceDownloader(4, 3);
        d->Begin();
        ASSERT_TRUE(Wait(d));
        ASSERT_EQ(d->Status(), EOperationStatus::Succeeded) << d->Error();
    }
};

// A coroutine takes its package by value: the frame keeps the shared_ptr alive across both
// co_awaits, where a reference could outlive the caller's variable. The manifest update comes
// first, so the load works on the updated version.
Engine::Task<std::string> UpdateAndRead(std::shared_ptr<ResourcePackage> package) {
    auto update = package->UpdatePackageManifestAsync("1.0.0");
    co_await *update;
    auto handle = package->LoadAssetAsync<Engine::TextAsset>("Assets/Common/shared.txt");
    co_await *handle;
    auto* text = handle->GetAssetObject<Engine::TextAsset>();
    // A failed load returns its error text in place of the content, so the caller's comparison
    // prints the reason.
    co_return text ? text->text() : handle->Error();
}

// Follows one text asset and one prefab through their handles and counts bundle openings on the
// way. Bundle ui needs common, so the prefab keeps common open even when no handle holds an asset
// of common itself.
TEST_F(PackageLoad, AssetsAreSharedAndCountedWithTheirBundles) {
    auto main = Start("main", Host("main"));
    const auto manifest = tree.Manifest();
    auto a = main->LoadAssetSync<Engine::TextAsset>("Assets/Common/shared.txt");
    ASSERT_EQ(a->Status(), EOperationStatus::Succeeded) << a->Error();  // done when the call returns
    EXPECT_EQ(a->ToString(), "AssetHandle main:Assets/Common/shared.txt (succeeded)");
    // Bundle common depends on nothing, so a synchronous load of its asset opens exactly one
    // bundle.
    EXPECT_EQ(opener->syncOpens, std::vector<std::string>{"common"});
    EXPECT_EQ(opener->crcs, std::vector<uint32_t>{manifest.FindBundle("common")->crc});
    auto b = Loaded(*main, "Assets/Common/shared.txt");
    EXPECT_EQ(b->AssetObject(), a->AssetObject());
    auto panel = Loaded(*main, "Assets/UI/Panel.prefab");
    EXPECT_NE(panel->GetAssetObject<Engine::PrefabAsset>(), nullptr);
    EXPECT_EQ(opener->Opens("common"), 1);
    // Only ui shows up here: its dependency common was already open from the synchronous load,
    // which is also why the count above stays at 1.
    EXPECT_EQ(opener->asyncOpens, std::vector<std::string>{"ui"});

    // The asset stays while a handle holds it; the last release lets the next TryUnload take it.
    Engine::Ref<Engine::Object> text(a->AssetObject());
    // Both a and b hold the asset at this point, so this call must change nothing. The Ref named
    // text does not keep the object alive; it turns false once the object is destroyed, which
    // makes it the probe for the checks below.
    main->TryUnloadUnusedAsset(a->GetAssetInfo());
    // Releases one of two holds. The handle object stays usable and answers as invalid with a null
    // asset, while b still keeps the text alive through the next TryUnload.
    a->Release();
    EXPECT_FALSE(a->IsValid());
    EXPECT_EQ(a->AssetObject(), nullptr);
    EXPECT_NE(a->ToString().find("released"), std::string::npos);
    main->TryUnloadUnusedAsset("Assets/Common/shared.txt");
    EXPECT_TRUE(text);
    b.reset();  // a handle that goes releases what it held
    main->TryUnloadUnusedAsset("Assets/Common/shared.txt");
    EXPECT_FALSE(text);
    // Bundle common stays loaded for the prefab.
    auto again = Loaded(*main, "Assets/Common/shared.txt");
    // The text object was destroyed and loaded anew, yet the count is still 1: the asset and its
    // bundle have separate lifetimes.
    EXPECT_EQ(opener->Opens("common"), 1);
    EXPECT_NE(again->AssetObject(), nullptr);
    again->Release();
    panel->Release();
    // With all handles released, this call can take the text but not common, which ui still needs.
    // Unloading the panel next frees ui and, with it, common, so the load after that opens common
    // a second time.
    main->TryUnloadUnusedAsset("Assets/Common/shared.txt");
    main->TryUnloadUnusedAsset("Assets/UI/Panel.prefab");
    EXPECT_FALSE(panel->IsValid());
    auto reopened = Loaded(*main, "Assets/Common/shared.txt");
    EXPECT_EQ(opener->Opens("common"), 2);

    // A null type asks for the asset without a type check. The error is only a part of the
    // expected message, as it is searched for with find.
    struct Case {
        const char* location;
        const Engine::Type* type;
        const char* error;
    };
    // Each row is refused for a different reason: wrong type, unknown location, wrong load method,
    // unreadable content, bundle not local. The last one is in level1, which is neither built in
    // nor downloaded yet, and a synchronous load does not fetch.
    const Case cases[] = {
        {"Assets/Common/shared.txt", Engine::TypeOf<Engine::PrefabAsset>(), "is Engine.TextAsset, not Engine.PrefabAsset"},
        {"Assets/None.txt", nullptr, "has no asset Assets/None.txt"},
        {"Assets/Scenes/Battle.scene", nullptr, "is a scene: load it with LoadSceneAsync"},
        {"Assets/UI/Broken.prefab", nullptr, "is not valid JSON"},
        {"Assets/Levels/1/map.bin", nullptr, "is not on the device; download it first or load it asynchronously"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        auto h = main->LoadAssetSync(c.location, c.type);
        EXPECT_EQ(h->Status(), EOperationStatus::Failed);
        EXPECT_NE(h->Error().find(c.error), std::string::npos) << h->Error();
        EXPECT_EQ(h->AssetObject(), nullptr);
    }

    // Awaited from a task.
    auto read = UpdateAndRead(main);
    // The task moves on only while frames run, so the frames are pumped until it completes, and
    // only then is its result read.
    ASSERT_TRUE(PackageTest::Pump(*player, [&] { return read.IsCompleted(); }));
    EXPECT_EQ(read.GetResult(), "shared text 1.0.0");
}

// Offline mode is enough here, because the prefab's bundle ui and its dependency common both ship
// with the app.
TEST_F(PackageLoad, PrefabsInstantiateObjectsWithTheirFieldsBeforeAwake) {
    auto main = Start("main", Offline("main"));
    auto handle = main->LoadAssetSync<Engine::PrefabAsset>("Assets/UI/Panel.prefab");
    ASSERT_EQ(handle->Status(), EOperationStatus::Succeeded) << handle->Error();
    auto* prefab = handle->GetAssetObject<Engine::PrefabAsset>();
    EXPECT_EQ(prefab->Name(), "Panel");
    auto roots = prefab->Instantiate();
    ASSERT_EQ(roots.size(), 1u);
    Engine::Ref<Engine::SceneObject> root(roots[0]);
    EXPECT_EQ(root->Name(), "Panel");
    auto* counter = root->GetComponent<Counter>();
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->label, "panel");
    // Counter copies number into numberAtAwake in Awake. A 3 proves the fields were filled first:
    // Awake before the fields would leave 0, and no Awake at all would leave -1.
    EXPECT_EQ(counter->numberAtAwake, 3);
    auto* button = root->GetTransform().Find("Button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->LocalPosition().y, 2);
    // The second copy is placed under the first, so the root ends up with two children, Button and
    // this copy. The child count at the end relies on that.
    auto second = prefab->Instantiate(&root->GetTransform());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->GetTransform().Parent(), &root->GetTransform());

    // Unloading the prefab leaves its instances.
    handle->Release();
    main->TryUnloadUnusedAsset("Assets/UI/Panel.prefab");
    // Runs a frame after the unload, so that the checks below see the instances as they are once
    // the player has moved on. The root is held in a Ref, which would read false if it had been
    // destroyed.
    player->RunFrame(0);
    EXPECT_TRUE(root);
    EXPECT_EQ(root->GetTransform().ChildCount(), 2);
}

TEST_F(PackageLoad, ScenesLoadAndUnloadThroughTheSceneManager) {
    auto main = Start("main", Host("main"));
    // The remote service records its calls by file name, not by bundle name, so the name is looked
    // up in the manifest.
    const std::string scenes = tree.Manifest().FindBundle("scenes")->fileName;
    auto battle = main->LoadSceneAsync("Assets/Scenes/Battle.scene", Engine::LoadSceneMode::Additive);
    EXPECT_EQ(battle->Status(), EOperationStatus::Processing);
    ASSERT_TRUE(Wait(battle));
    ASSERT_EQ(battle->Status(), EOperationStatus::Succeeded) << battle->Error();
    // A single entry of 0 means one request with no earlier failure.
    EXPECT_EQ(remote->RetriesOf(scenes), std::vector<int>{0});  // not on the device: fetched for the load
    Engine::Scene scene = battle->SceneObject();
    EXPECT_TRUE(scene.IsLoaded());
    EXPECT_EQ(scene.Name(), "Battle");
    // The scene that was already loaded plus the additive Battle.
    EXPECT_EQ(Engine::SceneManager::SceneCount(), 2);
    auto* arena = Engine::SceneObject::Find("Arena");
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(arena->GetComponent<Counter>()->numberAtAwake, 7);
    EXPECT_EQ(opener->Opens("scenes"), 1);

    auto unload = battle->UnloadAsync();
    ASSERT_TRUE(Wait(unload));
    EXPECT_EQ(unload->Status(), EOperationStatus::Succeeded) << unload->Error();
    EXPECT_FALSE(battle->IsValid());
    EXPECT_FALSE(scene.IsLoaded());
    EXPECT_EQ(Engine::SceneObject::Find("Arena"), nullptr);

    // The scene's bundles went with it: a new load opens them again.
    auto again = main->LoadSceneAsync("Assets/Scenes/Battle.scene", Engine::LoadSceneMode::Additive);
    ASSERT_TRUE(Wait(again));
    EXPECT_EQ(opener->Opens("scenes"), 2);
    // Town lives in the same bundle as Battle. The single load drops Battle but the bundle stays
    // in use, so the open count below remains 2.
    auto town = main->LoadSceneAsync("Assets/Scenes/Town.scene", Engine::LoadSceneMode::Single);
    ASSERT_TRUE(Wait(town));
    ASSERT_EQ(town->Status(), EOperationStatus::Succeeded) << town->Error();
    EXPECT_FALSE(again->IsValid());  // the single load unloaded it
    EXPECT_EQ(Engine::SceneManager::SceneCount(), 1);
    EXPECT_EQ(opener->Opens("scenes"), 2);
    // Unloading the only scene left is refused: the operation finishes with an error and the
    // handle stays valid.
    auto last = town->UnloadAsync();
    ASSERT_TRUE(Wait(last));
    EXPECT_NE(last->Error().find("last loaded scene"), std::string::npos) << last->Error();
    EXPECT_TRUE(town->IsValid());
    // This handle's scene was unloaded earlier in the test, so a second unload must end with an
    // error too.
    auto twice = battle->UnloadAsync();
    ASSERT_TRUE(Wait(twice));
    EXPECT_NE(twice->Error().find("is not loaded"), std::string::npos);
    auto notScene = main->LoadSceneAsync("Assets/Common/shared.txt");
    ASSERT_TRUE(Wait(notScene));
    EXPECT_NE(notScene->Error().find("is not a scene"), std::string::npos);
}

// Covers both places a raw file can come from: intro is built in and is served from the app
// folder, while outro is fetched and served from the cache.
TEST_F(PackageLoad, RawFilesGiveRealLocalPaths) {
    auto video = Start("video", Host("video"));
    auto intro = video->LoadRawFileAsync("Video/intro.mp4");
    auto outro = video->LoadRawFileAsync("Video/outro.mp4");
    ASSERT_TRUE(Wait(intro) && Wait(outro));
    ASSERT_EQ(intro->Status(), EOperationStatus::Succeeded) << intro->Error();
    ASSERT_EQ(outro->Status(), EOperationStatus::Succeeded) << outro->Error();
    const std::filesystem::path shipped = intro->GetRawFilePath(), fetched = outro->GetRawFilePath();
    EXPECT_EQ(shipped.parent_path(), tree.app / "Bundles" / "Android" / "video");
    EXPECT_EQ(fetched.parent_path(), tree.CacheFolder("video") / "BundleFiles");
    EXPECT_EQ(shipped.extension(), ".mp4");
    EXPECT_EQ(fetched.extension(), ".mp4");
    EXPECT_EQ(ZKTest::ReadFile(shipped), ZKTest::ReadFile(tree.assets / "Video/intro.mp4"));
    EXPECT_EQ(outro->GetRawFileData(), ZKTest::ReadFile(tree.assets / "Video/outro.mp4"));
    intro->Release();
    // After a release the handle gives an empty path and no data at all, rather than the earlier
    // values.
    EXPECT_EQ(intro->GetRawFilePath(), "");
    EXPECT_FALSE(intro->GetRawFileData().has_value());

    // Raw files and assets are not interchangeable: each load method refuses the other kind with
    // an error.
    auto asAsset = video->LoadAssetAsync("Video/intro.mp4");
    ASSERT_TRUE(Wait(asAsset));
    EXPECT_NE(asAsset->Error().find("is a raw file"), std::string::npos);
    auto main = Start("main", Host("main"));
    auto notRaw = main->LoadRawFileAsync("Assets/Common/shared.txt");
    ASSERT_TRUE(Wait(notRaw));
    EXPECT_NE(notRaw->Error().find("is not a raw file"), std::string::npos);
}

// Everything is downloaded first, so the recorded order of openings depends on the priorities and
// not on when downloads end.
TEST_F(PackageLoad, ForcedSyncOpeningAndPriorities) {
    auto main = Start("main", Host("main"));
    DownloadAll(*main);
    PackageSystem::SetForceSyncLoadBundle(true);
    auto level1 = main->LoadAssetAsync("Assets/Levels/1/map.bin");
    auto level2 = main->LoadAssetAsync("Assets/Levels/2/notes.txt", nullptr, 9);
    EXPECT_EQ(level1->Status(), EOperationStatus::Processing);
    EXPECT_TRUE(opener->syncOpens.empty());  // nothing starts inside the call
    ASSERT_TRUE(Wait(level1) && Wait(level2));
    EXPECT_EQ(level1->Status(), EOperationStatus::Succeeded) << level1->Error();
    EXPECT_EQ(level2->GetAssetObject<Engine::TextAsset>()->text(), "level two");
    // The later request of higher priority started first; every bundle opened synchronously.
    EXPECT_EQ(opener->syncOpens, (std::vector<std::string>{"common", "ui", "level2", "level1"}));
    EXPECT_TRUE(opener->asyncOpens.empty());
}

// Damages a cached bundle in a way the start-up pass does not notice, then checks that a load
// does, and that the file can be fetched again.
TEST_F(PackageLoad, DamagedCachedBundleIsRemovedAndFetchedAgain) {
    auto main = Start("main", Host("main"));
    DownloadAll(*main);
    const auto stored = tree.CacheFolder() / "BundleFiles" /
                        FileNameRules::StoredName(tree.Manifest().FindBundle("level1")->fileName, false);
    std::string bytes = ZKTest::ReadFile(stored);
    // Flipping one bit keeps the length and changes the SHA-256.
    bytes[bytes.size() - 10] ^= 0x40;  // same size: the verify pass at Middle keeps it
    tree.dir.Write(std::filesystem::relative(stored, tree.dir.Path()).string(), bytes);
    // The package system must start anew so that the verify pass runs over the damaged file; the
    // file is still there afterwards.
    Restart();
    main = Start("main", Host("main"));
    EXPECT_TRUE(std::filesystem::exists(stored));

    // The failed load also deletes the file. That is why the package then reports the location as
    // needing a download, and why the asynchronous load below can fetch a good copy.
    auto sync = main->LoadAssetSync("Assets/Levels/1/map.bin");
    EXPECT_NE(sync->Error().find("does not match the manifest's size and SHA-256 (removed from the cache)"),
              std::string::npos)
        << sync->Error();
    EXPECT_FALSE(std::filesystem::exists(stored));
    EXPECT_TRUE(main->IsNeedDownloadFromRemote("Assets/Levels/1/map.bin"));
    auto async = Loaded(*main, "Assets/Levels/1/map.bin");
    EXPECT_EQ(async->GetAssetObject<Engine::TextAsset>()->bytes(), PackageTest::PackageTree::LevelMap("1.0.0"));
    EXPECT_EQ(ZKTest::ReadFile(stored), ZKTest::ReadFile(tree.NetworkFolder() / tree.Manifest().FindBundle("level1")->fileName));
}

// Works on PackageCore and BundleLoader directly, since the failure kind and the loader's state
// are checked here and not only an error text.
TEST_F(PackageLoad, ASynchronousBundleLoadSaysWhyItFailed) {
    const auto manifest = tree.Manifest();
    const auto stored = [&](const char* bundle) {
        return tree.CacheFolder() / "BundleFiles" / FileNameRules::StoredName(manifest.FindBundle(bundle)->fileName, false);
    };
    // In the cache: level2 with one wrong byte (its size is right); level1 absent.
    std::string bytes = ZKTest::ReadFile(tree.NetworkFolder() / manifest.FindBundle("level2")->fileName);
    bytes[bytes.size() / 2] ^= 1;
    // Written before the core exists, so that its initialisation already finds the damaged file in
    // the cache.
    tree.dir.Write(std::filesystem::relative(stored("level2"), tree.dir.Path()).string(), bytes);

    auto core = std::make_shared<PackageCore>("main");
    auto init = core->InitializeAsync(Host("main"));
    ASSERT_TRUE(Wait(init));
    ASSERT_EQ(init->Status(), EOperationStatus::Succeeded) << init->Error();
    // Pairs the result of LoadSync with the state the loader is left in; a failure does not always
    // mean the state Failed.
    struct Case {
        const char* bundle;
        EBundleFailure kind;
        BundleLoader::EState state;
    };
    // A bundle that is absent leaves its loader in None, one that fails its hash check ends in
    // Failed, and ui loads from the app's built-in copy.
    for (const Case& c : {Case{"level1", EBundleFailure::Missing, BundleLoader::EState::None},
                          Case{"level2", EBundleFailure::Hash, BundleLoader::EState::Failed},
                          Case{"ui", EBundleFailure::None, BundleLoader::EState::Loaded}}) {
        SCOPED_TRACE(c.bundle);
        // Each case gets a new loader, so no state carries over from the one before.
        auto loader = std::make_shared<BundleLoader>(*core, *core->ActiveManifest()->FindBundle(c.bundle),
                                                     core->ActiveManifest()->BundleOffset(), false);
        const BundleResult loaded = loader->LoadSync();
        EXPECT_EQ(loaded.Kind(), c.kind) << loaded.Reason();
        EXPECT_EQ(loader->State(), c.state);
    }
    EXPECT_FALSE(std::filesystem::exists(stored("level2")));  // what failed its check left the cache
}

}  // namespace
