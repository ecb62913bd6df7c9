// The crash-report set-up: what the agent is given at launch, the data-cache values it mirrors afterwards, one
// subscription however often it is set up, and no set-up at all while a debugger traces the process.
#include <gtest/gtest.h>

#include <sys/ptrace.h>

#include "BuiltinAOT/Game/App/SDK/GameSdkFixture.h"
#include "BuiltinAOT/Game/Debug/CrashReportTool.h"
#include "Engine/CrashAgent.h"

using Engine::CrashAgent;
using ZK::Game::CrashReportTool;
using ZK::Game::InitSdk;

namespace {

// Checks what CrashReportTool passes to the crash agent when it is set up, and how later changes
// in the global data cache reach the agent. The set-up subscribes the tool to the cache's change
// event, and from then on each Set of a mirrored key is copied over. Agent, tool and cache are
// shared by the process, so the fixture resets the agent and takes the subscription off again.
struct CrashReportToolTest : ZKTest::GameSdkFixture {
    void SetUp() override {
        GameSdkFixture::SetUp();
        CrashAgent::Reset();
    }
    void TearDown() override {
        // Removal matches by target and method, so a newly built handler for the same pair takes
        // off the one the set-up added. Left in place, it would spoil the subscription counts of
        // later tests.
        ZK::FW::GlobalDataCache::Instance()->OnDataChanged -=
            ZK::FW::GlobalDataCache::DataChangedHandler(&CrashReportTool::Instance(), &CrashReportTool::OnDataCacheChanged);
        CrashAgent::Reset();
        GameSdkFixture::TearDown();
    }
};

TEST_F(CrashReportToolTest, TheAgentGetsTheStagesIdentityAndMirrorsTheDataCache) {
    WritePackageFile("stage", "Develop");
    ZK::Game::AppConfig::LoadStage();  // as the launch does first
    auto& cache = *ZK::FW::GlobalDataCache::Instance();
    cache.Set("ServerId", "before");  // values set before the set-up are not mirrored
    auto versions = ZK::Game::GameVersionService::Instance();
    versions->SetInAppVersion(ZK::Game::VersionCode("1.0.0"));
    versions->SetLocalVersion(ZK::Game::VersionCode("1.0.3"));

    InitSdk::Init3rdSDK();
    EXPECT_TRUE(CrashAgent::IsInitialised());
    EXPECT_TRUE(CrashAgent::IsHandlerEnabled());
    EXPECT_EQ(CrashAgent::AppId(), CrashReportTool::DEVELOP_KEY);
    EXPECT_EQ(CrashAgent::UserId(), "dev-1");
    EXPECT_EQ(CrashAgent::SceneData("ServerId"), "");

    cache.Set("ServerId", "7");
    cache.Set("GameVersion", "1.0.3");
    cache.Set("PublicIP", "203.0.113.7");
    cache.Set("CpAccountId", "cp-1");
    // PlayerId does two things: it is mirrored like the others and is joined to the device's user
    // id, giving "dev-1_1234". CpAccountId, set just before, is not mirrored.
    cache.Set("PlayerId", "1234");
    EXPECT_EQ(CrashAgent::SceneData("ServerId"), "7");
    EXPECT_EQ(CrashAgent::SceneData("GameVersion"), "1.0.3");
    EXPECT_EQ(CrashAgent::SceneData("PublicIP"), "203.0.113.7");
    EXPECT_EQ(CrashAgent::SceneData("PlayerId"), "1234");
    EXPECT_EQ(CrashAgent::SceneData("CpAccountId"), "");
    EXPECT_EQ(CrashAgent::UserId(), "dev-1_1234");

    // A second set-up must not subscribe again, or each change would be handled twice.
    CrashReportTool::Instance().InitCrashReportSDK();
    EXPECT_EQ(cache.OnDataChanged.Count(), 1u);

    std::map<std::string, std::string> extras;
    // The stored key gets a colon, "ServerId:", and a name without a value adds no entry.
    CrashReportTool::Instance().AddExtrasByName(extras, "ServerId");
    CrashReportTool::Instance().AddExtrasByName(extras, "Nothing");
    EXPECT_EQ(extras, (std::map<std::string, std::string>{{"ServerId:", "7"}}));
}

TEST_F(CrashReportToolTest, ProductionUsesItsOwnIdWithoutDebugMode) {
    ZK::Game::AppConfig::LoadStage();  // no stage file: production
    InitSdk::InitCrashReport();
    EXPECT_EQ(CrashAgent::AppId(), CrashReportTool::PRODUCTION_KEY);
}

TEST_F(CrashReportToolTest, WithADebuggerAttachedNothingIsSetUp) {
    // The child is a fresh run of this test binary ("threadsafe"): a fork of this process, which has the
    // player's threads, could inherit a lock one of them held and never end.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto traced = [] {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) std::_Exit(5);
        if (!CrashAgent::IsDebuggerAttached()) std::_Exit(4);
        InitSdk::InitCrashReport();
        const bool configured =
            CrashAgent::IsInitialised() || ZK::FW::GlobalDataCache::Instance()->OnDataChanged.Count() > 0;
        std::_Exit(configured ? 3 : 0);
    };
    EXPECT_EXIT(traced(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_FALSE(CrashAgent::IsDebuggerAttached());
}

}  // namespace
