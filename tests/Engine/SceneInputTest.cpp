// Input from outside read strictly: numbers of the wrong kind or out of range in scene fields, "layer",
// positions, prefabs and the player configuration are error lines with the default kept; scene files and
// prefabs nested past the documented limit are refused whole; none of it crashes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Component.h"
#include "Engine/EngineTypes.h"
#include "Engine/JsonValue.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/PrefabAsset.h"
#include "Engine/SceneObject.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using namespace Engine;

namespace {

// Feeds JSON text and values to JsonTo, the scene loader, prefabs and PlayerConfig, then compares
// the result with the defaults held before. NumberFields supplies one script field of each shape
// under test, and the fixture registers it so that scene text can name it by type. A refused
// number leaves an error in the captured log and its neighbours still load, while a document
// nested too deep yields no objects at all. Nested builds such documents, and the error counts
// show that each refusal was reported.
class NumberFields : public ScriptComponent {
public:
    int number = 7;
    float ratio = 0.5f;
    uint8_t small = 9;
    std::vector<int> list{1};
    void DeclareFields(Fields& f) override {
        f.Field("number", number);
        f.Field("ratio", ratio);
        f.Field("small", small);
        f.Field("list", list);
    }
};

// Fixture members are destroyed after the locals of the test body, so the Player of a test ends
// while the directory and the log capture still exist.
struct SceneInputTest : ::testing::Test {
    ZKTest::TempDir dir;
    LogCapture log;
    void SetUp() override {
        RegisterEngineTypes();
        // Must run before a scene is loaded: the scene text refers to the component only by this
        // string.
        RegisterType<NumberFields>("Test.Input.NumberFields").Base<ScriptComponent>();
    }
    // Counts from the start of the capture, not per load. A test that loads repeatedly takes the
    // difference of two calls.
    size_t Errors() const { return log.Messages(LogType::Error).size(); }
};

// {"objects": [{"name": "n0", "children": [{"name": "n1", "children": [ ... ]}]}]} with `levels` objects.
std::string Nested(int levels) {
    // Each object adds two JSON levels, itself and its "children" array, on top of the outer
    // object and "objects". Nested(1) is therefore 4 levels deep, and Nested(n) is 2n + 2.
    std::string text = R"({"objects": [)";
    for (int i = 0; i < levels; ++i) text += R"({"name": "n)" + std::to_string(i) + R"(", "children": [)";
    for (int i = 0; i < levels; ++i) text += "]}";
    return text + "]}";
}

}  // namespace

// JsonTo returns an optional error: one that holds a value means the input was refused and the
// target left as it was.
TEST(JsonTo, IntegersTakeOnlyIntegersTheyCanHold) {
    using nlohmann::json;
    int v = 5;
    // The last two doubles are the nearest whole numbers outside the int range, one above
    // INT32_MAX and one below INT32_MIN, and a double holds both exactly.
    for (const json& bad : {json(2.5), json(true), json(1e30), json(3000000000u), json(-3000000000LL), json("7"),
                            json(nullptr), json::array({1}), json(2147483648.0), json(-2147483649.0)}) {
        EXPECT_TRUE(JsonTo(bad, v).has_value()) << bad.dump();
        EXPECT_EQ(v, 5) << bad.dump();
    }
    // A number written as a float is accepted when its value is whole, so 1e3 becomes 1000 while
    // 2.5 above is refused.
    EXPECT_FALSE(JsonTo(json(1e3), v));
    EXPECT_EQ(v, 1000);
    EXPECT_FALSE(JsonTo(json(-2147483648LL), v));
    EXPECT_EQ(v, INT32_MIN);
    EXPECT_FALSE(JsonTo(json(2147483647.0), v));
    EXPECT_EQ(v, INT32_MAX);
    uint8_t u = 1;
    EXPECT_TRUE(JsonTo(json(256), u).has_value());
    EXPECT_TRUE(JsonTo(json(-1), u).has_value());
    EXPECT_EQ(u, 1);
    int64_t big = 0;
    // The largest int64_t is 2^63 - 1, which rounds up to 2^63 as a double. A plain comparison
    // with that rounded maximum would let this value through.
    EXPECT_TRUE(JsonTo(json(9223372036854775808.0), big).has_value());  // 2^63
    // Stored as unsigned by the JSON library; a bare cast to int64_t would turn it into -1.
    EXPECT_TRUE(JsonTo(json(UINT64_MAX), big).has_value());
    EXPECT_FALSE(JsonTo(json(-9223372036854775807LL - 1), big));
    float f = 1;
    // Finite as a double but far past the largest float, about 3.4e38.
    EXPECT_TRUE(JsonTo(json(1e300), f).has_value());
    EXPECT_FALSE(JsonTo(json(3), f));
    EXPECT_EQ(f, 3.0f);
    bool b = false;
    EXPECT_TRUE(JsonTo(json(1), b).has_value());
    std::vector<int> list{4};
    // The list is replaced only if every element converts: the 1 is fine, the 2.5 is not, and {4}
    // stays instead of becoming {1}.
    EXPECT_TRUE(JsonTo(json::array({1, 2.5}), list).has_value());
    EXPECT_EQ(list, std::vector<int>{4});
}

