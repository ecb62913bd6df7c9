// The hot-update screen over the sample launcher package: opening and closing with its effects, the progress
// animation, the tip and size texts, every alert answered by a click on its buttons, the cache repair (and the
// checks before the data folder is deleted), the network hint, and a screen whose package is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/App/HotUpdateService/PanelHotUpdateView.h"
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultLogHelper.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "BuiltinAOT/Game/LauncherTestState.h"
#include "Engine/Application.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/PreferenceStore.h"
#include "Engine/StoredPreferences.h"
#include "Engine/UI/UIButton.h"
#include "Engine/UI/UIPath.h"
#include "Engine/UI/UITerminalRenderer.h"
#include "Engine/UI/UIToolkit.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

namespace fs = std::filesystem;
using ZK::Game::PanelHotUpdateView;
using namespace Engine::UI;

namespace {

// Written to disk by SetUp as the tip table, where an id selects the text a test expects:
// "start_game" shows "Starting the game". Labels such as "Confirm" and "Fix cache files", which
// later tests expect, have no entry here.
const char* kTips = R"([
 {"id": "id_tips", "en": "Tips"},
 {"id": "ui_button_retry", "en": "Retry"},
 {"id": "ui_button_contactgm", "en": "Contact us"},
 {"id": "tips_version_too_low", "en": "Your version is too old"},
 {"id": "id_uppercase_new_update", "en": "UPDATE"},
 {"id": "id_tips_updating", "en": "Updating"},
 {"id": "start_game", "en": "Starting the game"}
])";

// Gives each test its own folder, log capture, player and view. Members are destroyed in reverse
// order, so the folder and the log capture outlive the player and the view. SetUp leaves the view
// closed, so a test can still change the copied package or the fonts before it calls Open.
struct ViewFixture : ::testing::Test {
    ZKTest::TempDir dir;
    Engine::LogCapture log;
    std::unique_ptr<Engine::Player> player;
    std::unique_ptr<PanelHotUpdateView> view;

    void SetUp() override {
        // Launcher state is static and would carry over from one test to the next, so it is reset
        // both here and at the end of TearDown.
        ResetStatics();
        ZK::FW::Log::SetLogHelper(std::make_shared<ZK::Game::DefaultLogHelper>());
        fs::path resources = dir / "data" / "Resources";
        fs::create_directories(resources);
        // The tests work on a copy because some of them rewrite or remove HotUpdate_desc.json,
        // which must not touch the sample folder.
        fs::copy(fs::path(ZK_SOURCE_DIR) / "samples/ui/Resources", resources, fs::copy_options::recursive);
        // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
        // closed before the player starts.
        std::ofstream(resources / "configI18nLoadingtips.json") << kTips;
        player = std::make_unique<Engine::Player>(ZKTest::ManualPlayerConfig(dir));
        view = std::make_unique<PanelHotUpdateView>();
    }
    void TearDown() override {
        // The view goes first, while the player it was created under still exists. The static
        // reset comes after both are gone.
        view.reset();
        player.reset();
        ResetStatics();
        ZK::FW::Log::SetLogHelper(nullptr);
    }
    static void ResetStatics() { ZKTest::ResetLauncherState(); }

    UIRoot& Root() { return UIToolkit::Current().Root(); }
    std::string Screen() { return UITerminalRenderer::DrawToString(Root()); }
    // Returns whether the click reached something, so tests use it as an assertion too: a hidden
    // button gives false.
    bool Click(const std::string& path) { return UIPath::Click(Root(), path); }
    // Gives null when the path finds something that is not a UIButton. The tests dereference the
    // result directly, so the path must name an existing button.
    UIButton* Button(const std::string& path) { return dynamic_cast<UIButton*>(UIPath::Find(Root(), path)); }
    // Needs an open screen, since Screen() is null while the view is closed. The cast drops the
    // fraction, so a bar at 10.9 reads as 10.
    int Bar() { return static_cast<int>(view->Screen()->m_progressBar->Value()); }
    // Lists the root's children in child order as "name@sorting order", for example "Alert@10010".
    // Comparing the whole list therefore also catches duplicates, leftovers and a wrong stacking
    // order.
    std::vector<std::string> RootNames() {
        std::vector<std::string> names;
        for (auto& c : Root().Children()) names.push_back(c->Name() + "@" + std::to_string(c->SortingOrder()));
        return names;
    }
};

}  // namespace

