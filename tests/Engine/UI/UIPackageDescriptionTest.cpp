// UI package descriptions from outside: bounded before anything is built (item references followed by the
// builder's rule, items nested within items, what one creation makes, the document's size and nesting), strict
// numbers, and errors that quote the document cut.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/TextAsset.h"
#include "Engine/UI/UIComponent.h"
#include "Engine/UI/UIError.h"
#include "Engine/UI/UIPackageDescription.h"
#include "Engine/UI/UIToolkit.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using namespace Engine;
using namespace Engine::UI;
using json = nlohmann::json;

namespace {

// A package "Gen" (id "pk") with these items (a json array: `{item}` would be the item itself).
std::string Package(const json& items) {
    return json{{"format", 1}, {"id", "pk"}, {"name", "Gen"}, {"atlases", json::array({{{"file", "a0"}}})},
                {"items", items}}
        .dump();
}

// Items "I0".."I<n-1>", each holding the next `width` times; the last holds nothing.
json Chain(size_t n, size_t width = 1) {
    // Made an array explicitly, since a default json is null and the last item would then write
    // "children" as null instead of [].
    json items = json::array();
    for (size_t i = 0; i < n; ++i) {
        json children = json::array();
        if (i + 1 < n)
            for (size_t k = 0; k < width; ++k)
                children.push_back({{"name", "c" + std::to_string(k)}, {"item", "I" + std::to_string(i + 1)}});
        items.push_back({{"id", "i" + std::to_string(i)}, {"name", "I" + std::to_string(i)}, {"children", children}});
    }
    return items;
}

// The message of the BadDescription the text is refused with, or "accepted".
std::string Refusal(const std::string& text) {
    // Only UIError is caught: an exception of another type escapes and fails the test instead of
    // passing as a refusal.
    try {
        UIPackageDescription::Parse(text, "Gen_desc");
    } catch (const UIError& e) {
        EXPECT_EQ(e.Kind(), UIErrorKind::BadDescription) << e.what();
        return e.what();
    }
    return "accepted";
}

// Takes j by value, so the shared base value stays unchanged for the next case. Members already
// present are overwritten.
json With(json j, const json& members) {
    j.update(members);
    return j;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts the object itself and everything below it. The cast gives null for an object that is no
// component, which therefore counts as 1.
size_t Objects(const UIObject& o) {
    size_t n = 1;
    if (auto* c = dynamic_cast<const UIComponent*>(&o))
        for (auto& child : c->Children()) n += Objects(*child);
    return n;
}

size_t Levels(const UIObject& o) {
    size_t deepest = 0;
    if (auto* c = dynamic_cast<const UIComponent*>(&o))
        for (auto& child : c->Children()) deepest = std::max(deepest, Levels(*child));
    return 1 + deepest;
}

struct PackageBuild : ::testing::Test {
    ZKTest::TempDir dir;
    LogCapture log;
    // Declared after dir, which its configuration uses, and so destroyed before it.
    std::unique_ptr<Player> player = std::make_unique<Player>(ZKTest::ManualPlayerConfig(dir));

    std::shared_ptr<UIObject> Build(const std::string& desc, const std::string& item) {
        UIToolkit& toolkit = player->UserInterface();
        // The text is captured by value because the loader belongs to the package and may outlive
        // the reference passed to Build. Names other than the description get null, so no atlas is
        // supplied.
        toolkit.AddPackage("Gen", [desc](const std::string& name, const std::string&, const Type*, UIDestroyMethod&) {
            return name == "Gen_desc" ? std::make_shared<TextAsset>(name, desc) : nullptr;
        });
        return toolkit.CreateObject("Gen", item);
    }
};

}  // namespace

TEST_F(PackageBuild, AReferenceIsFollowedByTheBuildersRuleSoAnItemNamedLikeAnAddressHidesNoCycle) {
    // "ui://pkX" is the address of the item of id "X", whatever item is named so.
    const json named = {{"id", "Y"}, {"name", "ui://pkX"}};
    // The child refers to its own item by address. A check that tried names first would follow the
    // decoy, which holds nothing, and miss the cycle.
    const json loop = {{"id", "X"}, {"name", "Loop"}, {"children", {{{"name", "self"}, {"item", "ui://pkX"}}}}};
    EXPECT_TRUE(Contains(Refusal(Package({named, loop})), "item 'Loop': contains itself"));

    const json holder = {{"id", "H"}, {"name", "Holder"}, {"children", {{{"name", "x"}, {"item", "ui://pkX"}}}}};
    const json x = {{"id", "X"}, {"name", "Target"}, {"type", "button"}};
    auto built = std::dynamic_pointer_cast<UIComponent>(Build(Package({named, holder, x}), "Holder"));
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->NumChildren(), 1);
    // The builder resolves the same address to the item with id "X", not to the decoy, so check
    // and builder agree.
    EXPECT_EQ(built->GetChildAt(0)->PackageItem()->name, "Target");
}

