// Manifest updates, the cache's verify pass and clear modes, and the built-in file system.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "BundleTestSupport.h"
#include "Engine/Bundles/BuildinFileSystem.h"
#include "Engine/Bundles/BundleFile.h"
#include "Engine/Bundles/BundleFileIO.h"
#include "Engine/Bundles/CacheFileSystem.h"
#include "Engine/Bundles/DevContentServer.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/ManifestSignature.h"
#include "Engine/Bundles/ManifestUpdater.h"

using namespace Engine::Bundles;
using BundleTest::FilesIn;
using nlohmann::json;

namespace {

// Gives each test a packed bundle tree, a local server over its content folder and a cache in the
// tree's data folder. Tests call Update to bring in a manifest and then DownloadAll to fetch its
// bundles; both pump the main queue until the operation reports itself done. Publish and
// PublishSigned plant manifest files on the server for later updates to accept or refuse.
class BundleCache : public ::testing::Test {
protected:
    // Comes first because server is built from tree.cdn. Members are destroyed in reverse order,
    // so the server is gone before the tree it serves.
    BundleTest::PackedTree tree;
    DevContentServer server{tree.cdn};
    BundleTest::MainQueue main;
    std::unique_ptr<CacheFileSystem> cache;
    // One entry for each address request, as the file name, "#" and the failure count, so a test
    // can tell a first try from a retry.
    std::vector<std::string> asked;

    void SetUp() override {
        server.Start();
        cache = std::make_unique<CacheFileSystem>(
            CacheFileSystemParameters{tree.data, "Android", "main", tree.keys.publicKeyPem, false});
    }

    // The returned function holds this and must not outlive the fixture. It reads the port on each
    // call, and the failure count changes only the log entry, so a retry goes to the same host.
    // The log has no lock and relies on the calls coming from the thread that runs the test.
    Downloader::RemoteAddress Address() {
        return [this](const std::string& file, int failures) {
            asked.push_back(file + "#" + std::to_string(failures));
            return tree.Url(server.Port()) + "/" + file;
        };
    }

    // Returns the updater once it is done, whether it succeeded or failed; callers check the
    // status. It uses EXPECT because the ASSERT macros return without a value and do not compile
    // in a function that returns one.
    std::unique_ptr<ManifestUpdater> Update(const std::string& version) {
        auto u = std::make_unique<ManifestUpdater>(*cache, version, Address(), main.Poster());
        u->Begin();
        EXPECT_TRUE(main.RunUntil([&] { return u->IsDone(); }));
        return u;
    }

    // Needs an active manifest, since it is dereferenced here, so a successful Update or
    // SetActiveManifest comes first. A failed ASSERT leaves only this helper; the calling test is
    // marked failed but goes on.
    void DownloadAll() {
        DownloaderOptions o;
        o.tempFolder = cache->TempFolder();
        Downloader d(cache->DownloadList(cache->Missing(*cache->ActiveManifest())), o, Address(), main.Poster());
        d.Begin();
        ASSERT_TRUE(main.RunUntil([&] { return d.IsDone(); }));
        ASSERT_EQ(d.Status(), EOperationStatus::Succeeded) << d.Error();
    }

