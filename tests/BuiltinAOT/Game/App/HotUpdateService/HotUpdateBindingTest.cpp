// The launcher UI package's classes over the sample package: every registered class builds with its fields
// bound, a child of the wrong kind fails naming item and index, and the progress constants and formula.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/HotUpdateBinder.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_Alert.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_ComBarLight.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_CompLoading.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_HotUpdate.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_MainTain.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_NetLoading.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_UINetworkOutage.h"
#include "BuiltinAOT/Game/App/HotUpdateService/HotUpdate/UI_btn_icon.h"
#include "BuiltinAOT/Game/App/HotUpdateService/LoadingProgressHelper.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/TextAsset.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

using namespace HotUpdate;
using namespace Engine::UI;

namespace {

// Builds the launcher's UI objects from a JSON package description held as text and checks that
// their typed fields point at the right children. The fixture reads the text, AddPackage serves it
// to the toolkit from memory, and BindAll registers the classes that CreateInstance then builds.
// Both calls have to come before the first CreateInstance. A test can describe a broken package by
// editing the text before AddPackage. The progress test at the end is separate and needs neither a
// player nor a package.
std::string SampleDescription() {
    std::ifstream in(std::string(ZK_SOURCE_DIR) + "/samples/ui/Resources/HotUpdate_desc.json");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct BindingFixture : ::testing::Test {
    ZKTest::TempDir dir;
    Engine::LogCapture log;
    // Declared after the folder and the log capture, so it is destroyed before them and can still
    // use both while it shuts down.
    std::unique_ptr<Engine::Player> player;
    std::string desc = SampleDescription();

    void SetUp() override {
        player = std::make_unique<Engine::Player>(ZKTest::ManualPlayerConfig(dir));
    }
    void AddPackage() {
        // Only the description is served; any other name gets a null object, so these tests do not
        // depend on atlases or textures. The callback captures the fixture and reads its current
        // text.
        UIToolkit::Current().AddPackage("HotUpdate", [this](const std::string& name, const std::string&,
                                                            const Engine::Type*, UIDestroyMethod&) {
            std::shared_ptr<Engine::Object> out;
            if (name == "HotUpdate_desc") out = std::make_shared<Engine::TextAsset>(name, desc);
            return out;
        });
    }
};

}  // namespace

TEST_F(BindingFixture, EveryRegisteredClassBuildsWithItsFieldsBound) {
    AddPackage();
    HotUpdateBinder::BindAll();
    HotUpdateBinder::BindAll();  // again: the same pairs, no error

    auto screen = UI_HotUpdate::CreateInstance();
    EXPECT_EQ(screen->ResourceURL(), UI_HotUpdate::URL);
    EXPECT_EQ(screen->m__bg->Name(), "_bg");
    EXPECT_EQ(screen->m_progressBar->Max(), 100);
    EXPECT_EQ(screen->m_progressBar->m__holder->Name(), "_holder");
    EXPECT_EQ(screen->m_progressBar->m__holderPro->Name(), "_holderPro");
    EXPECT_EQ(screen->m__loadingEffect->m__graphSmoke->Name(), "_graphSmoke");
    EXPECT_EQ(screen->m__btnRepair->m_Bg->Name(), "Bg");
    EXPECT_NE(screen->m__btnRepair->m_c1, nullptr);
    EXPECT_EQ(screen->m__loaderTitle->Name(), "_loaderTitle");

    auto alert = UI_Alert::CreateInstance();
    // Reaches through three levels: the alert's button, the button's red dot and the dot's title.
    // Each nested component has to be built as its own class for this to work.
    EXPECT_EQ(alert->m_btnLeft->m__comRedDot->m_title->Name(), "title");
    EXPECT_EQ(alert->m_btnLeft->m_c3->Name(), "c3");
    EXPECT_EQ(alert->m_btnClose->m_bg->Name(), "bg");
    EXPECT_EQ(alert->m_content->Name(), "content");

    auto outage = UI_UINetworkOutage::CreateInstance();
    EXPECT_EQ(outage->m_bat_hide->Name(), "bat_hide");
    auto maintain = UI_MainTain::CreateInstance();
    EXPECT_EQ(maintain->m_content->m_title->Kind(), UIObjectKind::RichTextField);
    EXPECT_EQ(maintain->m__btnIconList->Kind(), UIObjectKind::List);
    EXPECT_EQ(maintain->m_btnLeft->Name(), "btnLeft");
    EXPECT_EQ(UI_NetLoading::CreateInstance()->m__txtConnect->Text(), "Connecting");
    EXPECT_EQ(UI_CompLoading::CreateInstance()->m__loaderSpecialEffect->Name(), "_loaderSpecialEffect");
    EXPECT_EQ(UI_ComBarLight::CreateInstance()->m_bar->Name(), "bar");

    // Not registered by BindAll: the toolkit builds its own button for it, which is not this class.
    try {
        UI_btn_icon::CreateInstance();
        FAIL() << "an unregistered class was created";
    } catch (const UIError& e) {
        EXPECT_EQ(e.Kind(), UIErrorKind::WrongKind);
    }
}

TEST_F(BindingFixture, AChildOfTheWrongKindFailsNamingItemAndIndex) {
    // The alert's close button (child 3) described as a plain component.
    auto at = desc.find("\"name\": \"btnClose\",\n     \"item\": \"btnClose\"");
    // Stops here if the sample's wording or line breaks have changed. Otherwise replace would get
    // npos as its position and throw out_of_range, which says nothing about the cause.
    ASSERT_NE(at, std::string::npos);
    // Only the item behind the child changes. Its name and place stay the same, so the failure can
    // come from the kind alone.
    desc.replace(at, std::string("\"name\": \"btnClose\",\n     \"item\": \"btnClose\"").size(),
                 "\"name\": \"btnClose\",\n     \"item\": \"ComPopTitle\"");
    AddPackage();
    HotUpdateBinder::BindAll();
    try {
        UI_Alert::CreateInstance();
        FAIL() << "bound a component as a close button";
    } catch (const UIError& e) {
        EXPECT_EQ(e.Kind(), UIErrorKind::WrongKind);
        // The whole message is compared: the item's name and URL, the child's index and name, what
        // was found and what was wanted.
        EXPECT_STREQ(e.what(),
                     "item 'Alert' (ui://lhqzzdhtf5y415): child 3 'btnClose' is a component, not a UI_btnClose");
    }
}

TEST(LoadingProgressHelperTest, MilestonesAndWeightsAreSinglePrecision) {
    using ZK::Game::LoadingProgressHelper;
    // 0.3 + 0.5 * 0.5 * 1.0 gives 0.55, and below 0 + 1 * 1 * 0.25 gives 0.25. The comparison is
    // exact, so a calculation in double could miss it.
    EXPECT_EQ(LoadingProgressHelper::CalcProgress(0.3f, 0.5f, 0.5f, 1.0f), 0.55f);
    EXPECT_EQ(LoadingProgressHelper::CalcProgress(0.0f, 1.0f, 1.0f, 0.25f), 0.25f);
    // The percent the bar aims at is ceil(p * 100) in float: 0.3f * 100 lies just above 30 there.
    struct Case {
        float p;
        int percent;
    };
    for (Case c : {Case{LoadingProgressHelper::InitResourceOk, 5}, Case{LoadingProgressHelper::CheckVersionOk, 10},
                   Case{LoadingProgressHelper::LoadDllsOk, 31}, Case{LoadingProgressHelper::LoadLuaOk, 61}}) {
        // Volatile forces the product to be rounded to float. 0.1f is slightly above 0.1, so with
        // extra precision the product would stay just above 10 and ceil would give 11; as a float
        // it is exactly 10.
        volatile float scaled = c.p * 100.0f;
        EXPECT_EQ(static_cast<int>(std::ceil(scaled)), c.percent) << c.p;
    }
}