// The second Open must not add a second screen, which the single entry in RootNames shows. The
// last part opens again after Close to show that closing leaves nothing behind that blocks a new
// screen.
TEST_F(ViewFixture, OpenShowsTheScreenOnceAndCloseTakesItAndItsEffectsAway) {
    view->Open();
    view->Open();
    ASSERT_NE(view->Screen(), nullptr);
    EXPECT_EQ(RootNames(), std::vector<std::string>{"HotUpdate@10000"});
    std::string screen = Screen();
    EXPECT_NE(screen.find("loader _bg: load_bg_1\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("loader _loaderTitle: 914loading_logo_EN\n"), std::string::npos);
    EXPECT_NE(screen.find("text field _txtPkgVersion: app:"), std::string::npos);
    EXPECT_EQ(screen.find("progressBar"), std::string::npos) << "the bar starts hidden";
    EXPECT_EQ(screen.find("_btnSwitchAccount"), std::string::npos) << "switch account starts hidden";
    EXPECT_FALSE(log.Contains("SetupPanel Load Package item"));  // the atlas and its "!a" texture

    // Setting a progress brings up the bar, which was hidden until now. Its two effects are looked
    // for after a few frames have run.
    view->SetLoadingProgress(0.01f);
    player->RunFrames(3);
    screen = Screen();
    EXPECT_NE(screen.find("graph _holder: hosts eff_ui_loading"), std::string::npos) << screen;
    EXPECT_NE(screen.find("graph _holderPro: hosts loading_pro"), std::string::npos);
    auto* effect = view->Screen()->m_progressBar->m__holder->HostedObject();
    EXPECT_EQ(effect->GetTransform().LocalScale(), (Engine::Vector3{100, 100, 100}));
    EXPECT_EQ(effect->GetTransform().LocalPosition(), (Engine::Vector3{-10, 0, 0}));

    // Close destroys the effect, so a raw pointer could not be examined afterwards. The Ref can
    // still be asked, and reports null once its object is gone.
    Engine::Ref<Engine::SceneObject> effectRef = effect;
    view->Close();
    player->RunFrame();
    EXPECT_TRUE(effectRef.IsNull());
    EXPECT_EQ(view->Screen(), nullptr);
    EXPECT_TRUE(Root().Children().empty());
    // There is no screen to write to at this point. The call must be ignored and must not disturb
    // the following Open.
    view->SetLoadingTipUp("ignored while closed");
    view->Open();
    ASSERT_NE(view->Screen(), nullptr);
    EXPECT_EQ(RootNames(), std::vector<std::string>{"HotUpdate@10000"});
}

// Drives OnUpdate by hand with fixed steps, so the bar's position after each one is exact: 0.01 s
// moves it by 1 of 100.
TEST_F(ViewFixture, TheBarMovesTowardItsTargetAndCallsTheEndCallbackWhenItArrives) {
    view->Open();
    int ends = 0;
    view->SetLoadingProgress(0.1f);
    // Set while the bar is still short of its target, so the callback waits for the arrival. The
    // twelve updates reach 10 on the tenth and stay there for two more, yet the callback runs
    // once.
    view->SetEndCallback([&] { ++ends; });
    std::vector<int> shown;
    for (int frame = 0; frame < 12; ++frame) {
        view->OnUpdate(0.01f, 0.01f);
        shown.push_back(Bar());
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}));
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(view->CheckProgress2Target());
    // A raised target calls the kept callback again when reached; the bar never moves back by itself.
    view->SetLoadingProgress(0.3f);
    // From 10 to 31 takes 21 updates, and the other nine must neither move the bar nor call again.
    // The end is 31 because 0.3f * 100 in float is slightly above 30, which fits rounding up,
    // while 0.1f * 100 is exactly 10.
    for (int frame = 0; frame < 30; ++frame) view->OnUpdate(0.01f, 0.01f);
    EXPECT_EQ(Bar(), 31);
    EXPECT_EQ(ends, 2);
    // A target below the current position leaves the bar where it is, even with a whole second to
    // move. ResetProgress is what takes it back to 0.
    view->SetLoadingProgress(0.2f);
    view->OnUpdate(1, 1);
    EXPECT_EQ(Bar(), 31);
    view->ResetProgress();
    EXPECT_EQ(Bar(), 0);
    EXPECT_EQ(view->GetProgress(), 0);

    struct Case {
        float progress;
        int bar;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Values outside 0 to 1 are clamped: 1.5 gives 100 and -0.2 gives 0. Values that are not
    // finite give 0, including positive infinity, which does not count as full. 0.6f ends at 61
    // for the same float reason as 0.3f at 31.
    for (Case c : {Case{0.05f, 5}, Case{0.1f, 10}, Case{0.3f, 31}, Case{0.6f, 61}, Case{1.5f, 100}, Case{-0.2f, 0},
                   Case{nan, 0}, Case{inf, 0}, Case{-inf, 0}}) {
        // Needed between cases because the bar does not move back: without it the 100 left by 1.5
        // would still stand when -0.2 is tried. Hiding the bar makes SetLoadingProgress
        // responsible for showing it again.
        view->ResetProgress();
        view->HideProgressBar();
        view->SetLoadingProgress(c.progress);
        EXPECT_TRUE(view->IsProgressBarVisible()) << c.progress;
        // Five seconds is long enough to reach any of these targets in one update.
        view->OnUpdate(5, 5);
        EXPECT_EQ(Bar(), c.bar) << c.progress;
        EXPECT_FALSE(std::isnan(view->GetProgress()));
    }
    int immediate = 0;
    // No OnUpdate follows, and the last case left the bar at 0. With the progress at 1, the
    // callback must run inside SetEndCallback itself.
    view->SetLoadingProgress(1);
    view->SetEndCallback([&] { ++immediate; });
    EXPECT_EQ(immediate, 1);
}

TEST_F(ViewFixture, TipsVersionsAndDownloadTexts) {
    struct Case {
        long downloaded, total;
        const char* sizes;
        const char* percent;
    };
    // The total picks the unit for both numbers, so 512 of 2048 reads 0.50K/2.00K. A total of
    // exactly 1024 still counts in bytes. Percentages are cut, not rounded: 1000 of 1024 is 97.66
    // and gives 97%. A total of 0 gives 0% instead of a division by zero.
    for (Case c : {Case{512, 1000, "512.00B/1000.00B", "51%"}, Case{512, 2048, "0.50K/2.00K", "25%"},
                   Case{1536, 2048, "1.50K/2.00K", "75%"}, Case{3L << 20, 10L << 20, "3.00M/10.00M", "30%"},
                   Case{1000, 1024, "1000.00B/1024.00B", "97%"}, Case{999, 1000, "999.00B/1000.00B", "99%"},
                   Case{0, 0, "0.00B/0.00B", "0%"}}) {
        EXPECT_EQ(PanelHotUpdateView::FormatSizes(c.downloaded, c.total), c.sizes);
        EXPECT_EQ(PanelHotUpdateView::FormatPercent(c.downloaded, c.total), c.percent);
    }
    view->Open();
    auto* screen = view->Screen();
    view->SetLoadingTipUp("Checking");
    EXPECT_EQ(screen->m_txtUp->Text(), "Checking");
    EXPECT_TRUE(screen->m_txtUp->Visible());
    // The argument is looked up as an id in the tip table. An id without an entry is shown as it
    // stands and also logged.
    view->SetLoadingTip("start_game");
    EXPECT_EQ(screen->m_textDown->Text(), "Starting the game");
    view->SetLoadingTip("no_such_tip");
    EXPECT_EQ(screen->m_textDown->Text(), "no_such_tip");
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "SetLoadingTip: no_such_tip"));
    view->SetVersion("1.2.0", "1.2.7");
    EXPECT_EQ(screen->m__txtPkgVersion->Text(), "app:1.2.0");
    EXPECT_EQ(screen->m__txtResVersion->Text(), "res:1.2.7");

    view->SetDownloadingProgress(999, 1000);
    EXPECT_EQ(screen->m_txtUp->Text(), "Updating 99%");
    // The flag lives in the shared service instance, not in the view. It switches the same call
    // from a percentage to the two sizes.
    ZK::Game::GameVersionService::Instance()->SetIsWhiteDevice(true);
    view->SetDownloadingProgress(512, 2048);
    EXPECT_EQ(screen->m_txtUp->Text(), "Updating 0.50K/2.00K");

    int switched = 0;
    view->SetBtnSwitchAccountClick([&] { ++switched; });
    // The handler is already set, but the button is still hidden, so the click finds nothing. The
    // count of 1 below confirms that this click did not reach the handler.
    EXPECT_FALSE(Click("HotUpdate/_btnSwitchAccount"));
    view->ShowBtnSwitchAccount(true);
    EXPECT_TRUE(Click("HotUpdate/_btnSwitchAccount"));
    EXPECT_EQ(switched, 1);
}

