// Manifests, signatures, the bundle container, file-name rules, globs and platform names.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BundleTestSupport.h"
#include "Engine/Bundles/BundleFile.h"
#include "Engine/Bundles/BundleTypes.h"
#include "Engine/Bundles/FileNameRules.h"
#include "Engine/Bundles/HashStream.h"
#include "Engine/Bundles/ManifestSignature.h"
#include "Engine/Bundles/PackageManifest.h"
#include "Engine/Bundles/PathGlob.h"
#include "Engine/Bundles/PlatformName.h"

using namespace Engine::Bundles;
using nlohmann::json;

namespace {

// Has the form of a SHA-256 digest, 64 lowercase hex digits. The manifest tests hash no bundle
// content, so the form is all that counts.
const std::string kSha(64, 'a');

// A valid manifest that each test gets as a fresh copy and may change. `top` needs `mid` and
// `base`, and `mid` needs `base`; `top` lists `mid` first, so the listed order differs from the
// dependency order. Every size, 500, lies above the bundle offset of 123.
json GoodManifest() {
    // nlohmann::json turns a braced list into an object when every element is a pair that begins
    // with a string, and into an array otherwise. That is why {"base"} becomes an array holding
    // one name.
    return json{{"format", 1},
                {"package", "main"},
                {"version", "2.0"},
                {"bundleOffset", 123},
                {"bundles",
                 {{{"name", "base"}, {"file", "base_1.bundle"}, {"size", 500}, {"crc", 7}, {"sha256", kSha}},
                  {{"name", "mid"}, {"file", "mid_1.bundle"}, {"size", 500}, {"crc", 7}, {"sha256", kSha},
                   {"dependencies", {"base"}}},
                  {{"name", "top"}, {"file", "top_1.bundle"}, {"size", 500}, {"crc", 7}, {"sha256", kSha},
                   {"tags", {"dlc"}}, {"dependencies", {"mid", "base"}}}}},
                {"assets", {{{"location", "Assets/Top.prefab"}, {"bundle", "top"}, {"type", "SceneObject"}}}}};
}

// Returns the reason for a refusal, or an empty text when the manifest parses. A search for an
// expected reason finds nothing in the empty text, so a manifest accepted by mistake fails such a
// check. Exceptions of other types pass through and fail the test.
std::string ParseError(const std::string& text, const std::string& package = "main", const std::string& version = "2.0") {
    try {
        PackageManifest::Parse(text, package, version);
    } catch (const BundleError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(BundleManifest, ParsesAndOrdersDependenciesFirst) {
    const auto m = PackageManifest::Parse(GoodManifest().dump(), "main", "2.0");
    EXPECT_EQ(m.BundleOffset(), 123u);
    std::vector<std::string> names;
    for (const auto* b : m.BundlesOfLocation("Assets/Top.prefab")) names.push_back(b->name);
    // `base` is reached twice, directly from `top` and through `mid`, but is listed once and ahead
    // of both bundles that need it.
    EXPECT_EQ(names, (std::vector<std::string>{"base", "mid", "top"}));
    // A location that the manifest does not know gives an empty list and does not throw.
    EXPECT_TRUE(m.BundlesOfLocation("Assets/Unknown").empty());
    // What the manifest writes, it reads back unchanged.
    EXPECT_EQ(PackageManifest::Parse(m.ToJson(), "main", "2.0").ToJson(), m.ToJson());
}

// A walk that made one nested call per link could exhaust the stack at this depth, so the length
// itself is what is tested, both for the cycle check in the constructor and for the lookup.
TEST(BundleManifest, ADependencyChainOfAnyLengthIsCheckedAndWalked) {
    constexpr size_t kDepth = 100000;
    ManifestData data;
    data.package = "main";
    data.version = "1";
    for (size_t i = 0; i < kDepth; ++i) {
        BundleInfo b;
        b.name = "b" + std::to_string(i);
        b.fileName = b.name + ".bundle";
        b.size = 1;
        b.sha256 = kSha;
        // Each bundle depends on the next: b0 needs b1, and so on up to b99999, which needs
        // nothing and ends the chain.
        if (i + 1 < kDepth) b.dependencies = {"b" + std::to_string(i + 1)};
        data.bundles.push_back(std::move(b));
    }
    data.assets.push_back(AssetInfo{"Assets/Top.txt", "b0", "TextAsset", ""});
    const PackageManifest m(data);
    const auto bundles = m.BundlesOfLocation("Assets/Top.txt");
    ASSERT_EQ(bundles.size(), kDepth);
    // Dependencies come first, so the list runs backwards from b99999 to b0, the bundle that holds
    // the asset.
    EXPECT_EQ(bundles.front()->name, "b" + std::to_string(kDepth - 1));
    EXPECT_EQ(bundles.back()->name, "b0");

    data.bundles.back().dependencies = {"b0"};  // closes the chain into a cycle
    // The constructor checks the data itself, so a manifest built in memory is held to the cycle
    // rule without passing through Parse.
    EXPECT_THROW(PackageManifest{data}, BundleError);
}

TEST(BundleManifest, RefusesBadManifestsWithAClearReason) {
    // One change to a good manifest and a part of the reason it must give; `what` only labels a
    // failed check.
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        const char* expected;
    };
    // Some rows turn on a limit or a comparison. Size 100 is below the offset 123, and 1 << 33 is
    // 8589934592, above the 32-bit maximum of 4294967295. "BASE_1.bundle" clashes with
    // "base_1.bundle" because case is ignored. "base_1.mp4" clashes because both names are stored
    // as "base_1" once the extension is dropped. The cycle row makes `base` need `top`, which
    // already needs `base`.
    const std::vector<Case> cases = {
        {"parent folder", [](json& j) { j["bundles"][0]["file"] = "../x"; }, "contains \"..\""},
        {"absolute", [](json& j) { j["bundles"][0]["file"] = "/etc/x"; }, "is absolute"},
        {"backslash", [](json& j) { j["bundles"][0]["file"] = "a\\b"; }, "backslash"},
        {"sub folder", [](json& j) { j["bundles"][0]["file"] = "sub/x"; }, "leaves its folder"},
        {"empty file", [](json& j) { j["bundles"][0]["file"] = ""; }, "file name is empty"},
        {"reserved", [](json& j) { j["bundles"][0]["file"] = "main_2.0.manifest"; }, "reserved suffix"},
        {"negative size", [](json& j) { j["bundles"][0]["size"] = -1; }, "\"size\" is negative"},
        {"fractional size", [](json& j) { j["bundles"][0]["size"] = 1.5; }, "not a whole number"},
        {"size below offset", [](json& j) { j["bundles"][0]["size"] = 100; }, "smaller than the bundle offset"},
        {"crc too large", [](json& j) { j["bundles"][0]["crc"] = 1ll << 33; }, "\"crc\" is too large"},
        {"missing sha", [](json& j) { j["bundles"][0].erase("sha256"); }, "has no \"sha256\""},
        {"bad sha", [](json& j) { j["bundles"][0]["sha256"] = "XYZ"; }, "64 lowercase hex"},
        {"missing bundles", [](json& j) { j.erase("bundles"); }, "has no \"bundles\""},
        {"unknown dependency", [](json& j) { j["bundles"][1]["dependencies"] = {"nope"}; }, "unknown bundle \"nope\""},
        {"self dependency", [](json& j) { j["bundles"][0]["dependencies"] = {"base"}; }, "depends on itself"},
        {"cycle", [](json& j) { j["bundles"][0]["dependencies"] = {"top"}; }, "form a cycle"},
        {"duplicate name", [](json& j) { j["bundles"][1]["name"] = "base"; }, "two bundles are named"},
        {"duplicate file", [](json& j) { j["bundles"][1]["file"] = "BASE_1.bundle"; }, "used by another bundle"},
        {"extension twins", [](json& j) { j["bundles"][1]["file"] = "base_1.mp4"; }, "only in its extension"},
        {"asset bundle", [](json& j) { j["assets"][0]["bundle"] = "nope"; }, "unknown bundle \"nope\""},
        {"foreign package", [](json& j) { j["package"] = "video"; }, "not of \"main\""},
        {"older version", [](json& j) { j["version"] = "1.0"; }, "not of \"2.0\""},
        {"bad package name", [](json& j) { j["package"] = "../main"; }, "not of \"main\""},
        {"format", [](json& j) { j["format"] = 2; }, "unsupported manifest format"},
    };
    for (const auto& c : cases) {
        // A new copy for each row keeps one change from hiding or causing the reason of the next.
        json j = GoodManifest();
        c.change(j);
        // The streamed message is evaluated only when the check fails, so the second parse does
        // not run for a row that passes.
        EXPECT_NE(ParseError(j.dump()).find(c.expected), std::string::npos) << c.what << ": " << ParseError(j.dump());
    }
    // Broken JSON and valid JSON of the wrong kind have separate reasons: the first text ends too
    // early, the second is a complete array.
    EXPECT_NE(ParseError("{\"format\": 1,").find("not valid JSON"), std::string::npos);
    EXPECT_NE(ParseError("[]").find("not a JSON object"), std::string::npos);
    // Outside input however it is signed: nesting checked while parsing, and every reason short.
    std::string deep = GoodManifest().dump();
    // Inserted just before the closing brace, so the text stays valid JSON with balanced brackets
    // and its depth is the only thing wrong with it.
    deep.insert(deep.size() - 1, ",\"x\":" + std::string(100000, '[') + std::string(100000, ']'));
    EXPECT_NE(ParseError(deep).find("nests deeper than its limit of 64 levels"), std::string::npos);
    json longName = GoodManifest();
    // The unknown bundle name would normally be quoted in the reason. At 100000 characters it has
    // to be shortened to stay under the limit of 400.
    longName["assets"][0]["bundle"] = std::string(100000, 'b');
    EXPECT_LT(ParseError(longName.dump()).size(), 400u);
    // Here the long text is a string that is never closed, so the bound must also hold for reasons
    // that come from the JSON parser.
    EXPECT_LT(ParseError("{\"format\": \"" + std::string(100000, 'f')).size(), 400u);
}

// Verify throws on failure, while Check takes the same arguments and returns a result whose kind
// tells which step refused. The signature is made over the manifest bytes, not over the hash text.
TEST(BundleManifest, VerifyChecksHashAndSignature) {
    const auto keys = ManifestSignature::GenerateKeyPair();
    const auto other = ManifestSignature::GenerateKeyPair();
    const std::string bytes = GoodManifest().dump();
    const std::string hash = PackageManifest::HashText(bytes);
    const std::string sig = ManifestSignature::Sign(keys.privateKeyPem, bytes);
    EXPECT_NO_THROW(PackageManifest::Verify(bytes, hash, sig, keys.publicKeyPem, "main", "2.0"));

    std::string tampered = bytes;
    // Flips the lowest bit of one byte in the middle, so the length stays the same and only the
    // content differs.
    tampered[tampered.size() / 2] ^= 1;
    EXPECT_THROW(PackageManifest::Verify(tampered, hash, sig, keys.publicKeyPem, "main", "2.0"), BundleError);
    struct Case {
        const char* what;
        std::string bytes, hash, signature, key, version;
        EBundleFailure kind;
    };
    const std::string otherSig = ManifestSignature::Sign(other.privateKeyPem, bytes);
    // The kinds also fix the order of the steps. Changed bytes break both the hash and the
    // signature but are reported as Hash, so the hash is compared first. With the hash recomputed,
    // the same bytes reach the signature step and fail there. The last row passes both steps and
    // is refused because its content says version 2.0 when 3.0 was asked for.
    const Case cases[] = {
        {"bytes changed", tampered, hash, sig, keys.publicKeyPem, "2.0", EBundleFailure::Hash},
        // An attacker who also rewrites the hash file still lacks the key.
        {"hash rewritten too", tampered, PackageManifest::HashText(tampered), sig, keys.publicKeyPem, "2.0",
         EBundleFailure::Signature},
        {"another key signed", bytes, hash, otherSig, keys.publicKeyPem, "2.0", EBundleFailure::Signature},
        {"signature not hex", bytes, hash, "abc", keys.publicKeyPem, "2.0", EBundleFailure::Signature},
        {"key not a key", bytes, hash, sig, "not a key", "2.0", EBundleFailure::Signature},
        {"hash file not a hash", bytes, "xyz\n", sig, keys.publicKeyPem, "2.0", EBundleFailure::Format},
        {"signed, of another version", bytes, hash, sig, keys.publicKeyPem, "3.0", EBundleFailure::Format},
    };
    for (const Case& c : cases) {
        auto checked = PackageManifest::Check(c.bytes, c.hash, c.signature, c.key, "main", c.version);
        EXPECT_EQ(checked.Kind(), c.kind) << c.what << ": " << checked.Reason();
    }
    EXPECT_TRUE(PackageManifest::Check(bytes, hash, sig, keys.publicKeyPem, "main", "2.0").Succeeded());
    // Signing needs the private key; a public key in its place throws and yields no signature.
    EXPECT_THROW(ManifestSignature::Sign(keys.publicKeyPem, bytes), BundleError);
}

// Bad input of any of these kinds comes back as a result with a reason, not as an exception, so
// callers can test the kind without a try block.
TEST(BundleManifest, ASignatureCheckSaysSuccessOrASignatureFailure) {
    const auto keys = ManifestSignature::GenerateKeyPair();
    const std::string data = "manifest bytes";
    const std::string signature = ManifestSignature::Sign(keys.privateKeyPem, data);
    EXPECT_TRUE(ManifestSignature::Verify(keys.publicKeyPem, data, signature).Succeeded());
    for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
             {keys.publicKeyPem, data + "!"}, {keys.publicKeyPem, "x"}, {"not a key", data}}) {
        // The text "x" serves as a marker that selects "zz", which is not hex, as the signature.
        // The three rounds therefore cover changed data, a malformed signature and an unusable
        // key.
        const auto result = ManifestSignature::Verify(key, text, text == "x" ? "zz" : signature);
        EXPECT_EQ(result.Kind(), EBundleFailure::Signature) << text;
        EXPECT_FALSE(result.Reason().empty());
    }
}