TEST_F(PackageBuild, ItemsNestWithinTheLimitAndNoDeeper) {
    // Each item is one level of the built tree, so a chain as long as the limit is the deepest
    // that may be built.
    auto deepest = Build(Package(Chain(kMaxUIItemNesting)), "I0");
    EXPECT_EQ(Levels(*deepest), kMaxUIItemNesting);
    // One past the limit, then a length at which a check that recursed once per item could exhaust
    // the stack.
    for (size_t n : {kMaxUIItemNesting + 1, size_t(40000)}) {
        const std::string why = Refusal(Package(Chain(n)));
        EXPECT_TRUE(Contains(why, "nests items more than 64 levels deep")) << n << ": " << why;
    }
}

TEST_F(PackageBuild, OneCreationMakesNoMoreThanItsLimits) {
    // Each item holding the next twice: 2^n - 1 objects for the first of n.
    auto built = Build(Package(Chain(14, 2)), "I0");
    // 2^14 - 1 = 16383 objects, under the limit of 20000.
    EXPECT_EQ(Objects(*built), (1u << 14) - 1);
    // 15 items would make 32767 objects. 40 would make about 1.1 * 10^12, too many to visit one by
    // one and past what a 32-bit count holds.
    for (size_t n : {size_t(15), size_t(40)}) {
        const std::string why = Refusal(Package(Chain(n, 2)));
        EXPECT_TRUE(Contains(why, "builds more than 20000 objects")) << n << ": " << why;
    }
    // Controllers' pages count too, and the text copied into what is built.
    json pages = json::array();
    // The pages alone equal the limit of 20000; together with the item itself they pass it.
    for (int i = 0; i < 20000; ++i) pages.push_back("");
    const json paged = {{"id", "p"}, {"name", "Paged"}, {"controllers", {{{"name", "c"}, {"pages", pages}}}}};
    const std::string pagedWhy = Refusal(Package(json::array({paged})));
    EXPECT_TRUE(Contains(pagedWhy, "item 'Paged': builds more than 20000 objects")) << pagedWhy;

    const json text = {{"id", "t"},
                       {"name", "Text"},
                       {"children", {{{"name", "t"}, {"type", "text"}, {"text", std::string(1 << 20, 'x')}}}}};
    json holder = {{"id", "h"}, {"name", "Holder"}, {"children", json::array()}};
    // Three copies of 1 MiB are 3145728 bytes, under the limit of 4194304. The two added below
    // make 5242880.
    for (int i = 0; i < 3; ++i) holder["children"].push_back({{"name", "t"}, {"item", "Text"}});
    EXPECT_EQ(Refusal(Package({text, holder})), "accepted");
    for (int i = 0; i < 2; ++i) holder["children"].push_back({{"name", "t"}, {"item", "Text"}});
    EXPECT_TRUE(Contains(Refusal(Package({text, holder})), "item 'Holder': builds more than 4194304 bytes of text"));
}

