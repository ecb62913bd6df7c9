// The channel configuration (read once, cached only on success), the SDK events and the start parameters.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"
#include "BuiltinAOT/Game/App/SDK/NorvCustomerSdk.h"
#include "BuiltinAOT/Game/App/SDK/SDKInitParams.h"
#include "BuiltinAOT/Game/App/SDK/SdkConfig.h"
#include "BuiltinAOT/Game/App/SDK/SdkInitEventFailed.h"
#include "BuiltinAOT/Game/App/SDK/SdkInitEventSucceed.h"
#include "BuiltinAOT/Game/GameTypes.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using ZK::Game::SdkConfig;

namespace {

struct SdkConfigTest : ::testing::Test {
    ZKTest::TempDir dir;
    Engine::LogCapture log;
    std::unique_ptr<Engine::Player> player;
    void SetUp() override {
        ZK::Game::RegisterGameTypes();
        SdkConfig::Reset();
        player = std::make_unique<Engine::Player>(ZKTest::ManualPlayerConfig(dir));
    }
    void TearDown() override { SdkConfig::Reset(); }
    void WriteConfig(const std::string& content) { dir.Write("streaming/channel.csc", content); }
};

TEST_F(SdkConfigTest, TheBase64JsonIsReadOnceAndItsMembersReadAsText) {
    // {"GameId":"1001","Channel":"gp","Extra":5}
    WriteConfig("eyJHYW1lSWQiOiIxMDAxIiwiQ2hhbm5lbCI6ImdwIiwiRXh0cmEiOjV9");
    EXPECT_EQ(SdkConfig::GameId(), "1001");
    EXPECT_EQ(SdkConfig::Channel(), "gp");
    EXPECT_EQ(SdkConfig::AppleAppID(), std::nullopt);
    // A JSON number comes back as its text, while a member that is absent, such as the Apple id
    // above, gives nullopt.
    EXPECT_EQ(SdkConfig::GetValue("Extra"), "5");
    std::filesystem::remove(dir / "streaming/channel.csc");  // cached: the file is not read again
    EXPECT_EQ(SdkConfig::GameId(), "1001");
    // The logged text has its keys in alphabetical order, unlike the file, so it is the parsed
    // object written out again.
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, R"({"Channel":"gp","Extra":5,"GameId":"1001"})"));
}

TEST_F(SdkConfigTest, AFailedReadCachesNothingAndIsTriedAgain) {
    // Returns the message of the failure, or "(read)" when nothing was thrown. The test never
    // calls Reset between its files: a failed read leaves no cache, so each call reads the file
    // anew.
    auto error = [] {
        try {
            SdkConfig::GameId();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("(read)");
    };
    EXPECT_EQ(error(), "SdkConfig: the app package has no channel.csc");
    // An empty file says it is empty, not that it is missing.
    for (const char* empty : {"", " \n"}) {
        WriteConfig(empty);
        EXPECT_EQ(error(), "SdkConfig: channel.csc of the app package is empty");
    }
    WriteConfig("this is not base64!");
    EXPECT_NE(error().find("is not Base64"), std::string::npos);
    WriteConfig("WzEsMl0=");  // [1,2]: not an object
    EXPECT_EQ(error(), "SdkConfig: channel.csc does not hold a JSON object");
    std::string deep;  // 39,999 times "[", Base64 "W1tb" for each three
    // Three bytes take four Base64 characters, so this is 13,333 * 4 = 53,332 characters. That
    // stays below the size limit of 65,536, and the nesting limit is what refuses it.
    for (int i = 0; i < 13333; ++i) deep += "W1tb";
    WriteConfig(deep);
    EXPECT_NE(error().find("nests deeper than its limit of 16"), std::string::npos);
    // Valid Base64 by its alphabet and length, so only the size can be the reason.
    WriteConfig(std::string(100000, 'A'));
    EXPECT_EQ(error(), "SdkConfig: channel.csc is 100000 bytes, over its limit of 65536");
    WriteConfig("eyJHYW1lSWQiOjQyfQ==");  // {"GameId":42}
    // A good file is accepted straight after all the failures.
    EXPECT_EQ(SdkConfig::GameId(), "42");
}

TEST(SdkEvents, EachClassHasItsOwnIdAndPooledInstances) {
    using namespace ZK::Game;
    RegisterGameTypes();
    EXPECT_NE(SdkInitEventSucceed::EventId(), SdkInitEventFailed::EventId());
    EXPECT_NE(SdkInitEventSucceed::EventId(), NorvCustomerSdk::EventId());
    auto* e = NorvCustomerSdk::Create();
    EXPECT_EQ(e->Id(), NorvCustomerSdk::EventId());
    // SetData returns the event itself, so calls can be chained.
    EXPECT_EQ(e->SetData("x"), e);
    EXPECT_EQ(e->Data, "x");
    // The pool may hand the instance out again, so it must not be used after this.
    ZK::FW::ReferencePool::Release(e);
    auto* s = SdkInitEventSucceed::Create();
    EXPECT_EQ(s->Id(), SdkInitEventSucceed::EventId());
    ZK::FW::ReferencePool::Release(s);

    auto provider = ZK::FW::GlobalDataCache::Instance();
    EXPECT_TRUE(SDKInitParams("Production", provider.get()).IsProduction());
    EXPECT_FALSE(SDKInitParams("PreRelease", provider.get()).IsProduction());
    SDKInitParams copy = SDKInitParams("production", provider.get());
    // The stage name is compared with its case: "production" is not "Production".
    EXPECT_FALSE(copy.IsProduction());
    EXPECT_EQ(copy.ParamProvider, provider.get());
}

}  // namespace
