// The built-in tips: look-up by display language with the "en" and default fallbacks, the table's reading, and a
// missing or malformed table.
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"

#include <gtest/gtest.h>

#include "BuiltinAOT/Game/App/AppTestSupport.h"
#include "FrameworkAOT/Utility/Util.h"

using ZK::Game::BuiltinI18N;

namespace {

// Thai is listed but not ready, which gives a known display language that must not be used for
// tips.
const char* kLanguages = R"([
  {"name": "English", "code": "en", "i18n_ready": true},
  {"name": "Russian", "code": "ru", "i18n_ready": true},
  {"name": "Thai", "code": "th", "i18n_ready": false}
])";

// Each row after the first covers one case: no Russian text, an empty one, no English text, a row
// without an id, and an id given twice, where the later row wins.
const char* kTips = R"([
  {"id": "id_tips_checking", "en": "Checking", "ru": "Проверка"},
  {"id": "only_en", "en": "English only"},
  {"id": "empty_ru", "en": "not this", "ru": ""},
  {"id": "no_en", "ru": "только русский"},
  {"id": "twice", "en": "first"},
  {"en": "no id"},
  {"id": "twice", "en": "second"}
])";

class BuiltinI18NTest : public AppTest::AppFixture {
protected:
    // The files and the system language have to be in place before StartPlayer, which builds the
    // player from config. A null tips argument writes nothing but does not delete a table from an
    // earlier start.
    void Start(const char* systemLanguage, const char* tips = kTips) {
        WriteResource("language_code", kLanguages);
        if (tips) WriteResource("configI18nLoadingtips", tips);
        config.systemLanguage = systemLanguage;
        StartPlayer();
    }
};

// The language's own text comes first, then "en", then the default, and the id itself if the
// default is empty: "no_en" in English with "" gives "no_en". An empty id gives "" whatever the
// default is.
TEST_F(BuiltinI18NTest, LooksUpTheDisplayLanguageThenEnglishThenTheFallback) {
    struct Case {
        const char* language;
        const char* id;
        const char* defaultValue;
        const char* text;
    };
    const Case cases[] = {
        {"Russian", "id_tips_checking", "Checking", "Проверка"},
        {"English", "id_tips_checking", "x", "Checking"},
        {"Thai", "id_tips_checking", "x", "Checking"},  // Thai is not translation-ready: "en"
        {"Russian", "only_en", "", "English only"},
        {"Russian", "empty_ru", "fallback", ""},  // present but empty: as it is
        {"English", "no_en", "fallback", "fallback"},
        {"English", "no_en", "", "no_en"},
        {"English", "missing", "Default", "Default"},
        {"English", "missing", "", "missing"},
        {"English", "", "Default", ""},
        {"English", "twice", "", "second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.id);
        ResetStatics();
        Start(c.language);
        EXPECT_EQ(BuiltinI18N::GetTip(c.id, c.defaultValue), c.text);
    }
}

TEST_F(BuiltinI18NTest, TheStoredLanguageChoiceWins) {
    Start("English");
    // The stored choice is a code such as "ru", while the system language is a name such as
    // "English".
    Norvane::Util::SetPlayerData("Language", "ru");
    EXPECT_EQ(BuiltinI18N::GetTip("id_tips_checking", ""), "Проверка");
}

TEST_F(BuiltinI18NTest, AMissingOrMalformedTableGivesTheFallbackAndAnError) {
    // The last table is valid JSON but an object at the top, which is refused like broken text.
    const char* tables[] = {nullptr, "not json", R"({"id": "id_tips_checking"})"};
    for (const char* table : tables) {
        SCOPED_TRACE(table ? table : "(no table)");
        ResetStatics();
        // Start with a null table leaves an older file alone, so it is removed here.
        std::filesystem::remove(dir / "data/Resources/configI18nLoadingtips.json");
        Start("English", table);
        engineLog.Clear();
        EXPECT_EQ(BuiltinI18N::GetTip("id_tips_checking", "Checking"), "Checking");
        EXPECT_EQ(BuiltinI18N::GetTip("id_tips_checking", ""), "id_tips_checking");
        EXPECT_EQ(engineLog.Count(Engine::LogType::Error), 1u);  // the table is read once
    }
}

TEST(BuiltinI18NReadJson, ReadsArraysOfObjectsOnly) {
    EXPECT_FALSE(BuiltinI18N::ReadJson("nope").has_value());
    EXPECT_FALSE(BuiltinI18N::ReadJson(R"({"id": "a"})").has_value());
    auto rows = BuiltinI18N::ReadJson(R"([{"id": "a", "en": "A", "n": 5}, 3])");
    ASSERT_TRUE(rows.has_value());
    // The element 3 is no object but still takes a row, an empty one, so row numbers match the
    // array. The number 5 is read as the text "5".
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].at("en"), "A");
    EXPECT_EQ((*rows)[0].at("n"), "5");
    EXPECT_TRUE((*rows)[1].empty());
    // Outside input: refused past its nesting and size limits, with the reason.
    std::string error;
    // The inner brackets are never closed, so the error has to come from the depth reached and not
    // from the end of the text.
    EXPECT_FALSE(BuiltinI18N::ReadJson("[{\"id\": \"a\", \"x\": " + std::string(100000, '[') + "]}]", &error));
    EXPECT_NE(error.find("nests deeper than its limit of 16"), std::string::npos) << error;
    // One flat string of 9 MiB, which only the size limit can refuse.
    EXPECT_FALSE(BuiltinI18N::ReadJson("[\"" + std::string(9 << 20, 't') + "\"]", &error));
    EXPECT_NE(error.find("over its limit"), std::string::npos) << error;
}

}  // namespace