// Covers both forms of the retry alert: one returns a task to wait for, the other takes a
// callback. Retry and the close button both count as an answer, and either one removes the alert.
TEST_F(ViewFixture, RetryAlertsAreAnsweredByRetryOrClose) {
    view->Open();
    auto retry = view->AlertRetry(std::string("Network error"));
    // Frames alone must not finish the task; it waits for a click.
    player->RunFrames(2);
    EXPECT_FALSE(retry.IsCompleted());
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"HotUpdate@10000", "Alert@10010"}));
    std::string screen = Screen();
    EXPECT_NE(screen.find("text field content: Network error\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("text field titleName: *Tips*\n"), std::string::npos);
    EXPECT_EQ(Button("Alert/btnLeft")->Title(), "Retry");
    EXPECT_EQ(Button("Alert/btnRight")->Title(), "Contact us");
    EXPECT_TRUE(Button("Alert/btnClose")->Enabled());
    EXPECT_TRUE(Click("Alert/btnLeft"));
    EXPECT_EQ(RootNames(), std::vector<std::string>{"HotUpdate@10000"});
    // The alert is gone as soon as the click returns, but the task is checked after one more
    // frame, which lets the waiting coroutine resume.
    player->RunFrame();
    ASSERT_TRUE(retry.IsCompleted());
    EXPECT_TRUE(retry.GetResult());

    int answers = 0;
    view->AlertRetry("Timed out", [&] { ++answers; });
    EXPECT_TRUE(Click("Alert/btnClose"));
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(RootNames(), std::vector<std::string>{"HotUpdate@10000"});
}

// If a failed alert left its task open, a launch waiting for it would hang with nothing to click.
// Both awaited alerts must therefore complete without a click, and the retry answers true as if it
// had been pressed.
TEST_F(ViewFixture, AnAwaitedAlertThatCannotBeShownIsLoggedAndAnsweredAtOnce) {
    // The alert's close button (child 3) described as a plain component: the package cannot build an alert.
    const fs::path file = dir / "data" / "Resources" / "HotUpdate_desc.json";
    std::string desc = ZKTest::ReadFile(file);
    const std::string close = "\"name\": \"btnClose\",\n     \"item\": \"btnClose\"";
    // The search depends on the exact spacing of the description. The assertion stops the test if
    // the sample's layout changes, instead of going on with an unmodified package.
    const size_t at = desc.find(close);
    ASSERT_NE(at, std::string::npos);
    desc.replace(at, close.size(), "\"name\": \"btnClose\",\n     \"item\": \"ComPopTitle\"");
    std::ofstream(file) << desc;
    view->Open();
    ASSERT_NE(view->Screen(), nullptr);

    auto retry = view->AlertRetry(std::string("Network error"));
    auto restart = view->AlertRestartApp("Restart to finish");
    player->RunFrame();
    ASSERT_TRUE(retry.IsCompleted());
    EXPECT_TRUE(retry.GetResult());
    ASSERT_TRUE(restart.IsCompleted());
    // One error for each of the two alerts shows that the second attempt builds and reports anew.
    const auto errors = log.Messages(Engine::LogType::Error);
    EXPECT_EQ(std::count(errors.begin(), errors.end(),
                         "item 'Alert' (ui://lhqzzdhtf5y415): child 3 'btnClose' is a component, not a UI_btnClose"),
              2);
    EXPECT_EQ(RootNames(), std::vector<std::string>{"HotUpdate@10000"});
}

// Square brackets in a message must appear as plain characters even when the font setup treats
// non-ASCII text separately. The text is split into two runs: the ASCII part including its
// trailing space, marked false, and the Chinese part, marked true.
TEST_F(ViewFixture, ServerErrorTextCannotOpenMarkupInABoldOnlyFont) {
    UIToolkit::Current().Fonts().RegisterOnlyBoldFont4NonAscii("Rowdies-Regular");
    UIToolkit::Current().Fonts().SetDefaultFont("Rowdies-Regular");
    view->Open();
    view->AlertRetry("[b]error[/b] 服务器", nullptr);
    auto* content = dynamic_cast<UITextField*>(UIPath::Find(Root(), "Alert/content"));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->ShownText(), "[b]error[/b] 服务器");
    EXPECT_EQ(content->Runs(), (std::vector<UITextRun>{{"[b]error[/b] ", false}, {"服务器", true}}));
}

