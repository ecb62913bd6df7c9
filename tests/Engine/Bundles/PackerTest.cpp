// The packer: the content-network tree, the app package's built-in copy, and refused descriptions.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "BundleTestSupport.h"
#include "Engine/Bundles/BuildinFileSystem.h"
#include "Engine/Bundles/BundleFile.h"
#include "Engine/Bundles/BundlePacker.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/HashStream.h"
#include "support/WithoutPermissionOverride.h"

using namespace Engine::Bundles;
using BundleTest::FilesIn;
using nlohmann::json;

// Packs a tree and reads it back with the engine's own classes, so the manifest, the bundle files
// and the app copy are checked against each other and not against stored samples.
TEST(BundlePack, WritesTheNetworkTreeAndTheAppCopy) {
    BundleTest::PackedTree tree;
    const auto main = tree.Manifest("main");
    EXPECT_EQ(main.BundleOffset(), 123u);
    for (const BundleInfo& b : main.Bundles()) {
        const auto path = tree.NetworkFolder() / b.fileName;
        // The digest is computed anew from the packed file with the manifest's offset of 123;
        // size, SHA-256 and CRC must all equal what the packer wrote into the manifest.
        const auto digest = HashStream::OfFile(path, 123);
        EXPECT_EQ(digest.size, b.size);
        EXPECT_EQ(digest.sha256, b.sha256);
        EXPECT_EQ(digest.crc32, b.crc);
        EXPECT_NO_THROW(BundleFile::Open(path, 123, b.crc)) << b.name;
    }
    // Passing nullopt opens the bundle without an expected CRC; the loop above has already opened
    // every bundle with one.
    auto level2 = BundleFile::Open(tree.NetworkFolder() / main.FindBundle("level2")->fileName, 123, std::nullopt);
    EXPECT_EQ(level2->Read(*level2->Find("Assets/Levels/2/notes.txt")), "level two");
    EXPECT_EQ(main.FindAsset("Assets/Levels/2/notes.txt")->type, "TextAsset");
    EXPECT_EQ(main.FindAsset("Assets/Levels/2/map.bin")->type, "Binary");
    EXPECT_EQ(main.FindAsset("Assets/UI/Login.prefab")->bundle, "ui");

    // Raw files are the files themselves, with their extension.
    const auto video = tree.Manifest("video");
    const BundleInfo& intro = *video.FindBundle("intro");
    EXPECT_EQ(intro.fileName.substr(intro.fileName.size() - 4), ".mp4");
    // A raw file is compared as a whole, so nothing may be put in front of it, unlike the bundles
    // of main with their offset.
    EXPECT_EQ(ZKTest::ReadFile(tree.NetworkFolder("video") / intro.fileName), ZKTest::ReadFile(tree.assets / "Video/intro.mp4"));

    // The app copy: the builtin-tagged bundles, the manifest files, the list and the public key.
    const auto appMain = tree.app / "Bundles/Android/main";
    json list = json::parse(ZKTest::ReadFile(appMain / BuildinFileSystem::kListFileName));
    EXPECT_EQ(list["version"], "1.0.0");
    // An ASSERT, because the lines below index into the list. The two entries are the bundles
    // tagged builtin, common and ui.
    ASSERT_EQ(list["files"].size(), 2u);
    EXPECT_EQ(list["files"][0]["bundle"], "common");
    EXPECT_EQ(list["files"][1]["bundle"], "ui");
    // Two bundles, the list and three manifest files make six. The public key is not among them,
    // as it lies one folder up, in Bundles.
    EXPECT_EQ(FilesIn(appMain).size(), 6u);
    EXPECT_EQ(ZKTest::ReadFile(tree.app / "Bundles" / BundlePacker::kPublicKeyFileName), tree.keys.publicKeyPem);

    // The same content packs to the same files.
    const auto before = FilesIn(tree.NetworkFolder());
    // Packs the same version again over the existing output. A file whose name came out
    // differently would appear as an extra entry in the listing.
    tree.Pack("1.0.0");
    EXPECT_EQ(FilesIn(tree.NetworkFolder()), before);
}

