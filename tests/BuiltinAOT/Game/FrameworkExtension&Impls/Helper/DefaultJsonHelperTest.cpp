// The default JSON helper behind Utility::Json: typed values, values by registered type, failures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BuiltinAOT/Framework/FrameworkTypes.h"
#include "BuiltinAOT/Framework/Utility/Utility.Json.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultJsonHelper.h"
#include "Engine/Log.h"

using ZK::FW::Utility::Json;

namespace {

// Exercises the two ways the JSON helper builds values. Plain C++ types such as Settings go
// through nlohmann's conversions, while engine types are created from their registered type and
// filled through the fields they declare. Both ways pass through the helper installed in
// Utility::Json, which is static, so the fixture sets it before each test and removes it
// afterwards.
struct Settings {
    std::string name;
    int count = 0;
    std::vector<float> weights;
    NLOHMANN_DEFINE_TYPE_INTRUSIVE(Settings, name, count, weights)
};

class Profile : public Engine::Typed, public Json::IJsonFields {
public:
    std::string nick = "none";
    int level = 1;
    // Ties each JSON name to a member, and the reader fills the members through this list. A
    // member left out here would keep its default.
    void DeclareFields(Engine::Fields& fields) override {
        fields.Field("nick", nick);
        fields.Field("level", level);
    }
};

// Registered but without IJsonFields, so reading it by type has to be refused.
struct Plain : Engine::Typed {};

struct JsonHelperTest : ::testing::Test {
    void SetUp() override {
        // Framework types go first, because the registration of Profile below refers to the
        // framework's IJsonFields.
        ZK::FW::RegisterFrameworkTypes();
        Engine::RegisterType<Profile>("Test.Json.Profile").Implements<Json::IJsonFields>();
        Engine::RegisterType<Plain>("Test.Json.Plain");
        Json::SetJsonHelper(std::make_shared<ZK::Game::DefaultJsonHelper>());
    }
    void TearDown() override { Json::SetJsonHelper(nullptr); }
};

}  // namespace

TEST_F(JsonHelperTest, TypedValuesRoundTrip) {
    Settings s{"gate", 3, {0.5f, 2}};
    std::string text = Json::ToJson(s);
    // Keys come out in alphabetical order, not in order of declaration. The weights 0.5 and 2 are
    // exact in binary, so the text has no rounding digits.
    EXPECT_EQ(text, R"({"count":3,"name":"gate","weights":[0.5,2.0]})");
    Settings back = Json::ToObject<Settings>(text);
    EXPECT_EQ(back.name, "gate");
    EXPECT_EQ(back.count, 3);
    EXPECT_EQ(back.weights, (std::vector<float>{0.5f, 2}));
    EXPECT_EQ(Json::ToObject<std::vector<int>>("[1,2]"), (std::vector<int>{1, 2}));
    EXPECT_THROW(Json::ToObject<Settings>("{not json"), nlohmann::json::parse_error);
}

TEST_F(JsonHelperTest, ObjectsByTypeReadTheirDeclaredFields) {
    auto object = Json::ToObject(Engine::TypeOf<Profile>(), R"({"nick":"ace","level":7})");
    auto* profile = dynamic_cast<Profile*>(object.get());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->nick, "ace");
    EXPECT_EQ(profile->level, 7);

    // The message is checked as well as the type, and FAIL catches the case where nothing is
    // thrown.
    try {
        Json::ToObject(nullptr, "{}");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Object type is invalid.");
    }
    EXPECT_THROW(Json::ToObject(Engine::TypeOf<Plain>(), "{}"), std::runtime_error);
    // Valid JSON is not enough: an array has no named fields to read.
    EXPECT_THROW(Json::ToObject(Engine::TypeOf<Profile>(), "[1]"), std::runtime_error);
}

TEST_F(JsonHelperTest, NoHelperIsAnError) {
    // Takes away the helper SetUp installed, so both directions must throw before any conversion
    // starts.
    Json::SetJsonHelper(nullptr);
    try {
        Json::ToJson(1);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "JSON helper is invalid.");
    }
    EXPECT_THROW(Json::ToObject<int>("1"), std::runtime_error);
}