TEST_F(ViewFixture, UpdateAppAndRestartAlertsStayAndAnswerByTheirButtons) {
    view->Open();
    view->AlertUpdateApp();
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "CheckUpdate: UpdateApp"));
    EXPECT_NE(Screen().find("text field content: Your version is too old\n"), std::string::npos);
    EXPECT_EQ(Button("Alert/btnLeft")->Title(), "UPDATE");
    // Opening the store page neither quits nor closes the alert, so the player still finds it
    // after coming back.
    EXPECT_TRUE(Click("Alert/btnLeft"));
    ASSERT_FALSE(Engine::Application::OpenedURLs().empty());
    EXPECT_EQ(Engine::Application::OpenedURLs().back(), "https://play.google.com/store/apps/details?id=com.zk.game");
    EXPECT_FALSE(Engine::Application::IsQuitRequested());
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"HotUpdate@10000", "Alert@10100"}));

    auto restart = view->AlertRestartApp("Restart to finish");
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"HotUpdate@10000", "Alert@10100", "Alert@10200"}));
    EXPECT_EQ(Button("Alert/btnLeft")->Title(), "Confirm");  // the topmost alert: restart
    EXPECT_EQ(Button("Alert/btnRight")->Title(), "Contact us");
    // Closing counts as confirmation for the restart alert: the task completes with true, while
    // the alert itself stays on the screen.
    EXPECT_TRUE(Click("Alert/btnClose"));
    player->RunFrame();
    ASSERT_TRUE(restart.IsCompleted());
    EXPECT_TRUE(restart.GetResult());
    EXPECT_EQ(Root().NumChildren(), 3) << "the restart alert stays";

    // The update-app alert's close button quits.
    Root().GetChildAt(2)->SetVisible(false);
    // Both alerts are named "Alert" and the path finds the topmost visible one. With the restart
    // alert at index 2 hidden, the same path reaches the update alert below it.
    EXPECT_TRUE(Click("Alert/btnClose"));
    EXPECT_TRUE(Engine::Application::IsQuitRequested());
}

