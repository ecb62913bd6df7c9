// The content-network addresses (one list per package, built once; the next host on every retry, each retry
// logged and reported) and the bundle-file opener of "main".
#include <gtest/gtest.h>

#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "BundleTestSupport.h"
#include "Engine/Bundles/BundleFile.h"
#include "Engine/Bundles/BundleOpenRequest.h"

using namespace BundleTest;
using Remote = ZK::Game::BundleResourceMgr::ZKRemoteServices;
using Opener = ZK::Game::BundleResourceMgr::FileStreamDecryption;

namespace {

class ZKRemoteServicesTest : public BundleFixture {
protected:
    // The gate lambda reads hosts when it is called, not here, so a test may replace the list
    // after SetUp. The first host is the main one and the rest are backups; the list must hold at
    // least one entry, since hosts[0] and begin() + 1 are taken without a check.
    void SetUp() override {
        BundleFixture::SetUp();
        StartPlayer();
        ZK::Game::LauncherServices::AppConfigGateConfig = [this] {
            ZK::Game::GateConfig gate;
            gate.HotUpdate = hosts[0];
            gate.BackupHotUpdates.assign(hosts.begin() + 1, hosts.end());
            return gate;
        };
    }
    std::vector<std::string> hosts{"https://h0.example", "https://h1.example", "https://h2.example"};
};

// The host is picked by the retry number modulo the number of hosts: with three hosts, retry 3
// wraps round to h0.
TEST_F(ZKRemoteServicesTest, EachRetryGoesToTheNextHostAndIsReported) {
    Remote main("main");
    EXPECT_EQ(main.GetRemoteURL("a.bundle", 0), "https://h0.example/Bundles/Android/main/a.bundle");
    EXPECT_TRUE(guideEvents.empty()) << "the first try is not a switch";
    EXPECT_TRUE(EngineLines(Engine::LogType::Log, "切换CDN").empty());
    EXPECT_EQ(main.GetRemoteURL("a.bundle", 1), "https://h1.example/Bundles/Android/main/a.bundle");
    EXPECT_EQ(main.GetRemoteURL("a.bundle", 2), "https://h2.example/Bundles/Android/main/a.bundle");
    EXPECT_EQ(main.GetRemoteURL("a.bundle", 3), "https://h0.example/Bundles/Android/main/a.bundle");
    ASSERT_EQ(guideEvents.size(), 3u);
    std::vector<std::string> types;
    for (const GuideEvent& e : guideEvents) {
        EXPECT_EQ(e.name, "CDN_SWITCH");
        EXPECT_EQ(e.id, "a.bundle");
        types.push_back(e.type);
    }
    // The event's type carries the index of the chosen host, not the retry number, which is why
    // the third switch reports "0" and not "3".
    EXPECT_EQ(types, (std::vector<std::string>{"1", "2", "0"}));
    // The log line, unlike the event, holds the full address and the real retry number.
    EXPECT_EQ(
        EngineLines(Engine::LogType::Log, "** 切换CDN: https://h2.example/Bundles/Android/main/a.bundle, retry: 2")
            .size(),
        1u);
    EXPECT_EQ(EngineLines(Engine::LogType::Log, "切换CDN").size(), 3u);
}

TEST_F(ZKRemoteServicesTest, ThePackagesListIsBuiltOncePerPackage) {
    Remote main("main");
    Remote video("video");
    EXPECT_EQ(main.GetAllCdnURL(), (std::vector<std::string>{"https://h0.example/Bundles/Android/main",
                                                             "https://h1.example/Bundles/Android/main",
                                                             "https://h2.example/Bundles/Android/main"}));
    EXPECT_EQ(video.GetAllCdnURL()[2], "https://h2.example/Bundles/Android/video");
    EXPECT_TRUE(FrameworkLogHas("RemoteHostURLs size: 3"));
    // Changing the hosts now tells a kept list from a rebuilt one. The object that has already
    // built its list still answers with three addresses, while a new Remote for the same package
    // reads the gate again and gets one, so the list belongs to the object and not to the package
    // name.
    hosts = {"https://other.example"};
    EXPECT_EQ(main.GetAllCdnURL().size(), 3u) << "kept, not rebuilt";
    EXPECT_EQ(Remote("main").GetAllCdnURL().size(), 1u);
}

// With one host, 5 modulo 1 is 0, so the retry goes back to the same address. It still counts as a
// switch, because reporting depends on the retry number being above 0 and not on the host having
// changed.
TEST_F(ZKRemoteServicesTest, WithoutBackupsEveryTryGoesToTheMainHostAndRetriesAreStillReported) {
    hosts = {"https://only.example"};
    Remote main("main");
    EXPECT_EQ(main.GetRemoteURL("x", 0), "https://only.example/Bundles/Android/main/x");
    EXPECT_EQ(main.GetRemoteURL("x", 5), "https://only.example/Bundles/Android/main/x");
    ASSERT_EQ(guideEvents.size(), 1u);
    EXPECT_EQ(guideEvents[0].type, "0");
}

TEST_F(ZKRemoteServicesTest, TheOpenerSkipsThePrefixAndChecksTheCrc) {
    const Engine::Bundles::BundleInfo info = tree.Bundle("common", "1.0.0");
    const std::string path = (tree.cdn / "Bundles" / "Android" / "main" / info.fileName).string();
    Opener opener;
    // The blocking call fills in the bundle and leaves the request empty; the asynchronous one
    // below does the reverse.
    auto opened = opener.LoadAssetBundle({"common", path, info.crc});
    ASSERT_TRUE(opened.bundle);
    EXPECT_FALSE(opened.request);
    // Finding an asset by its path shows that the contents were read from the right offset, past
    // the prefix.
    EXPECT_NE(opened.bundle->Find("Assets/Common/shared.txt"), nullptr);
    // Flipping the lowest bit gives a checksum that is certain to differ from the right one.
    EXPECT_THROW(opener.LoadAssetBundle({"common", path, info.crc ^ 1}), Engine::Bundles::BundleError);

    auto async = opener.LoadAssetBundleAsync({"common", path, info.crc});
    EXPECT_FALSE(async.bundle);
    ASSERT_TRUE(async.request);
    // The request finishes only after some frames, so its bundle is looked at once IsDone holds.
    ASSERT_TRUE(Pump([&] { return async.request->IsDone(); }));
    EXPECT_TRUE(async.request->Bundle());

    // This opener serves asset bundles alone: asking it for raw bytes or text throws, even with a
    // valid path and checksum.
    EXPECT_THROW(opener.ReadFileData({"common", path, info.crc}), std::logic_error);
    EXPECT_THROW(opener.ReadFileText({"common", path, info.crc}), std::logic_error);
}

}  // namespace
