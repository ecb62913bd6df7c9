// The UI toolkit: packages from description files through a loader, construction with checked bindings,
// the root's sorting orders, buttons, markup, the bold-only font rule, the terminal renderer and paths.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/TextAsset.h"
#include "Engine/Texture.h"
#include "Engine/UI/UIButton.h"
#include "Engine/UI/UIError.h"
#include "Engine/UI/UIGraph.h"
#include "Engine/UI/UILoader.h"
#include "Engine/UI/UIMarkup.h"
#include "Engine/UI/UIPath.h"
#include "Engine/UI/UIProgressBar.h"
#include "Engine/UI/UIRichTextField.h"
#include "Engine/UI/UITerminalRenderer.h"
#include "Engine/UI/UIToolkit.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using namespace Engine;
using namespace Engine::UI;

namespace {

const char* kDesc = R"({
 "format": 1, "id": "pk01", "name": "Demo",
 "atlases": [{"file": "Demo_atlas0", "alpha": true}],
 "items": [
  {"id": "a1", "name": "Panel", "controllers": [{"name": "c1", "pages": ["a", "b"]}], "transitions": [{"name": "t0"}],
   "children": [
    {"name": "icon", "type": "loader", "url": "logo"},
    {"name": "bar", "item": "Bar", "value": 30},
    {"name": "ok", "item": "Btn", "title": "OK"},
    {"name": "label", "type": "text", "text": "hello"},
    {"name": "hidden", "item": "Btn", "visible": false}]},
  {"id": "b2", "name": "Bar", "type": "progressBar", "max": 100, "children": [{"name": "holder", "type": "graph"}]},
  {"id": "c3", "name": "Btn", "type": "button", "title": "Press"},
  {"id": "d4", "name": "logo", "type": "image", "atlas": 0}
 ]})";

// Members are destroyed in reverse order, so the player goes before the temporary folder its
// config was made from.
struct UIFixture : ::testing::Test {
    ZKTest::TempDir dir;
    LogCapture log;
    std::unique_ptr<Player> player;
    std::vector<std::string> asked;
    std::string desc = kDesc;

    void SetUp() override { player = std::make_unique<Player>(ZKTest::ManualPlayerConfig(dir)); }

    UILoadResource Loader() {
        // Records each name asked for, including those answered with null, so a test can check the
        // exact requests. It reads desc through this when called, not when made, so a test may
        // change desc between two adds.
        return [this](const std::string& name, const std::string&, const Type*, UIDestroyMethod& method) {
            asked.push_back(name);
            method = UIDestroyMethod::Unload;
            std::shared_ptr<Object> out;
            // An empty desc stands for a description that cannot be found and yields null.
            if (name == "Demo_desc" && !desc.empty()) out = std::make_shared<TextAsset>(name, desc);
            if (name == "Demo_atlas0") out = std::make_shared<Texture>(name, 16, 16);
            return out;
        };
    }
    UIToolkit& Toolkit() { return player->UserInterface(); }
    // Adds the package on each call, so a test that calls this several times also relies on a
    // repeated add of the same name being accepted.
    std::shared_ptr<UIComponent> Panel() {
        Toolkit().AddPackage("Demo", Loader());
        return std::dynamic_pointer_cast<UIComponent>(Toolkit().CreateObject("Demo", "Panel"));
    }
};

// Catches only UIError; another exception type passes through and fails the test. When nothing is
// thrown, ADD_FAILURE has already failed the test, so the returned kind is just a filler.
UIErrorKind KindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const UIError& e) {
        return e.Kind();
    }
    ADD_FAILURE() << "no UIError";
    return UIErrorKind::NoToolkit;
}

class BoundPanel : public UIComponent {
public:
    UILoader* icon = nullptr;
    UIButton* wrong = nullptr;
    bool bindWrong = false;
    // The base call comes first because the children must exist before ChildAt looks them up. With
    // bindWrong set, child 3 (the text field "label") is asked for as a button, which makes
    // ChildAt throw. The second argument of ChildAt is the wanted type's name as it appears in the
    // error text.
    void ConstructFromXML(const UIItemDescription& xml) override {
        UIComponent::ConstructFromXML(xml);
        icon = ChildAt<UILoader>(0, "loader");
        if (bindWrong) wrong = ChildAt<UIButton>(3, "UI_Demo_Btn");
    }
};

}  // namespace