TEST(JsonNesting, CountsWithoutRecursion) {
    EXPECT_EQ(JsonNesting(nlohmann::json(1)), 0u);
    EXPECT_EQ(JsonNesting(nlohmann::json::parse("[]")), 1u);
    // The deepest path is object, array "a", object, array "b", which makes 4; the empty "c"
    // reaches only 2.
    EXPECT_EQ(JsonNesting(nlohmann::json::parse(R"({"a": [1, {"b": []}], "c": {}})")), 4u);
    // Deep enough that a function calling itself once per level could run out of stack.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    auto doc = nlohmann::json::parse(deep);
    // Counting stops one past the bound, which is enough to tell that a document is too deep. The
    // larger bound in the next call gives the true depth.
    EXPECT_EQ(JsonNesting(doc), kMaxJsonNesting + 1);
    EXPECT_EQ(JsonNesting(doc, 200000), 100000u);
}

TEST_F(SceneInputTest, NumbersAFieldCannotHoldAreErrorsAndTheDefaultStays) {
    Player player(ZKTest::ManualPlayerConfig(dir));
    // These are pieces of raw JSON pasted into the scene text, so the last one is a JSON string
    // and not a number.
    const char* bad[] = {"2.5", "true", "1e30", "3000000000", "-3000000000", "\"12\""};
    int round = 0;
    for (const char* value : bad) {
        SCOPED_TRACE(value);
        // A new name each round keeps Find from returning an object of an earlier round.
        const std::string name = "O" + std::to_string(round++);
        // The value goes into "layer", "number" and the second list element. The position, "small"
        // (300 is over 255) and "ratio" are out of range in every round.
        dir.Write("scenes/Bad.scene.json", std::string(R"({"objects": [{"name": ")") + name + R"(", "layer": )" + value +
                                              R"(, "position": [1e300, 0, 0], "components": [{"type": "Test.Input.NumberFields",
              "fields": {"number": )" + value + R"(, "small": 300, "ratio": 1e300, "list": [1, )" + value + R"(]}}]}]})");
        size_t before = Errors();
        Scene scene = SceneManager::LoadScene("Bad");
        // A bad field does not fail the load: the scene is valid and the component is there with
        // its defaults.
        ASSERT_TRUE(scene.IsValid());
        SceneObject* o = SceneObject::Find(name);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->Layer(), 0);
        EXPECT_EQ(o->GetTransform().LocalPosition().x, 0.0f);
        auto* c = o->GetComponent<NumberFields>();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->number, 7);
        EXPECT_EQ(c->small, 9);
        EXPECT_EQ(c->ratio, 0.5f);
        EXPECT_EQ(c->list, std::vector<int>{1});
        EXPECT_EQ(Errors() - before, 6u);  // layer, position, and the four fields
        EXPECT_TRUE(log.Contains(LogType::Error, "\"layer\" has a value of the wrong kind"));
        EXPECT_TRUE(log.Contains(LogType::Error, "Field 'number' of"));
    }
    // Values at the edge of what is accepted: whole numbers written as floats, the largest uint8_t
    // and an integer for a float field.
    dir.Write("scenes/Good.scene.json", R"({"objects": [{"name": "G", "layer": 5, "components": [
        {"type": "Test.Input.NumberFields", "fields": {"number": 1e3, "small": 255, "ratio": 2, "list": [3, 4.0]}}]}]})");
    size_t before = Errors();
    ASSERT_TRUE(SceneManager::LoadScene("Good").IsValid());
    auto* g = SceneObject::Find("G");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Layer(), 5);
    auto* c = g->GetComponent<NumberFields>();
    EXPECT_EQ(c->number, 1000);
    EXPECT_EQ(c->small, 255);
    EXPECT_EQ(c->ratio, 2.0f);
    EXPECT_EQ(c->list, (std::vector<int>{3, 4}));
    EXPECT_EQ(Errors(), before);
}

TEST_F(SceneInputTest, APrefabLayerOutOfRangeIsAnErrorAndTheDefaultStays) {
    Player player(ZKTest::ManualPlayerConfig(dir));
    auto prefab = PrefabAsset::FromText("P", R"({"objects": [{"name": "P", "layer": 1e30, "scale": [1e300, 1, 1],
        "children": [{"name": "Q", "layer": 2.5}, {"name": "R", "layer": 3}]}]})");
    auto roots = prefab->Instantiate();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->Layer(), 0);
    EXPECT_EQ(SceneObject::Find("Q")->Layer(), 0);
    EXPECT_EQ(SceneObject::Find("R")->Layer(), 3);
    // One each for the layer and scale of P and the layer of Q. R keeps its valid 3 although its
    // parent and sibling had errors.
    EXPECT_EQ(Errors(), 3u);
    EXPECT_TRUE(log.Contains(LogType::Error, "Prefab P, object 'P': \"layer\" has a value of the wrong kind"));
}

