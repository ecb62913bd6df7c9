// Documents from outside: the size and nesting limits hold before anything deep is built, and a quotation of any
// value, of any shape or size, is short and printable.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "Engine/JsonValue.h"

using namespace Engine;
using nlohmann::json;

namespace {

std::string Deep(size_t levels, const char *open = "[", const char *close = "]") {
    std::string text;
    for (size_t i = 0; i < levels; ++i) text += open;
    text += "1";
    for (size_t i = 0; i < levels; ++i) text += close;
    return text;
}

size_t Chars(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

TEST(ReadOutsideJson, LimitsOfSizeAndNesting) {
    const JsonLimits limits{1000, 4};
    struct Case {
        std::string text;
        bool ok;
        const char *error;
    } cases[] = {
        {R"({"a": [1, {"b": []}]})", true, ""},
        {Deep(4), true, ""},
        {Deep(5), false, "nests deeper than its limit of 4"},
        {R"({"a":{"b":{"c":{"d":{}}}}})", false, "nests deeper"},
        {std::string(1001, ' ') + "1", false, "1002 bytes, over its limit of 1000"},
        {"", false, "not JSON"},
        {"[1,", false, "not JSON"},
        {"1e400", false, "not JSON"},
        {"\"\xff\"", false, "not JSON"},
        {"{} {}", false, "not JSON"},
    };
    for (const auto &c : cases) {
        auto doc = ReadOutsideJson(c.text, limits);
        EXPECT_EQ(bool(doc), c.ok) << c.text;
        EXPECT_NE(doc.error.find(c.error), std::string::npos) << doc.error;
        if (!c.ok) {
            EXPECT_TRUE(doc.value.is_null());
        }
        EXPECT_LT(doc.error.size(), 400u);
    }
}

TEST(ReadOutsideJson, AMillionLevelsAreRefusedWithoutBuildingThem) {
    auto doc = ReadOutsideJson(Deep(1'000'000), {10'000'000, 64});
    EXPECT_FALSE(doc);
    EXPECT_NE(doc.error.find("limit of 64"), std::string::npos);
    // A long unterminated string is quoted cut in the error.
    auto cut = ReadOutsideJson("\"" + std::string(1'000'000, 'x'), {10'000'000, 64});
    EXPECT_FALSE(cut);
    EXPECT_LT(cut.error.size(), 400u);
}

TEST(QuoteOutside, ShortAndPrintableWhateverTheValue) {
    EXPECT_EQ(QuoteOutside(std::string_view("abc")), "abc");
    EXPECT_EQ(QuoteOutside(std::string_view("line\nforged\x01"), 48), "line\\nforged\\u0001");
    EXPECT_EQ(QuoteOutside(std::string_view("\xff"
                                            "a")),
              "\\xFFa");
    EXPECT_EQ(QuoteOutside(std::string(100, 'x'), 10), std::string(10, 'x') + "\u2026");
    // Whole characters only: ten of "é" is 20 bytes.
    std::string accents;
    for (int i = 0; i < 30; ++i) accents += "\u00e9";
    EXPECT_EQ(QuoteOutside(accents, 10), accents.substr(0, 20) + "\u2026");

    EXPECT_EQ(QuoteOutsideJson(json::parse(R"({"a":[1,2.5,"x\"y",null,true],"b":{}})")),
              R"({"a":[1,2.5,"x\"y",null,true],"b":{}})");
    EXPECT_EQ(QuoteOutsideJson(json(std::string(50'000'000, 'y')), 5), "\"yyyy\u2026");
    // 300,000 levels: no recursion, and a quotation of the first few only.
    auto deep = json::parse(Deep(300'000));
    auto quoted = QuoteOutsideJson(deep);
    EXPECT_EQ(Chars(quoted), kQuoteChars + 1);
    EXPECT_EQ(quoted.substr(0, 3), "[[[");
}

TEST(JsonTo, ItsReasonsQuoteTheValueCut) {
    int v = 0;
    auto error = JsonTo(json(std::string(1'000'000, 'z')), v);
    ASSERT_TRUE(error);
    EXPECT_LT(error->size(), 200u);
}

TEST(ReadOutsideJson, AWideDocumentIsReadInOnePass) {
    // Half a million objects in one array: a parser that looked back over the array as each one ends would
    // not finish.
    std::string text = "[";
    for (int i = 0; i < 500'000; ++i) text += i ? ",{}" : "{}";
    text += "]";
    auto doc = ReadOutsideJson(text, {text.size(), 4});
    ASSERT_TRUE(doc) << doc.error;
    EXPECT_EQ(doc.value.size(), 500'000u);
}

TEST(ReadOutsideOrderedJson, KeepsTheMemberOrderWithinTheSameLimits) {
    auto doc = ReadOutsideOrderedJson(R"({"z":1,"a":{"y":[2],"b":3}})", {1000, 3});
    ASSERT_TRUE(doc) << doc.error;
    EXPECT_EQ(doc.value.dump(), R"({"z":1,"a":{"y":[2],"b":3}})");
    EXPECT_EQ(QuoteOutsideJson(doc.value, 10), "{\"z\":1,\"a\"\u2026");
    auto deep = ReadOutsideOrderedJson(Deep(100'000, "{\"k\":", "}"), {10'000'000, 64});
    EXPECT_FALSE(deep);
    EXPECT_TRUE(deep.value.is_null());
    EXPECT_NE(deep.error.find("limit of 64"), std::string::npos);
    EXPECT_FALSE(ReadOutsideOrderedJson(std::string(1001, ' ') + "1", {1000, 3}));
}