TEST_F(ViewFixture, CacheRepairFixesOrCleansAndQuits) {
    view->Open();
    EXPECT_TRUE(Click("HotUpdate/_btnRepair"));
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"HotUpdate@10000", "Alert@10020"}));
    EXPECT_EQ(Button("Alert/btnLeft")->Title(), "Fix cache files");
    EXPECT_EQ(Button("Alert/btnRight")->Title(), "Clean cache files");
    // Closing the repair alert just dismisses it; neither repair runs.
    EXPECT_TRUE(Click("Alert/btnClose"));
    EXPECT_EQ(RootNames(), std::vector<std::string>{"HotUpdate@10000"});

    fs::path data = Engine::Application::PersistentDataPath();
    // Gives the fix something to remove. Fixing deletes this file and stores a flag asking for
    // validation, but it keeps the data folder, which the next step still uses.
    std::ofstream(data / "version.txt") << "1.0.3";
    EXPECT_TRUE(Click("HotUpdate/_btnRepair"));
    EXPECT_TRUE(Click("Alert/btnLeft"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "fix cache file."));
    EXPECT_EQ(Engine::StoredPreferences::GetString("need_validate_cache_file"), "1");
    EXPECT_FALSE(fs::exists(data / "version.txt"));
    EXPECT_TRUE(Engine::Application::IsQuitRequested());

    fs::create_directories(data / "Bundles");
    std::ofstream(data / "Bundles" / "a.bundle") << "x";
    // The alert stays after the fix was chosen, so its other button can be clicked without opening
    // it again. Cleaning removes the whole folder.
    EXPECT_TRUE(Click("Alert/btnRight"));
    EXPECT_FALSE(fs::exists(data));
}