    // Publishes manifest files for `version` of "main" on the server.
    void Publish(const std::string& version, const std::string& manifest, const std::string& hash,
                 const std::string& signature) {
        // The three texts are written as given, with no check that they belong together, so a case
        // can pair a manifest with a foreign hash or signature.
        const auto folder = tree.NetworkFolder();
        BundleFileIO::WriteAtomic(folder / FileNameRules::ManifestFileName("main", version), manifest, folder);
        BundleFileIO::WriteAtomic(folder / FileNameRules::HashFileName("main", version), hash, folder);
        BundleFileIO::WriteAtomic(folder / FileNameRules::SignatureFileName("main", version), signature, folder);
    }
    // Hash and signature are made from the very text published, with the tree's own key, so a
    // refusal can only come from what the manifest says.
    void PublishSigned(const std::string& version, const std::string& manifest) {
        Publish(version, manifest, PackageManifest::HashText(manifest),
                ManifestSignature::Sign(tree.keys.privateKeyPem, manifest));
    }
    std::string Network(const std::string& name) { return ZKTest::ReadFile(tree.NetworkFolder() / name); }
};

TEST_F(BundleCache, ManifestUpdateStoresVerifiedFilesAndActivatesThem) {
    auto u = Update("1.0.0");
    ASSERT_EQ(u->Status(), EOperationStatus::Succeeded) << u->Error();
    ASSERT_TRUE(cache->ActiveManifest());
    EXPECT_EQ(cache->ActiveManifest()->Version(), "1.0.0");
    EXPECT_EQ(FilesIn(cache->ManifestFolder()),
              (std::vector<std::string>{"main_1.0.0.hash", "main_1.0.0.manifest", "main_1.0.0.sig"}));
    EXPECT_TRUE(FilesIn(cache->TempFolder()).empty());
    // The order in which the three files are asked for is not part of the promise, so the log is
    // sorted before it is compared. Each "#0" shows a first try.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"main_1.0.0.hash#0", "main_1.0.0.manifest#0", "main_1.0.0.sig#0"}));

    // A version already cached and intact needs no network.
    const auto requests = server.TotalRequests();
    // With the active manifest taken away, the version check below proves that the second update
    // set it again and did not just find the old one in place.
    cache->SetActiveManifest(nullptr);
    auto again = Update("1.0.0");
    EXPECT_EQ(again->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(server.TotalRequests(), requests);
    EXPECT_EQ(cache->ActiveManifest()->Version(), "1.0.0");

    // Pre-download style: fetch another version without making it active.
    tree.Pack("2.0.0", 300 * 1024, false);
    ManifestUpdateOptions passive;
    passive.activate = false;
    // Built by hand because Update passes no options and so activates what it fetches.
    ManifestUpdater other(*cache, "2.0.0", Address(), main.Poster(), passive);
    other.Begin();
    ASSERT_TRUE(main.RunUntil([&] { return other.IsDone(); }));
    ASSERT_EQ(other.Status(), EOperationStatus::Succeeded) << other.Error();
    EXPECT_EQ(other.Manifest()->Version(), "2.0.0");
    EXPECT_EQ(cache->ActiveManifest()->Version(), "1.0.0");
}

// Each case breaks one rule on top of a good 1.0.0, then checks that the manifest folder, the
// active manifest and the temporary folder are as they were before the update.
TEST_F(BundleCache, RefusedManifestsChangeNothing) {
    ASSERT_EQ(Update("1.0.0")->Status(), EOperationStatus::Succeeded);
    const auto good = Network("main_1.0.0.manifest");
    // The signature made with this key is well formed, but it does not fit the public key the
    // cache was given.
    const auto other = ManifestSignature::GenerateKeyPair();
    // Changes only the version and the first bundle's file name. PublishSigned then signs the
    // result with the right key, leaving the file name as the one thing to refuse.
    auto withFile = [&](const std::string& file) {
        json j = json::parse(good);
        j["version"] = "6.0.0";
        j["bundles"][0]["file"] = file;
        return j.dump();
    };
    // Only kind is compared with the result. The text in what is shown when a check fails and is
    // not matched against the error.
    struct Case {
        const char* version;
        std::function<void()> publish;
        const char* what;  // names the case
        EBundleFailure kind;
    };
    // The publish functions capture this test's locals by reference, so they may run only inside
    // this function.
    const std::vector<Case> cases = {
        {"5.0.0",
         [&] {
             json j = json::parse(good);
             j["version"] = "5.0.0";
             const std::string m = j.dump();
             Publish("5.0.0", m, PackageManifest::HashText(m), ManifestSignature::Sign(other.privateKeyPem, m));
         },
         "signature does not match", EBundleFailure::Signature},
        {"6.0.0", [&] { PublishSigned("6.0.0", withFile("../x")); }, "contains \"..\"", EBundleFailure::Format},
        {"6.0.0", [&] { PublishSigned("6.0.0", withFile("/etc/x")); }, "is absolute", EBundleFailure::Format},
        {"9.0.0",  // the signed manifest of 1.0.0 passed off as 9.0.0
         [&] { Publish("9.0.0", good, Network("main_1.0.0.hash"), Network("main_1.0.0.sig")); },
         "not of \"9.0.0\"", EBundleFailure::Format},
        {"1.0.0-video",  // another package's signed manifest
         [&] {
             const auto v = tree.NetworkFolder("video");
             Publish("1.0.0-video", ZKTest::ReadFile(v / "video_1.0.0.manifest"), ZKTest::ReadFile(v / "video_1.0.0.hash"),
                     ZKTest::ReadFile(v / "video_1.0.0.sig"));
         },
         "not of \"main\"", EBundleFailure::Format},
        {"7.0.0", [&] { Publish("7.0.0", good, PackageManifest::HashText("x"), Network("main_1.0.0.sig")); },
         "does not match the hash file", EBundleFailure::Hash},
        {"8.0.0", [] {}, "HTTP status 404", EBundleFailure::HttpStatus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both 6.0.0 cases write the same three files, so publishing has to happen right before
        // the update. For 8.0.0 nothing is published and the server has no file to answer with.
        c.publish();
        auto u = Update(c.version);
        EXPECT_EQ(u->Status(), EOperationStatus::Failed);
        EXPECT_EQ(u->Failure().Kind(), c.kind) << u->Error();
        EXPECT_EQ(FilesIn(cache->ManifestFolder()),
                  (std::vector<std::string>{"main_1.0.0.hash", "main_1.0.0.manifest", "main_1.0.0.sig"}));
        EXPECT_EQ(cache->ActiveManifest()->Version(), "1.0.0");
        EXPECT_TRUE(FilesIn(cache->TempFolder()).empty());
    }
    EXPECT_FALSE(std::filesystem::exists(cache->Root() / "x"));
    // This is where the bundle folder joined with "../x" would lead.
    EXPECT_FALSE(std::filesystem::exists(cache->BundleFolder().parent_path() / "x"));
    // The version becomes part of the manifest's file names, so a path step in it has to be
    // refused as well.
    EXPECT_EQ(Update("../1.0.0")->Status(), EOperationStatus::Failed);
}

// The levels are run from weakest to strongest on the same files, and each pass deletes what it
// drops. Of four bundles, Low drops none, Middle drops ui for its size, and High checks the
// remaining three and drops level1 for its content, which leaves two missing.
TEST_F(BundleCache, VerifyDropsFilesThatFailTheirLevelAndCleansTemporaryFiles) {
    ASSERT_EQ(Update("1.0.0")->Status(), EOperationStatus::Succeeded);
    DownloadAll();
    // A reference into the active manifest: it must stay active for as long as m is used.
    const auto& m = *cache->ActiveManifest();
    // ui loses its last byte; level1 gets one wrong byte and keeps its size.
    const auto ui = cache->BundlePath(*m.FindBundle("ui"));
    std::filesystem::resize_file(ui, m.FindBundle("ui")->size - 1);
    const auto level1 = cache->BundlePath(*m.FindBundle("level1"));
    std::string bytes = ZKTest::ReadFile(level1);
    // Flipping one bit changes the byte whatever its value was, and the length stays the same, so
    // a size check cannot notice it.
    bytes[bytes.size() / 2] ^= 1;
    // Write takes a path relative to the test folder, so the absolute cache path is converted
    // first.
    tree.dir.Write(std::filesystem::relative(level1, tree.dir.Path()).string(), bytes);

    EXPECT_EQ(cache->Verify(EVerifyLevel::Low).dropped, 0);
    EXPECT_EQ(cache->Verify(EVerifyLevel::Middle).dropped, 1);
    EXPECT_FALSE(std::filesystem::exists(ui));
    EXPECT_TRUE(std::filesystem::exists(level1));
    const auto high = cache->Verify(EVerifyLevel::High);
    EXPECT_EQ(high.checked, 3);
    EXPECT_EQ(high.dropped, 1);
    EXPECT_FALSE(std::filesystem::exists(level1));
    EXPECT_EQ(cache->Missing(m).size(), 2u);

    const auto temp = cache->TempFolder();
    const std::string level2Part = m.FindBundle("level2")->fileName + ".part";
    tree.dir.Write(std::filesystem::relative(temp / level2Part, tree.dir.Path()).string(), "partial");
    tree.dir.Write(std::filesystem::relative(temp / "gone.bundle.part", tree.dir.Path()).string(), "stale");
    tree.dir.Write(std::filesystem::relative(temp / "main_1.0.0.manifest.1-1.fetched", tree.dir.Path()).string(), "x");
    const auto busy = tree.dir.Write(std::filesystem::relative(temp / "busy.part", tree.dir.Path()).string(), "y");
    // A flock lock belongs to the open file description, so another open of busy.part conflicts
    // with it even inside this process. That stands in for a download still writing the file.
    const int fd = ::open(busy.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const auto report = cache->Verify(EVerifyLevel::Low);
    ::close(fd);
    // Of the four temporary files only the ".fetched" one goes. The three partial files stay, one
    // of them because it is locked.
    EXPECT_EQ(report.tempRemoved, 1);
    // A partial file of a bundle another version names stays for that version's download to resume.
    EXPECT_EQ(FilesIn(temp), (std::vector<std::string>{"busy.part", "gone.bundle.part", level2Part}));
    // A clear of unused bundle files keeps only what the active manifest names (busy.part is free by now).
    EXPECT_TRUE(cache->Clear(EFileClearMode::ClearUnusedBundleFiles).Succeeded());
    EXPECT_EQ(FilesIn(temp), (std::vector<std::string>{level2Part}));
}

TEST_F(BundleCache, TheStartUpPassRemovesLinksAndKeepsWhatTheyPointTo) {
    const auto m = tree.Manifest();
    // The manifest is made active directly; this test needs no update and no request to the
    // server.
    cache->SetActiveManifest(std::make_shared<const PackageManifest>(m));
    // The linked copy holds exactly the right bytes, so a hash check alone would accept it. Being
    // a link is the only ground for dropping it.
    const std::string level1 = ZKTest::ReadFile(tree.NetworkFolder() / m.FindBundle("level1")->fileName);
    const auto outsideCopy = tree.dir.Write("outside/level1.bin", level1);
    const auto outsidePart = tree.dir.Write("outside/part.bin", level1.substr(0, 1000));
    std::filesystem::create_directories(cache->BundleFolder());
    // Nothing has been downloaded yet, so the folders are created before links are put into them.
    std::filesystem::create_directories(cache->TempFolder());
    const auto linkedBundle = cache->BundlePath(*m.FindBundle("level1"));
    const auto linkedPart = cache->TempFolder() / (m.FindBundle("level2")->fileName + ".part");
    std::filesystem::create_symlink(outsideCopy, linkedBundle);
    std::filesystem::create_symlink(outsidePart, linkedPart);
    std::filesystem::create_directory(cache->TempFolder() / "folder.part");
    EXPECT_FALSE(cache->IsCached(*m.FindBundle("level1")));  // a link is not a cached file

    const auto report = cache->Verify(EVerifyLevel::High);
    EXPECT_EQ(report.dropped, 1);
    // symlink_status looks at the name itself. Without it, a link left behind whose target had
    // been deleted would count as not existing.
    for (const auto& path : {linkedBundle, linkedPart, cache->TempFolder() / "folder.part"})
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path))) << path;
    // Removing a link must leave its target's bytes alone, for the bundle and the partial file
    // alike.
    EXPECT_EQ(ZKTest::ReadFile(outsideCopy), level1);
    EXPECT_EQ(ZKTest::ReadFile(outsidePart), level1.substr(0, 1000));
}

// The file counts follow from one changed bundle: 1.0.0 stores four files, 2.0.0 adds its own
// common bundle for five, and clearing the unused ones brings it back to four.
TEST_F(BundleCache, ClearModesRemoveOnlyWhatTheyName) {
    ASSERT_EQ(Update("1.0.0")->Status(), EOperationStatus::Succeeded);
    DownloadAll();
    // Taken while 1.0.0 is active; after the second update FindBundle("common") gives the new file
    // instead.
    const auto common1 = cache->BundlePath(*cache->ActiveManifest()->FindBundle("common"));
    tree.Pack("2.0.0", 300 * 1024, false);  // changes the common bundle only
    ASSERT_EQ(Update("2.0.0")->Status(), EOperationStatus::Succeeded);
    DownloadAll();
    EXPECT_EQ(FilesIn(cache->BundleFolder()).size(), 5u);

    EXPECT_TRUE(cache->Clear(EFileClearMode::ClearUnusedBundleFiles).Succeeded());
    EXPECT_EQ(FilesIn(cache->BundleFolder()).size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(common1));
    EXPECT_TRUE(cache->Missing(*cache->ActiveManifest()).empty());

    EXPECT_TRUE(cache->Clear(EFileClearMode::ClearUnusedManifestFiles).Succeeded());
    EXPECT_EQ(FilesIn(cache->ManifestFolder()),
              (std::vector<std::string>{"main_2.0.0.hash", "main_2.0.0.manifest", "main_2.0.0.sig"}));
    // 2.0.0 is the active version here, so this mode goes by the version it is given and does not
    // spare the active one.
    EXPECT_TRUE(cache->Clear(EFileClearMode::ClearManifestFilesOfVersion, "2.0.0").Succeeded());
    EXPECT_TRUE(FilesIn(cache->ManifestFolder()).empty());
    EXPECT_EQ(cache->Clear(EFileClearMode::ClearManifestFilesOfVersion, "../2.0.0").Kind(), EBundleFailure::Refused);
    cache->SetActiveManifest(nullptr);
    // Without an active manifest nothing says which bundles are in use. The clear is refused, and
    // the count below shows that it did not take every file as unused.
    EXPECT_EQ(cache->Clear(EFileClearMode::ClearUnusedBundleFiles).Kind(), EBundleFailure::Refused) << "no active manifest";
    EXPECT_EQ(FilesIn(cache->BundleFolder()).size(), 4u);
}

// Covers the app's own files from their list to an opened bundle, then the copy of their manifest
// into the cache, and last the lists that Load has to refuse.
TEST_F(BundleCache, BuiltinFilesServeBundlesAndCopyTheirManifest) {
    BuildinFileSystem buildin({tree.app, "Android", "main", tree.keys.publicKeyPem, false, true});
    ASSERT_TRUE(buildin.Load().Succeeded());
    ASSERT_TRUE(buildin.HasList());
    EXPECT_EQ(buildin.Version(), "1.0.0");
    auto loaded = buildin.LoadManifest();
    ASSERT_TRUE(loaded.Succeeded()) << loaded.Reason();
    const auto& manifest = loaded.Value();
    const BundleInfo& ui = *manifest->FindBundle("ui");
    EXPECT_TRUE(buildin.Contains(ui));
    EXPECT_TRUE(buildin.Contains(*manifest->FindBundle("common")));
    // The app ships only some of the manifest's bundles, so naming a bundle in the manifest is not
    // enough for Contains.
    EXPECT_FALSE(buildin.Contains(*manifest->FindBundle("level1")));
    EXPECT_EQ(buildin.BundlePath(ui).filename().string(), FileNameRules::StoredName(ui.fileName, false));
    // The built-in bundle opens at the package's offset with the manifest's CRC.
    auto bundle = BundleFile::Open(buildin.BundlePath(ui), manifest->BundleOffset(), ui.crc);
    EXPECT_NE(bundle->Find("Assets/UI/Login.prefab"), nullptr);

    EXPECT_TRUE(buildin.CopyManifestToCache(*cache).Succeeded());
    // Loaded straight from the cache with no update run, so it can only be the copy made above.
    auto cached = cache->LoadManifest("1.0.0");
    ASSERT_TRUE(cached.Succeeded()) << cached.Reason();
    // With APPEND_FILE_EXTENSION the cache keeps the extension.
    CacheFileSystem withExtension({tree.data, "Android", "main", tree.keys.publicKeyPem, true});
    EXPECT_EQ(withExtension.BundlePath(ui).filename().string(), ui.fileName);

    // A damaged list is refused; a file name in it that leaves the folder too.
    const auto list = buildin.Root() / BuildinFileSystem::kListFileName;
    json j = json::parse(ZKTest::ReadFile(list));
    // The list stays well-formed JSON and only the first file name is bad, so this tests the name
    // check and not the parser.
    j["files"][0]["file"] = "../../x";
    BundleFileIO::WriteAtomic(list, j.dump(), buildin.Root());
    EXPECT_EQ(buildin.Load().Kind(), EBundleFailure::Format);
    // The first Load succeeded, so this also shows that a failed Load does not keep the earlier
    // list.
    EXPECT_FALSE(buildin.HasList());
    BundleFileIO::WriteAtomic(list, "{", buildin.Root());
    EXPECT_EQ(buildin.Load().Kind(), EBundleFailure::Format);
    // Past its nesting limit, or naming another package at length: refused, the reason short.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string longName = std::string(100000, 'p');
    // The first text is valid JSON apart from its depth of 100000 arrays; the second is shallow,
    // with a package name of 100000 letters.
    for (const std::string& bad : {R"({"package": "main", "x": )" + deep + "}",
                                   R"({"package": ")" + longName + R"(", "version": "1.0.0", "files": []})"}) {
        BundleFileIO::WriteAtomic(list, bad, buildin.Root());
        auto refused = buildin.Load();
        EXPECT_EQ(refused.Kind(), EBundleFailure::Format);
        // A reason that quoted the whole name would be over 100000 characters long.
        EXPECT_LT(refused.Reason().size(), 400u);
    }
    // No list: no built-in files, no error.
    BuildinFileSystem none({tree.app, "Android", "absent", tree.keys.publicKeyPem, false, false});
    EXPECT_TRUE(none.Load().Succeeded());
    EXPECT_FALSE(none.HasList());
}

}  // namespace