TEST_F(SceneInputTest, ScenesAndPrefabsNestedPastTheLimitAreRefusedWhole) {
    Player player(ZKTest::ManualPlayerConfig(dir));
    dir.Write("scenes/Deep.scene.json", Nested(30000));
    Scene deep = SceneManager::LoadScene("Deep");
    EXPECT_FALSE(deep.IsValid());
    EXPECT_TRUE(log.Contains(LogType::Error, "Scene 'Deep' is not a valid scene file: it nests deeper than 1000 levels."));
    // Even the outermost object is absent, so nothing was built before the refusal.
    EXPECT_EQ(SceneObject::Find("n0"), nullptr);
    // A prefab reports the refusal by throwing, where the scene loader logs an error and returns
    // an invalid scene.
    EXPECT_EQ(ZKTest::MessageOf([] { PrefabAsset::FromText("Deep", Nested(30000)); }),
              "prefab Deep nests deeper than 1000 levels");

    // Within the limit: every level is built.
    const int levels = static_cast<int>(kMaxJsonNesting / 2) - 2;
    // With a limit of 1000 this is 498 objects, or 998 JSON levels.
    dir.Write("scenes/Tall.scene.json", Nested(levels));
    ASSERT_TRUE(SceneManager::LoadScene("Tall").IsValid());
    EXPECT_NE(SceneObject::Find("n" + std::to_string(levels - 1)), nullptr);
    auto prefab = PrefabAsset::FromText("Tall", Nested(levels));
    EXPECT_EQ(prefab->Instantiate().size(), 1u);
}

TEST_F(SceneInputTest, PlayerSettingsOfTheWrongKindAreErrorsAndKeepTheirValue) {
    PlayerConfig config;
    // Four members are refused. systemMemorySize is applied although processorCount beside it in
    // "device" is not.
    config.Apply(nlohmann::json::parse(R"({"screenWidth": 1e30, "targetFrameRate": 2.5, "headless": 1,
                                           "device": {"processorCount": 3000000000, "systemMemorySize": 4096}})"));
    EXPECT_EQ(config.screenWidth, 1920);
    EXPECT_EQ(config.targetFrameRate, -1);
    EXPECT_TRUE(config.headless);
    EXPECT_EQ(config.device.systemMemorySize, 4096);
    EXPECT_EQ(Errors(), 4u);
    EXPECT_TRUE(log.Contains(LogType::Error, "Player setting 'screenWidth' has a value of the wrong kind"));

    config.ApplyArguments({"--screenHeight=1e30", "--screenWidth=800", "--targetFrameRate=true", "--screenDpi=1e300"});
    EXPECT_EQ(config.screenHeight, 1080);
    EXPECT_EQ(config.screenWidth, 800);
    EXPECT_EQ(config.targetFrameRate, -1);
    // Three more than the four before: the height, the frame rate and the DPI. The width of 800 is
    // taken.
    EXPECT_EQ(Errors(), 7u);

    config.Apply(nlohmann::json::parse(R"({"platform": 13, "safeArea": [0, 0, 1e300, 1]})"));
    EXPECT_EQ(config.platform, RuntimePlatform::Android);
    EXPECT_EQ(config.safeArea.width, 0.0f);
    EXPECT_EQ(Errors(), 9u);

    // A configuration file is read within its limits: one past them is refused whole, with the reason.
    dir.Write("config.json", R"({"screenWidth": 640, "x": )" + Nested(30000) + "}");
    EXPECT_NE(ZKTest::MessageOf([&] { config.ApplyArguments({"--config=" + (dir / "config.json").string()}); })
                  .find("nests deeper than its limit of 1000 levels"),
              std::string::npos);
    // Flat and well-formed, with 2 MiB of padding, so only its size can have it refused.
    dir.Write("config.json", R"({"screenWidth": 640, "pad": ")" + std::string(2 << 20, ' ') + "\"}");
    EXPECT_NE(ZKTest::MessageOf([&] { config.LoadFile((dir / "config.json").string()); }).find("over its limit"),
              std::string::npos);
    // Both refused files begin with a width of 640; still reading 800 shows that no part of them
    // was applied.
    EXPECT_EQ(config.screenWidth, 800);
    dir.Write("config.json", R"({"screenWidth": 640})");
    config.LoadFile((dir / "config.json").string());
    EXPECT_EQ(config.screenWidth, 640);
}