TEST(BundleContainer, OpensAtOffsetWithCrcAndRefusesDamage) {
    ZKTest::TempDir dir;
    const auto a = dir.Write("a.txt", "alpha");
    const auto b = dir.Write("b.bin", BundleTest::RandomBytes(70000, 9));
    const auto empty = dir.Write("e", "");
    // Bytes placed ahead of the container. Whoever opens the file must pass the same length, 123,
    // as the offset.
    const std::string prefix(123, 'P');
    const auto path = dir / "x.bundle";
    BundleFile::Write(path, prefix, {{"Assets/a.txt", "TextAsset", a}, {"Assets/b.bin", "Binary", b}, {"Assets/e", "Binary", empty}});
    // Hashing starts after the 123 prefix bytes, so this CRC covers the container alone and is the
    // value that Open compares.
    const auto digest = HashStream::OfFile(path, 123);

    auto bundle = BundleFile::Open(path, 123, digest.crc32);
    ASSERT_EQ(bundle->Entries().size(), 3u);
    EXPECT_EQ(bundle->Read(*bundle->Find("Assets/a.txt")), "alpha");
    EXPECT_EQ(bundle->Read(*bundle->Find("Assets/b.bin")), ZKTest::ReadFile(b));
    // An entry without content is still listed and found, and reads as an empty text.
    EXPECT_EQ(bundle->Read(*bundle->Find("Assets/e")), "");
    EXPECT_EQ(bundle->Find("Assets/b.bin")->type, "Binary");

    // Gives the reason why Open refused, or an empty text if it succeeded. Passing no CRC leaves
    // that comparison out, so the damage cases below reach the checks on the structure.
    auto error = [&](const std::filesystem::path& p, uint64_t offset, std::optional<uint32_t> crc) {
        try {
            BundleFile::Open(p, offset, crc);
        } catch (const BundleError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // Changing one bit of the expected CRC is enough to refuse an intact file.
    EXPECT_NE(error(path, 123, digest.crc32 ^ 1).find("CRC mismatch"), std::string::npos);
    // Offset 0 points at the 'P' bytes of the prefix, where no container begins.
    EXPECT_NE(error(path, 0, std::nullopt).find("bad magic"), std::string::npos);
    std::string bytes = ZKTest::ReadFile(path);
    // Takes ten bytes off the end. The prefix and the start of the container stay whole, so the
    // loss shows only when the recorded extents are compared with the real file size.
    dir.Write("cut.bundle", bytes.substr(0, bytes.size() - 10));
    EXPECT_NE(error(dir / "cut.bundle", 123, std::nullopt).find("do not match the file size"), std::string::npos);
    std::string badIndex = bytes;
    badIndex[123 + 32] = '\x7f';  // first location length far beyond the index
    dir.Write("index.bundle", badIndex);
    EXPECT_NE(error(dir / "index.bundle", 123, std::nullopt).find("index"), std::string::npos);
    EXPECT_NE(error(dir / "absent", 0, std::nullopt).find("cannot open"), std::string::npos);

    // The CRC alone is the CRC that the stream and the file digest compute.
    EXPECT_EQ(HashStream::Crc32("123456789"), 0xCBF43926u);
    // Empty input has a CRC of 0, so a zero is a possible checksum and not a sign that none was
    // computed.
    EXPECT_EQ(HashStream::Crc32(""), 0u);
    // Skipping the prefix by hand gives the same CRC as OfFile with offset 123.
    EXPECT_EQ(HashStream::Crc32(std::string_view(bytes).substr(123)), digest.crc32);
    HashStream stream;
    // The content is longer than 70000 bytes, so both parts hold data and the running CRC has to
    // carry over from one update to the next.
    stream.Update(bytes.substr(0, 1000));
    stream.Update(bytes.substr(1000));
    EXPECT_EQ(HashStream::Crc32(bytes), stream.Crc32());
}

// A file name must be one plain path component. Separators, "." and "..", spaces, colons and line
// breaks are refused, while a name without an extension is accepted.
TEST(BundleNames, FileNameRulesAndStoredNames) {
    for (const char* good : {"a.bundle", "ui_login_0123.bundle", "x+y-z.mp4", "noext"})
        EXPECT_TRUE(FileNameRules::CheckFileName(good).Succeeded()) << good;
    for (const char* bad : {"", "/etc/x", "../x", "a/../b", "a\\b", "sub/x", ".", "..", "a b", "c:x", "a\nb"})
        EXPECT_EQ(FileNameRules::CheckFileName(bad).Kind(), EBundleFailure::Refused) << bad;
    // Every character is allowed, so the length of 201 alone causes the refusal.
    EXPECT_TRUE(FileNameRules::CheckFileName(std::string(201, 'a')).Failed());
    // The flag decides whether the extension stays in the stored name. When it is dropped,
    // "ui_1.bundle" and "ui_1.mp4" would both become "ui_1", which is why a manifest may not hold
    // two such files.
    EXPECT_EQ(FileNameRules::StoredName("ui_1.bundle", false), "ui_1");
    EXPECT_EQ(FileNameRules::StoredName("ui_1.bundle", true), "ui_1.bundle");
    EXPECT_EQ(FileNameRules::StoredName("noext", false), "noext");
    // The three names share the stem package_version and differ in their suffix. A bundle called
    // "main_2.0.manifest" is refused above because that suffix is reserved.
    EXPECT_EQ(FileNameRules::ManifestFileName("main", "1.2"), "main_1.2.manifest");
    EXPECT_EQ(FileNameRules::HashFileName("main", "1.2"), "main_1.2.hash");
    EXPECT_EQ(FileNameRules::SignatureFileName("main", "1.2"), "main_1.2.sig");
}

TEST(BundleNames, GlobsAndPlatformNames) {
    struct Case {
        const char* pattern;
        const char* path;
        bool match;
    };
    for (const Case& c : std::vector<Case>{{"Assets/**", "Assets/a/b/c.txt", true},
                                           {"Assets/**/*.txt", "Assets/c.txt", true},
                                           {"Assets/*", "Assets/a/b.txt", false},
                                           {"Assets/*.png", "Assets/a.png", true},
                                           {"Assets/?.png", "Assets/ab.png", false},
                                           {"**", "x", true},
                                           {"a*b*c", "aXXbYYc", true},
                                           {"a*b*c", "aXXbYY", false},
                                           {"Assets/UI/Login.prefab", "Assets/UI/Login.prefab", true}})
        EXPECT_EQ(PathGlob::Match(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
    // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare pointers.
    EXPECT_STREQ(PlatformName(EPlatform::Android), "Android");
    EXPECT_STREQ(PlatformName(EPlatform::iOS), "iOS");
    EXPECT_STREQ(PlatformName(EPlatform::Windows), "Windows");
    EXPECT_STREQ(PlatformName(EPlatform::macOS), "macOS");
    EXPECT_STREQ(PlatformName(EPlatform::Linux), "Linux");
    EXPECT_STREQ(PlatformName(EPlatform::WebGL), "WebGL");
    // Editor has no name of its own and shares the text of Unknown, so the name cannot be turned
    // back into one platform value.
    EXPECT_STREQ(PlatformName(EPlatform::Editor), "Unknown");
    EXPECT_STREQ(PlatformName(EPlatform::Unknown), "Unknown");
}