namespace {

// Every file, folder and link below `root` with its content (a link: where it points), except below `skip`.
std::map<std::string, std::string> Snapshot(const fs::path& root, const std::vector<fs::path>& skip) {
    // The map is sorted by path, so two snapshots compare equal whatever order the file system
    // lists its entries in.
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (std::find(skip.begin(), skip.end(), path) != skip.end()) {
            // Must come before the loop advances, or the iterator would descend into the skipped
            // folder. The folder itself is not recorded either. Skipping compares whole paths, so
            // an entry with a trailing slash would not match.
            it.disable_recursion_pending();
            continue;
        }
        // Tested first because is_regular_file follows links, so a link to a file would be
        // recorded as the file's content. The iterator does not enter linked folders by default.
        if (it->is_symlink())
            out[path.string()] = "-> " + fs::read_symlink(path).string();
        else if (it->is_regular_file())
            out[path.string()] = ZKTest::ReadFile(path);
        else
            out[path.string()] = "/";
    }
    return out;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // Keeps the name as a pointer, so the string passed must outlive the object. The old value is
    // copied before setenv, which may invalidate what getenv returned.
    ScopedEnv(const char* name, const std::string& value) : m_Name(name) {
        if (const char* old = std::getenv(name)) m_Old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // An empty optional means the variable did not exist and has to be removed again, which
        // differs from restoring an empty value.
        if (m_Old)
            ::setenv(m_Name, m_Old->c_str(), 1);
        else
            ::unsetenv(m_Name);
    }

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

}  // namespace