TEST(UIPackageDescription, NumbersAreTakenOnlyAsTheyAre) {
    // Index 0 is the one atlas that Package declares, so this item is valid until a case changes
    // it.
    const json image = {{"id", "g"}, {"name", "Img"}, {"type", "image"}, {"atlas", 0}};
    // Puts the child into item "P", after the image, which is why the accepted document is read
    // back through items[1]. Everything but the part under test stays valid.
    auto with = [&](const json& child, const json& controller = json{{"name", "c"}}) {
        return Package({image, {{"id", "p"}, {"name", "P"}, {"children", {child}}, {"controllers", {controller}}}});
    };
    const json text = {{"name", "t"}, {"type", "text"}};
    // The oversized integers would look harmless if cut to 32 bits: 4294967296 is 2^32 and would
    // become atlas 0, which exists, and 4294967320 would become a font size of 24. 1e39 fits a
    // double but not a float.
    const struct {
        const char* what;
        std::string doc;
    } refused[] = {
        {"atlas past 32 bits", Package(json::array({With(image, {{"atlas", 4294967296}})}))},
        {"selected page 1.9", with(text, {{"name", "c"}, {"pages", {"a", "b"}}, {"selected", 1.9}})},
        {"font size past 32 bits", with(With(text, {{"fontSize", 4294967320}}))},
        {"a position past a float", with(With(text, {{"x", 1e39}}))},
        {"visible as a number", with(With(text, {{"visible", 1}}))},
        {"a value as a text", with({{"name", "b"}, {"item", "P"}, {"value", "3"}})},
        {"format 1.5", json{{"format", 1.5}, {"id", "pk"}, {"name", "Gen"}}.dump()},
    };
    for (const auto& c : refused) {
        const std::string why = Refusal(c.doc);
        EXPECT_TRUE(Contains(why, "member \"")) << c.what << ": " << why;  // refused for that member
    }

    // The accepted counterpart: 3e1 is whole and so serves as the integer 30, and a position may
    // have a fraction.
    const auto d = UIPackageDescription::Parse(with(With(text, {{"fontSize", 3e1}, {"x", -2.5}})), "Gen_desc");
    EXPECT_EQ(d.items[1].children[0].fontSize, 30);
    EXPECT_EQ(d.items[1].children[0].x, -2.5f);
}

TEST(UIPackageDescription, TheDocumentIsBoundedInSizeAndNesting) {
    auto nested = [](size_t levels) {  // an unknown member of the document, `levels` arrays deep
        return R"({"format":1,"id":"pk","name":"Gen","extra":)" + std::string(levels, '[') + std::string(levels, ']') +
               "}";
    };
    // The document object is itself a level, so one array fewer than the limit reaches it exactly,
    // and as many arrays as the limit go one past. The unknown member is no reason to refuse.
    EXPECT_EQ(Refusal(nested(kMaxUIDescriptionJsonNesting - 1)), "accepted");
    EXPECT_NE(Refusal(nested(kMaxUIDescriptionJsonNesting)), "accepted");
    // Trailing spaces are legal in JSON and the description before them is valid, so only the byte
    // count can have it refused.
    const std::string big = Package(Chain(1)) + std::string(kMaxUIDescriptionBytes, ' ');
    EXPECT_NE(Refusal(big), "accepted");
}

TEST(UIPackageDescription, ErrorsQuoteTheDocumentCut) {
    // One name tests two things: a line break that must not split the message, and a length that
    // must not fill it. Both items carry it, so the duplicate check has to quote it.
    const std::string name = "line\n" + std::string(10000, 'x');
    const std::string why = Refusal(Package({{{"id", "a"}, {"name", name}}, {{"id", "b"}, {"name", name}}}));
    EXPECT_TRUE(Contains(why, "duplicate name")) << why;
    // The break is quoted as a backslash and an n, which keeps the message on one line.
    EXPECT_TRUE(Contains(why, "line\\n")) << why;
    EXPECT_TRUE(Contains(why, "…")) << why;
    // Counted in bytes for the whole message, against a name of more than 10000.
    EXPECT_LT(why.size(), 200u);
}