TEST(BundlePack, RefusesBadDescriptions) {
    ZKTest::TempDir dir;
    dir.Write("assets/a.txt", "a");
    dir.Write("assets/b.txt", "b");
    const auto keys = ManifestSignature::GenerateKeyPair();
    // Returns the error text, or an empty string when packing succeeds. The extra text goes right
    // after the version inside the package object, so it must begin with a comma; an empty key
    // selects the valid private key. Parsing and packing share one try block, so a refusal by
    // either counts, while an exception other than BundleError escapes and fails the test.
    auto packError = [&](const std::string& bundles, const std::string& extra = "", const std::string& key = "") {
        const std::string text = R"({"platform": "Android", "packages": [{"name": "main", "version": "1.0")" + extra +
                                 R"(, "bundles": )" + bundles + "}]}";
        try {
            BundlePacker::Pack(BundlePacker::Description::FromJson(text),
                               {dir / "assets", dir / "out", {}, key.empty() ? keys.privateKeyPem : key});
        } catch (const BundleError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // The baseline: a plain description packs without error, so the refusals below come from what
    // each case changes.
    EXPECT_EQ(packError(R"([{"name": "x", "assets": ["*.txt"]}])"), "");
    struct Case {
        std::string bundles, extra;
        const char* error;
    };
    // Each row breaks one rule. In the first, "*.txt" matches a.txt and b.txt, and bundle y names
    // a.txt again, so two bundles claim it. In the rawFiles row the same pattern gives one bundle
    // two files where a raw bundle must have exactly one.
    const std::vector<Case> cases = {
        {R"([{"name": "x", "assets": ["*.txt"]}, {"name": "y", "assets": ["a.txt"]}])", "", "claimed by bundles"},
        {R"([{"name": "x", "assets": ["missing.txt"]}])", "", "does not exist"},
        {R"([{"name": "x", "assets": ["*.png"]}])", "", "match no asset"},
        {R"([{"name": "x", "assets": ["../a.txt"]}])", "", "without \"..\""},
        {R"([{"name": "x", "assets": ["a.txt"], "dependencies": ["nope"]}])", "", "unknown bundle \"nope\""},
        {R"([{"name": "x", "assets": ["*.txt"]}])", R"(, "rawFiles": true)", "exactly one file"},
        {R"([{"name": "x", "assets": ["a.txt"]}])", R"(, "prefixSize": -1)", "prefixSize"},
        {R"([{"name": "x"}])", "", "lists no assets"},
        {R"({})", "", "no list \"bundles\""},
    };
    for (const auto& c : cases)
        EXPECT_NE(packError(c.bundles, c.extra).find(c.error), std::string::npos) << c.bundles << " -> " << packError(c.bundles, c.extra);
    // The description is good here and only the key is wrong: the public half of the pair is
    // passed where the private one belongs.
    EXPECT_NE(packError(R"([{"name": "x", "assets": ["a.txt"]}])", "", keys.publicKeyPem).find("not an Ed25519 private key"),
              std::string::npos);
    // Here the exception must come from FromJson itself, before anything is packed.
    EXPECT_THROW(BundlePacker::Description::FromJson(R"({"platform": "Android", "packages": [{"name": "m", "version": "1/2", "bundles": []}]})"),
                 BundleError);
}

// An asset the packer may not read is an error that names it, in a bundle and as a raw file alike.
TEST(BundlePack, RefusesAnAssetItCannotRead) {
    ZKTest::TempDir dir;
    dir.Write("assets/a.txt", "a");
    const auto locked = dir.Write("assets/locked.txt", "locked");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const auto keys = ManifestSignature::GenerateKeyPair();
    // Created after the files and keys are in place and kept until the test ends, so it covers
    // both rounds of the loop.
    ZKTest::WithoutPermissionOverride unprivileged;  // so that root cannot read it either
    // Tries the file first: where it can still be read, Pack would rightly succeed and the test
    // would prove nothing.
    if (std::ifstream(locked))
        GTEST_SKIP() << "the locked asset stays readable for this process (it may bypass permissions)";
    for (const char* rawFiles : {"false", "true"}) {
        const std::string text =
            std::string(R"({"platform": "Android", "packages": [{"name": "main", "version": "1.0", "rawFiles": )") +
            rawFiles + R"(, "bundles": [{"name": "x", "assets": ["locked.txt"]}]}]})";
        try {
            BundlePacker::Pack(BundlePacker::Description::FromJson(text),
                               {dir / "assets", dir / "out", {}, keys.privateKeyPem});
            // Reached only when Pack returned without throwing.
            ADD_FAILURE() << "packed an asset it cannot read (rawFiles " << rawFiles << ")";
        } catch (const BundleError& e) {
            // Compares the whole message, not a part of it, so both kinds of package must report
            // the same text with the full path.
            EXPECT_EQ(std::string(e.what()), "cannot read " + locked.string()) << "rawFiles " << rawFiles;
        }
    }
}