// Tries one data folder after another in the same tree and compares the tree before and after each
// clean. Apart from the preference store, a refused folder must leave everything unchanged, and an
// accepted one may lose itself and nothing else.
TEST_F(ViewFixture, CleanCacheDeletesOnlyTheDataFolderAsGivenAndKeepsThePreferences) {
    view->Open();
    Engine::StoredPreferences::SetString("Language", "fr");
    const fs::path store = Engine::StoredPreferences::Path();
    // Moves the home folder into the temporary tree, so its refusals can be tried without
    // involving the real one. The old value returns when the test ends.
    ScopedEnv home("HOME", (dir / "users" / "me").string());
    fs::create_directories(dir / "users" / "me");
    dir.Write("users/me/notes.txt", "mine");
    // Outside the tree, where links point.
    dir.Write("outside/keep.txt", "keep");
    dir.Write("outside/persistent/keep.txt", "keep");
    fs::create_directory_symlink(dir / "outside", dir / "link");
    ZKTest::SmallDisk mounted(dir / "mounted"), inner(dir / "holder" / "mnt");
    // Written after mounting, so the file lies on the mounted file system and not in the folder
    // beneath it.
    if (mounted.Ok()) dir.Write("mounted/keep.txt", "keep");
    fs::create_directories(dir / "apps" / "package");
    player->MutableConfig().streamingAssetsPath = (dir / "apps" / "package").string();

    struct Case {
        const char* name;
        std::string dataFolder;
        const char* refusal;  // "" when the folder is deleted
        bool needsMount = false;
    };
    // Each refusal is a part of the expected error text. The second case ends in a real folder,
    // outside/persistent, and is still refused because the path to it passes through a link.
    const Case cases[] = {
        {"a link, written with a trailing slash", (dir / "link").string() + "/", "is a symbolic link"},
        {"a link at an inner component", (dir / "link" / "persistent").string(), "is a symbolic link"},
        {"a parent of the home folder", (dir / "users").string(), "it holds the home folder"},
        {"the home folder", (dir / "users" / "me").string() + "/", "it is the home folder"},
        {"a parent of the app package", (dir / "apps").string(), "it holds the app package"},
        {"the install folder", (dir / "data").string(), "it is the install folder"},
        {"the preference store", store.parent_path().string(), "it is the preference store"},
        {"a file system's root", (dir / "mounted").string(), "it is the root of a file system", true},
        {"a folder that holds a file system", (dir / "holder").string(), "it holds the file system mounted at", true},
        {"the data folder, written with a trailing slash", (dir / "persistent").string() + "/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsMount && !mounted.Ok()) continue;  // mounting needs a right this run lacks
        // Recreated for each case, so the accepted folder exists with content when its turn comes.
        // In the refused cases it is one more thing that must survive.
        dir.Write("persistent/Bundles/a.bundle", "x");
        // Normalizing works on the text alone and does not resolve links. It keeps a trailing
        // slash, which leaves an empty file name, so "persistent/" needs parent_path to become
        // "persistent" and match the paths in the snapshot.
        const fs::path data = fs::path(c.dataFolder).lexically_normal();
        const fs::path deleted = data.has_filename() ? data : data.parent_path();
        // Compared before and after: everything but the preference store (and the folder the clean deletes).
        std::vector<fs::path> skip = {store.parent_path()};
        if (!*c.refusal) skip.push_back(deleted);
        const auto before = Snapshot(dir.Path(), skip);
        // Without this, an error logged for an earlier case could satisfy the checks of the
        // current one.
        log.Clear();
        player->MutableConfig().persistentDataPath = c.dataFolder;
        EXPECT_TRUE(Click("HotUpdate/_btnRepair"));
        EXPECT_TRUE(Click("Alert/btnRight"));
        // The alert stays after its button is clicked. It is the last child, and it is removed so
        // that the next case clicks an alert of its own.
        Root().GetChildAt(Root().NumChildren() - 1)->RemoveFromParent();
        // The app quits whether the folder was deleted or refused.
        EXPECT_TRUE(Engine::Application::IsQuitRequested());
        if (*c.refusal) {
            EXPECT_TRUE(log.Contains(Engine::LogType::Error, "Refusing to delete the data folder " + c.dataFolder + ": "));
            EXPECT_TRUE(log.Contains(Engine::LogType::Error, c.refusal))
                << ::testing::PrintToString(log.Messages(Engine::LogType::Error));
            EXPECT_EQ(Snapshot(dir.Path(), skip), before);
            continue;
        }
        EXPECT_FALSE(fs::exists(deleted));
        EXPECT_EQ(Snapshot(dir.Path(), skip), before);
        // The preferences outlive the clean, and what it writes after deleting is on the disk.
        EXPECT_EQ(Engine::StoredPreferences::GetString("Language"), "fr");
        // A second store opened on the same path reads what was saved, not what the running one
        // holds in memory. HasKey and the default "unset" tell a stored value from an absent key.
        Engine::PreferenceStore other(store);
        EXPECT_EQ(other.GetString("Language"), "fr");
        EXPECT_TRUE(other.HasKey("NET_FILE_MD5_CACHE"));
        EXPECT_EQ(other.GetString("NET_FILE_MD5_CACHE", "unset"), "");
    }
}

// With no path configured there is no folder to delete. The install folder must still be there
// afterwards, and the app quits as after a normal clean.
TEST_F(ViewFixture, CleanCacheWithoutADataFolderDeletesNothingAndQuits) {
    view->Open();
    player->MutableConfig().persistentDataPath.clear();
    EXPECT_TRUE(Click("HotUpdate/_btnRepair"));
    EXPECT_TRUE(Click("Alert/btnRight"));
    EXPECT_TRUE(fs::exists(dir.Path() / "data"));
    EXPECT_TRUE(Engine::Application::IsQuitRequested());
}

// Repeated calls reuse one hint, so a single entry appears at order 10001, just above the screen.
// It hangs on the root beside the screen, which is why Close leaves it in place.
TEST_F(ViewFixture, TheNetworkHintIsOneComponentThatOutlivesTheScreen) {
    view->ShowNetWorkIssueHint("", -1);
    view->Open();
    view->ShowNetWorkIssueHint("", -1);
    view->ShowNetWorkIssueHint("", -1);
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"HotUpdate@10000", "UINetworkOutage@10001"}));
    view->HideNetWorkIssueHint();
    EXPECT_EQ(Screen().find("UINetworkOutage"), std::string::npos);
    view->ShowNetWorkIssueHint("", -1);
    view->Close();
    EXPECT_EQ(RootNames(), std::vector<std::string>{"UINetworkOutage@10001"});
    EXPECT_THROW(view->AlertPanic("a", "b"), std::logic_error);
}