TEST_F(UIFixture, PackageAddAsksForTheDescriptionAndFailsClearlyWithoutOne) {
    desc.clear();
    EXPECT_EQ(KindOf([&] { Toolkit().AddPackage("Demo", Loader()); }), UIErrorKind::MissingDescription);
    // One request only: without a description the add stops before it asks for an atlas.
    EXPECT_EQ(asked, std::vector<std::string>{"Demo_desc"});
    EXPECT_EQ(Toolkit().GetPackageByName("Demo"), nullptr);

    // The four bad descriptions are text that is not JSON, a package whose name differs from the
    // one asked for, an item that contains itself and so could never be fully built, and a child
    // of an unknown type.
    for (std::string bad : {std::string("not json"), std::string(R"({"format":1,"id":"x","name":"Other"})"),
                            std::string(R"({"format":1,"id":"x","name":"Demo","items":[{"id":"1","name":"A",
                                "children":[{"name":"c","item":"A"}]}]})"),
                            std::string(R"({"format":1,"id":"x","name":"Demo","items":[{"id":"1","name":"A",
                                "children":[{"name":"c","type":"widget"}]}]})")}) {
        desc = bad;
        EXPECT_EQ(KindOf([&] { Toolkit().AddPackage("Demo", Loader()); }), UIErrorKind::BadDescription) << bad;
    }
}

TEST_F(UIFixture, ItemsAreBuiltWithChildrenControllersTransitionsAndAddresses) {
    auto panel = Panel();
    UIPackage* pkg = Toolkit().GetPackageById("pk01");
    ASSERT_NE(pkg, nullptr);
    EXPECT_EQ(Toolkit().GetItemURL("Demo", "Panel"), "ui://pk01a1");
    EXPECT_EQ(panel->ResourceURL(), "ui://pk01a1");
    ASSERT_EQ(panel->NumChildren(), 5);
    EXPECT_EQ(panel->GetChildAt(0)->Kind(), UIObjectKind::Loader);
    auto* bar = panel->ChildAt<UIProgressBar>(1, "progress bar");
    // The child entry's value of 30 reaches the bar, while its max of 100 comes from the Bar item.
    EXPECT_EQ(bar->Value(), 30);
    EXPECT_EQ(bar->ChildAt<UIGraph>(0, "graph")->Name(), "holder");
    EXPECT_EQ(panel->ChildAt<UIButton>(2, "button")->Title(), "OK");
    // "hidden" gives no title, so it keeps the "Press" of the Btn item; "ok" above overrides it
    // with its own.
    EXPECT_EQ(panel->ChildAt<UIButton>(4, "button")->Title(), "Press");
    EXPECT_EQ(panel->GetControllerAt(0)->Name(), "c1");
    EXPECT_EQ(panel->GetTransitionAt(0)->Name(), "t0");
    // Panel has one controller, so index 1 is the first one past the end.
    EXPECT_EQ(KindOf([&] { panel->GetControllerAt(1); }), UIErrorKind::IndexOutOfRange);
    EXPECT_EQ(KindOf([&] { Toolkit().CreateObject("Demo", "Nope"); }), UIErrorKind::UnknownItem);
    EXPECT_EQ(Toolkit().CreateObjectFromURL("ui://pk01c3")->Kind(), UIObjectKind::Button);

    // The loader asked for the atlas (and its alpha texture) once, for the image it shows.
    EXPECT_EQ(panel->ChildAt<UILoader>(0, "loader")->ItemName(), "logo");
    Toolkit().CreateObject("Demo", "Panel");
    // Building the second panel adds no request. The fixture answers "Demo_atlas0!a" with null, so
    // an absent alpha texture neither fails the build nor is asked for again.
    EXPECT_EQ(asked, (std::vector<std::string>{"Demo_desc", "Demo_atlas0", "Demo_atlas0!a"}));
}

