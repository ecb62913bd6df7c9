// The analytics trackers: the members and their order in what reaches the SDK's "trackEvent" and
// "reportEventData" calls, the caller's members merged in place, the common-event branch, the funnel steps and
// the device report.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BuiltinAOT/Game/App/BI/AFNetWorkEvent.h"
#include "BuiltinAOT/Game/App/BI/AfEventTracker.h"
#include "BuiltinAOT/Game/App/BI/BIEventTracker.h"
#include "BuiltinAOT/Game/App/BI/CustomDataTracker.h"
#include "BuiltinAOT/Game/App/BI/LossTrack.h"
#include "../SDK/GameSdkFixture.h"

using namespace ZK::Game::BI;
using ZK::Game::InitSdk;

namespace {

// Drives the trackers on a simulated Java host and compares the recorded argument texts whole, so
// a changed member order fails a test as surely as a wrong value. A test fills the shared
// GlobalDataCache, calls a tracker, then takes the recorded calls with Sent. Cached values stay
// for the rest of a test, so the order of the steps decides which ids an expected text holds.
// Attribution and funnel events arrive under "trackEvent", the click, guide and own events under
// "reportEventData".
struct TrackersTest : ZKTest::GameSdkFixture {
    Engine::PlayerConfig Config() override {
        auto c = GameSdkFixture::Config();
        // 52 is left out while 53 is present, so a search that took the highest entry would give a
        // larger block size than the expected ASTC_8x8.
        c.device.supportedTextureFormats = {48, 49, 50, 51, 53};  // no 10x10
        return c;
    }
    // The calls of one Java method as their argument texts.
    std::vector<std::vector<std::string>> Sent(const std::string& method) {
        std::vector<std::vector<std::string>> out;
        for (const auto& c : Java().CallsTo(method)) {
            std::vector<std::string> args;
            for (const auto& a : c.args) args.push_back(a.AsString());
            out.push_back(args);
        }
        // Clearing makes Sent a drain: the next call sees just what was sent since. The expected
        // counts further down, such as a single call after two tracker calls, rely on this.
        Java().ClearCalls();
        return out;
    }
    using Calls = std::vector<std::vector<std::string>>;
};

TEST_F(TrackersTest, AttributionEventsCarryTheKnownIdsThenTheCallersMembers) {
    auto& cache = *ZK::FW::GlobalDataCache::Instance();
    // No account, player or advertising id is known yet, and such members are left out, not sent
    // empty. The "1" given here does not appear in the sent text either.
    LossTrack::Add(LossTrack::LossReason::login_sdk_begin, "1");
    EXPECT_EQ(Sent("trackEvent"), (Calls{{"login_sdk_begin", R"({"device_id":"dev-1"})"}}));
    EXPECT_TRUE(log.Contains("loss track: login_sdk_begin"));

    cache.Set("SdkAccountId", "acc");
    cache.Set("PlayerId", "p9");
    // Makes the advertising id "ad-1" known to the events that follow. Calls recorded up to here
    // are dropped, so the next Sent starts from an empty record.
    InitSdk::RequestIdfa();
    Java().ClearCalls();
    LossTrack::AddByName("resource_update_30per", "ignored");
    EXPECT_EQ(Sent("trackEvent"),
              (Calls{{"resource_update_30per",
                      R"({"device_id":"dev-1","advertising_id":"ad-1","account_id":"acc","player_id":"p9"})"}}));

    // The caller's device_id replaces the value but keeps the first position, while z and a follow
    // the standard ids in the caller's order. A JSON array or broken text adds nothing, yet the
    // event still goes out with the standard ids.
    AfEventTracker::AFTrackGameEventMoreAttribute("ev", R"({"z":1,"device_id":"mine","a":[1]})");
    AfEventTracker::AFTrackGameEventMoreAttribute("ev", "[1,2]");
    AfEventTracker::AFTrackGameEventMoreAttribute("ev", "{broken");
    // The closing brace is left off so that expectations can append either the brace or further
    // members.
    const std::string standard = R"({"device_id":"dev-1","advertising_id":"ad-1","account_id":"acc","player_id":"p9")";
    EXPECT_EQ(Sent("trackEvent"),
              (Calls{{"ev", R"({"device_id":"mine","advertising_id":"ad-1","account_id":"acc","player_id":"p9","z":1,"a":[1]})"},
                     {"ev", standard + "}"},
                     {"ev", standard + "}"}}));

    // The common-event branch.
    EXPECT_TRUE(AfEventTracker::AFTrackCommonEvent("login_sdk_begin", ""));
    // A name outside the common events returns false and sends nothing, which is why just one call
    // is counted for the two lines.
    EXPECT_FALSE(AfEventTracker::AFTrackCommonEvent("custom_data", ""));
    EXPECT_EQ(Sent("trackEvent").size(), 1u);
    BIEventTracker::TrackEvent("shop", "create_role", R"({"k":"v"})");  // a common key: the key is the event
    // "opened" is no common key, so event, key and value go out as three separate arguments, with
    // no ids merged in.
    BIEventTracker::TrackEvent("shop", "opened", "yes");
    auto calls = Sent("trackEvent");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"create_role", standard + R"(,"k":"v"})"}));
    EXPECT_EQ(calls[1], (std::vector<std::string>{"shop", "opened", "yes"}));
    EXPECT_EQ(LossTrack::ToString(LossTrack::LossReason::log_guide_over), std::string("log_guide_over"));
    // Pins the number as well as the name: a change to the enumerators that shifts
    // enter_game_scene away from 25 fails here.
    EXPECT_EQ(static_cast<int>(LossTrack::LossReason::enter_game_scene), 25);
}