TEST_F(ViewFixture, WithoutItsPackageTheScreenStaysClosedAndEveryCallIsHarmless) {
    // Removed after the player has started but before Open, which is when the view needs the
    // description.
    fs::remove(dir / "data" / "Resources" / "HotUpdate_desc.json");
    view->Open();
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "Failed to open PanelHotUpdate view."));
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "SetupPanel Load Package item: HotUpdate_desc Failed."));
    EXPECT_EQ(view->Screen(), nullptr);
    // The calls from here on find no screen. None of them may throw, add a component to the root
    // or move the progress from 0.
    view->SetLoadingProgress(0.5f);
    view->OnUpdate(1, 1);
    view->SetDownloadingProgress(1, 2);
    view->ShowNetWorkIssueHint("", -1);
    view->AlertUpdateApp();
    view->AlertRetry("x", [] {});
    EXPECT_TRUE(Root().Children().empty());
    EXPECT_EQ(view->GetProgress(), 0);
    // No frame runs before the checks, so both tasks must already be complete when they are
    // returned. The retry answers true, and the restart logs an error.
    auto retry = view->AlertRetry(std::string("x"));
    ASSERT_TRUE(retry.IsCompleted());
    EXPECT_TRUE(retry.GetResult());
    auto restart = view->AlertRestartApp("y");
    ASSERT_TRUE(restart.IsCompleted());
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "AlertRestartApp ui 没有创建."));
}