TEST_F(UIFixture, RegisteredClassesBindChildrenWithCheckedCasts) {
    Toolkit().AddPackage("Demo", Loader());
    bool wrong = false;
    // The creator captures the flag by reference, so setting it later changes what the next
    // CreateObject builds without registering again.
    Toolkit().Factory().SetPackageItemExtension("ui://pk01a1", [&] {
        auto p = std::make_shared<BoundPanel>();
        p->bindWrong = wrong;
        return p;
    });
    auto panel = std::dynamic_pointer_cast<BoundPanel>(Toolkit().CreateObject("Demo", "Panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->icon->Name(), "icon");

    wrong = true;
    try {
        // The error is raised inside ConstructFromXML and comes out of CreateObject, with the
        // item's name and address in front of the child's index, name and actual kind.
        Toolkit().CreateObject("Demo", "Panel");
        FAIL() << "a text field bound as a button";
    } catch (const UIError& e) {
        EXPECT_EQ(e.Kind(), UIErrorKind::WrongKind);
        EXPECT_STREQ(e.what(), "item 'Panel' (ui://pk01a1): child 3 'label' is a text field, not a UI_Demo_Btn");
    }
    // A class of the wrong kind for its item is refused.
    Toolkit().Factory().SetPackageItemExtension("ui://pk01c3", [] { return std::make_shared<UIComponent>(); });
    EXPECT_EQ(KindOf([&] { Toolkit().CreateObject("Demo", "Btn"); }), UIErrorKind::WrongKind);
}

TEST_F(UIFixture, RootDrawsBySortingOrderAndButtonsClickOnlyWhenUsable) {
    auto low = Panel(), high = Panel(), mid = Panel();
    low->SetName("low");
    high->SetName("high");
    mid->SetName("mid");
    high->SetSortingOrder(10200);
    low->SetSortingOrder(10000);
    mid->SetSortingOrder(10010);
    UIRoot& root = Toolkit().Root();
    // Added as high, low, mid, an order that matches neither the sorting orders nor their reverse,
    // so the sequence checked below can only come from sorting.
    for (auto& p : {high, low, mid}) {
        root.AddChild(p);
        p->MakeFullScreen();
    }
    std::vector<std::string> order;
    for (auto& c : root.Children()) order.push_back(c->Name());
    EXPECT_EQ(order, (std::vector<std::string>{"low", "mid", "high"}));
    EXPECT_EQ(low->Width(), 1920);

    int clicks = 0;
    auto* ok = high->ChildAt<UIButton>(2, "button");
    ok->AddClickListener([&] { ++clicks; });
    EXPECT_TRUE(UIPath::Click(root, "high/ok"));
    ok->SetEnabled(false);
    EXPECT_FALSE(UIPath::Click(root, "high/ok"));
    ok->SetEnabled(true);
    // The button itself is still visible and enabled here; hiding its parent is enough to refuse a
    // click and to keep the path from finding it.
    high->SetVisible(false);
    EXPECT_FALSE(ok->Click());
    // Of the three attempts so far only the first counted: the second met a disabled button and
    // the third a hidden parent.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(UIPath::Find(root, "high/ok"), nullptr);
    EXPECT_FALSE(UIPath::Click(root, "high/hidden"));

    // Disposing takes the panel out of the root, from three children to two, and empties it. The
    // local shared pointer keeps the object alive, so it can still be inspected.
    mid->Dispose();
    EXPECT_TRUE(mid->IsDisposed());
    EXPECT_EQ(root.NumChildren(), 2);
    EXPECT_EQ(mid->NumChildren(), 0);
}

TEST_F(UIFixture, TerminalRendererDrawsWhatAPersonSees) {
    auto panel = Panel();
    panel->SetSortingOrder(10000);
    Toolkit().Root().AddChild(panel);
    panel->ChildAt<UIButton>(2, "button")->SetEnabled(false);
    panel->ChildAt<UITextField>(3, "text")->SetText("5 files");
    // Each level is indented by two spaces. The bar has 20 cells, and 30 of 100 fills 20 * 30 /
    // 100 = 6 of them. A disabled button is still drawn, with a note, while the child "hidden" is
    // left out.
    EXPECT_EQ(UITerminalRenderer::DrawToString(Toolkit().Root()),
              "== [10000] Panel ==\n"
              "  loader icon: logo\n"
              "  progress bar bar |######--------------| 30/100\n"
              "    graph holder\n"
              "  button ok [OK] (disabled)\n"
              "  text field label: 5 files\n");
}

TEST(UIMarkupTest, EscapedTextParsesBackToItselfAndTagsMakeBoldRuns) {
    // Covers a lone bracket, text that looks like tags, and "a[[b]", which already looks escaped
    // and must be escaped once more to come back unchanged.
    for (std::string text : {"", "plain", "[b]not bold[/b]", "a[[b]", "[", "[/b][b]"}) {
        auto runs = UIMarkup::Parse(UIMarkup::Escape(text));
        std::string back;
        for (auto& r : runs) {
            back += r.text;
            EXPECT_FALSE(r.bold) << text;
        }
        EXPECT_EQ(back, text);
    }
    // Bold nests: the inner [/b] only undoes the inner [b], so "d" is still bold. The third [/b]
    // has nothing to close and is dropped, and the neighbours "e" and "f" merge into one run.
    EXPECT_EQ(UIMarkup::Parse("a[b]b[b]c[/b]d[/b]e[/b]f"),
              (std::vector<UITextRun>{{"a", false}, {"bcd", true}, {"ef", false}}));
    // A tag other than b is kept as plain text.
    EXPECT_EQ(UIMarkup::Parse("[i]x[/i]"), (std::vector<UITextRun>{{"[i]x[/i]", false}}));
}

TEST_F(UIFixture, BoldOnlyFontsMakeNonAsciiRunsBold) {
    UIFontRegistry& fonts = Toolkit().Fonts();
    fonts.RegisterOnlyBoldFont4NonAscii("Rowdies-Regular");
    // Registering the same font twice must do no harm. Names are matched with case, as the last
    // check shows.
    fonts.RegisterOnlyBoldFont4NonAscii("Rowdies-Regular");
    EXPECT_TRUE(fonts.IsOnlyBoldFont4NonAscii("Rowdies-Regular"));
    EXPECT_FALSE(fonts.IsOnlyBoldFont4NonAscii("rowdies-regular"));

    // The text given to the field, then what the field should hold afterwards: the bold flag of
    // its format, the markup it produced and the runs parsed from it.
    struct Case {
        std::string text;
        bool formatBold;
        std::string markup;
        std::vector<UITextRun> runs;
    };
    // Text with no special characters clears the bold flag, and text made only of them sets it;
    // neither needs markup. Mixed text leaves the flag off and wraps the special parts in [b]. A
    // newline counts as special although it is ASCII. Brackets typed by the user are escaped as
    // "[[", so "[b]错[/b]" shows its tags literally.
    const std::vector<Case> cases = {
        {"Loading", false, "", {{"Loading", false}}},
        {"", false, "", {}},
        {"加载中", true, "", {{"加载中", true}}},
        {"Update中文1", false, "Update[b]中文[/b]1", {{"Update", false}, {"中文", true}, {"1", false}}},
        {"line one\nline two", false, "line one[b]\n[/b]line two", {{"line one", false}, {"\n", true}, {"line two", false}}},
        {"[b]错[/b]", false, "[[b][b]错[/b][[/b]", {{"[b]", false}, {"错", true}, {"[/b]", false}}},
    };
    // One field serves all the cases, starting with bold on. The first case therefore has to clear
    // the flag, the third has to set it again and the fourth has to clear it once more.
    UITextField field;
    UITextFormat format;
    format.font = "Rowdies-Regular";
    format.bold = true;
    field.SetTextFormat(format);
    for (auto& c : cases) {
        field.SetText(c.text);
        EXPECT_EQ(field.TextFormat().bold, c.formatBold) << c.text;
        EXPECT_EQ(field.ParsedMarkup(), c.markup) << c.text;
        EXPECT_EQ(field.Runs(), c.runs) << c.text;
    }

    // A format without a font follows the default font; other fonts and rich text keep their text as it is.
    UITextField plain;
    plain.SetText("Update中文");
    EXPECT_EQ(plain.Runs(), (std::vector<UITextRun>{{"Update中文", false}}));
    fonts.SetDefaultFont("Rowdies-Regular");
    // The same text is set again so that it is split under the new default font; before the change
    // it stayed one plain run.
    plain.SetText("Update中文");
    EXPECT_EQ(plain.ParsedMarkup(), "Update[b]中文[/b]");
    UIRichTextField rich;
    rich.SetText("Update中文");
    EXPECT_EQ(rich.Runs(), (std::vector<UITextRun>{{"Update中文", false}}));
}

TEST_F(UIFixture, RootScalesTheDesignSizeOntoTheScreen) {
    UIRoot& root = Toolkit().Root();
    root.SetContentScaleFactor(1920, 1080);
    EXPECT_FLOAT_EQ(root.ContentScaleFactor(), 1.0f);
    player->MutableConfig().screenWidth = 960;
    player->MutableConfig().screenHeight = 1080;
    // Reads the changed config, so it has to follow both writes. The width ratio is 960 / 1920 =
    // 0.5 and the height ratio 1080 / 1080 = 1, and the smaller one wins. The root then measures
    // the screen divided by the factor: 960 / 0.5 = 1920 wide and 1080 / 0.5 = 2160 high.
    root.ApplyScreenSize();
    EXPECT_FLOAT_EQ(root.ContentScaleFactor(), 0.5f);
    EXPECT_FLOAT_EQ(root.Width(), 1920);
    EXPECT_FLOAT_EQ(root.Height(), 2160);
}