TEST_F(TrackersTest, TheNetworkFunnelEventSpellsItsMembersAsTheCollectorExpects) {
    // An empty step name sends nothing at all.
    BIEventTracker::TrackNetWorkBegin("");
    EXPECT_TRUE(Sent("trackEvent").empty());
    BIEventTracker::TrackNetWorkBegin(AFNetWorkEvent::_15_check_update_begin);
    EXPECT_EQ(Sent("trackEvent"),
              (Calls{{"login_process", R"({"step":"15_check_update_begin","device_id":"dev-1","device_os":"Android"})"}}));
    auto& cache = *ZK::FW::GlobalDataCache::Instance();
    cache.Set("SdkAccountId", "acc");
    cache.Set("ServerId", "s1");
    cache.Set("PlayerId", "p9");
    // The two empty arguments fall back on the cached SdkAccountId and ServerId, while "own-role"
    // wins over the cached PlayerId "p9". The failure members stand between the step and the
    // device members.
    BIEventTracker::TrackNetWorkError("20_check_update_fail", "http://gate", "v=1", "500", "boom", "", "", "own-role");
    EXPECT_EQ(Sent("trackEvent"),
              (Calls{{"login_process",
                      R"({"step":"20_check_update_fail","failed_url":"http://gate","failed_url_parameter":"v=1","failed_code":"500","failed_description":"boom","device_id":"dev-1","device_os":"Android","account_id":"acc","user_sever_id":"s1","role_id":"own-role"})"}}));
    BIEventTracker::TrackNetWorkEnd(AFNetWorkEvent::_25_check_update_end);
    EXPECT_EQ(Sent("trackEvent").size(), 1u);
}

TEST_F(TrackersTest, OwnEventsAddTheCommonPropertiesAfterTheCallers) {
    auto& cache = *ZK::FW::GlobalDataCache::Instance();
    cache.Set("ServerId", "s1");
    cache.Set("PublicIP", "203.0.113.7");
    // An empty guide type, or an empty behavior type in the next line, drops the event without a
    // call.
    BIEventTracker::TrackGuideEvent("RU_ACC_SWITCH", "", "x");
    BIEventTracker::TrackClickEvent("", "id");
    EXPECT_TRUE(Sent("reportEventData").empty());

    // An empty id is left out of the text, so behavior_type is directly followed by the common
    // properties.
    BIEventTracker::TrackClickEvent("login", "");
    BIEventTracker::TrackGuideEvent("CDN_SWITCH", "switch", "2");
    BIEventTracker::NorvaneTrackEvent("custom", std::nullopt);
    // The tail shared by the three expected texts, closing brace included. With no members from
    // the caller, as for "custom", it is the whole object.
    const std::string common =
        R"("country":"US","ip":"203.0.113.7","device_os":"Android","device_language":"English","server_id":"s1"})";
    EXPECT_EQ(Sent("reportEventData"),
              (Calls{{"click_behavior", R"({"behavior_type":"login",)" + common},
                     {"guide_behavior", R"({"guide_name":"CDN_SWITCH","guide_type":"switch","guide_id":"2",)" + common},
                     {"custom", "{" + common}}));

    // A failing SDK call is caught and logged by the click and guide trackers.
    Java().Reset([] {
        Engine::JavaHostSettings s;
        s.activityPresent = false;
        return s;
    }());
    ZKTest::GameSdkFixture::ResetStatics();
    // The host now has no activity, so the SDK call fails. The test gets past this line only
    // because the tracker keeps the exception to itself and logs it as an error.
    BIEventTracker::TrackGuideEvent("n", "t", "i");
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "TrackGuideEvent error: "));
}

TEST_F(TrackersTest, TheDeviceReportNamesTheLargestAstcBeforeTheFirstGap) {
    EXPECT_EQ(CustomDataTracker::MaxSupportASTC(), "ASTC_8x8");
    CustomDataTracker::TrackDevice();
    auto calls = Sent("trackEvent");
    ASSERT_EQ(calls.size(), 1u);
    // Event, key and JSON text arrive as three arguments, the same form as "shop" with "opened"
    // above.
    ASSERT_EQ(calls[0].size(), 3u);
    EXPECT_EQ(calls[0][0], "custom_data");
    EXPECT_EQ(calls[0][1], "device_details");
    EXPECT_EQ(calls[0][2],
              R"({"device_model":"Simulated Phone","cpu_freq":2400,"cpu_count":8,"graphics_name":"Simulated GPU","graphics_version":"OpenGL ES 3.2","graphics_memory_size":2048,"system_memory_size":8192,"astc_support":"ASTC_8x8","gpu_instancing":true})");
    EXPECT_TRUE(log.Contains("CustomDataTrack.Add, device_details, "));

    // The gap is now at the very start, because 48 is missing. The answer is "None" although 49
    // and 50 are listed.
    player->MutableConfig().device.supportedTextureFormats = {49, 50};
    EXPECT_EQ(CustomDataTracker::MaxSupportASTC(), "None");
}

}  // namespace
