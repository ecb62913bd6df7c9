// Util: stored preferences (also across a killed process), the display language, device and platform
// information, time, conversions, scene-object helpers and the Lua call.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <lua.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <cstdlib>
#include <thread>

#include "Engine/AdvertisingIdentifier.h"
#include "Engine/Application.h"
#include "Engine/Log.h"
#include "Engine/Lua.h"
#include "Engine/Player.h"
#include "Engine/StoredPreferences.h"
#include "Engine/PreferenceStore.h"
#include "Engine/SceneObject.h"
#include "FrameworkAOT/Utility/LuaEvent.h"
#include "FrameworkAOT/Utility/Util.h"
#include "FrameworkAOT/UtilityTypes.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

// POSIX leaves it to the program to declare this; the test with a killed child copies the
// environment from it.
extern char** environ;

using Engine::LogType;
using Norvane::Util;

namespace {

Engine::PlayerConfig Config(const ZKTest::TempDir& dir) {
    return ZKTest::ManualPlayerConfig(dir);
}

// No player is started in SetUp, so a test can first write its files or change the configuration
// and then call Start.
struct UtilFixture : ::testing::Test {
    ZKTest::TempDir dir;
    Engine::LogCapture capture;
    std::unique_ptr<Engine::Player> player;
    void SetUp() override { Norvane::RegisterUtilityTypes(); }
    // The language state and the device id function are static and outlive the player, so they are
    // put back here or the next test would inherit them.
    void TearDown() override {
        player.reset();
        Norvane::UtilDetail::ResetLanguageState();
        Util::s_SDKGetDeviceIDFunc = nullptr;
    }
    // The new player is built before the old one is released by the assignment. A test that starts
    // a second player on the same folders therefore resets the first one beforehand.
    void Start(Engine::PlayerConfig c) { player = std::make_unique<Engine::Player>(std::move(c)); }
    void Start() { Start(Config(dir)); }
    // Write this before the first language call: the table is read once and kept until
    // ResetLanguageState.
    void LanguageTable(const std::string& json) { dir.Write("data/Resources/language_code.json", json); }
};

// ---- Preferences ----

TEST_F(UtilFixture, PreferencesAreTextsInThePlayersStore) {
    Start();
    // A key that was not stored reads as empty text and is no error.
    EXPECT_EQ(Util::GetPlayerData("Language"), "");
    Util::SetPlayerData("Language", "fr");
    Util::SetPlayerData("BackGroundUpdateVersion", "1.2.3");
    Util::FlushPlayerData();
    EXPECT_EQ(Util::GetPlayerData("Language"), "fr");
    // Reading past Util shows that the key is stored under its plain name, with no prefix.
    EXPECT_EQ(Engine::StoredPreferences::GetString("BackGroundUpdateVersion"), "1.2.3");

    Util::DelPlayerData(std::string("Language"), true);
    EXPECT_FALSE(Engine::StoredPreferences::HasKey("Language"));
    // No key and an empty key delete nothing, whichever way the flag is set; in particular they do
    // not mean "everything". That is the job of CleanPlayerData below.
    Util::DelPlayerData(std::nullopt, true);
    Util::DelPlayerData(std::string(), false);
    EXPECT_TRUE(Engine::StoredPreferences::HasKey("BackGroundUpdateVersion"));
    Util::CleanPlayerData();
    EXPECT_FALSE(Engine::StoredPreferences::HasKey("BackGroundUpdateVersion"));

    // The store is StoredPreferences.sqlite in the preference folder, and a new player sees what the last one stored.
    Util::SetPlayerData("need_validate_cache_file", "1");
    // The first player has to close its store before the second opens it, so the value can only
    // come from the disk.
    player.reset();
    Start();
    EXPECT_EQ(Util::GetPlayerData("need_validate_cache_file"), "1");
    EXPECT_TRUE(std::filesystem::exists(dir / "preferences" / "StoredPreferences.sqlite"));
    EXPECT_EQ(capture.Count(LogType::Error), 0u);
}

// By default the store sits beside the data folder, so it outlives the data folder; a store an earlier build kept in
// the data folder is taken over (with its journals), and one that cannot be moved is used where it is.
TEST_F(UtilFixture, TheStoreSitsBesideTheDataFolderAndTakesOverOneLeftInIt) {
    namespace fs = std::filesystem;
    // One row for each way the two possible places can stand at start-up.
    struct Case {
        const char* name;
        const char* beside;     // a store already in the preference folder ("" none)
        bool unwritableFolder;  // the preference folder cannot be made (a file is in its way)
        const char* read;       // what "Language" reads
        bool oldStays;          // the store in the data folder is still there
    };
    // With "ja" in the data folder: an empty place beside it receives the store, a store already
    // there with "ko" wins and leaves the old one untouched, and a blocked folder keeps "ja" in
    // use where it lies.
    const Case cases[] = {
        {"taken over", "", false, "ja", false},
        {"the one beside wins", "ko", false, "ko", true},
        {"cannot be moved", "", true, "ja", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZKTest::TempDir root;
        const fs::path data = root / "game" / "persistent", beside = root / "game" / "preferences";
        fs::create_directories(data);
        {
            // The inner block closes this store before the player starts, so what gets moved is a
            // finished file.
            Engine::PreferenceStore old(data / "StoredPreferences.sqlite");
            old.SetString("Language", "ja");
        }
        // A journal left by a store that was not closed moves with it.
        root.Write("game/persistent/StoredPreferences.sqlite-shm", "");
        if (*c.beside) Engine::PreferenceStore(beside / "StoredPreferences.sqlite").SetString("Language", c.beside);
        // A plain file of that name keeps the folder from being made, even for a user who may
        // write anywhere.
        if (c.unwritableFolder) root.Write("game/preferences", "a file");
        Engine::PlayerConfig config = Config(root);
        config.persistentDataPath = data.string() + "/";  // "<data>/" is the same folder
        // An empty path asks for the default, the folder "preferences" next to the data folder:
        // game/persistent leads to game/preferences.
        config.preferencesPath.clear();
        capture.Clear();
        Start(config);
        EXPECT_EQ(Util::GetPlayerData("Language"), c.read);
        EXPECT_EQ(fs::exists(data / "StoredPreferences.sqlite"), c.oldStays);
        // The journal shares the fate of the store: both are moved or both stay.
        EXPECT_EQ(fs::exists(data / "StoredPreferences.sqlite-shm"), c.oldStays);
        EXPECT_EQ(capture.Contains(LogType::Error, "StoredPreferences: cannot move"), c.unwritableFolder);
        // Here the store in use lies inside the data folder, so the deletion below would take it
        // along; this case ends early.
        if (c.unwritableFolder) {
            player.reset();
            continue;
        }
        EXPECT_EQ(Engine::StoredPreferences::Path(), beside / "StoredPreferences.sqlite");
        // Deleting the data folder leaves every preference, and a later Set is on the disk when it returns.
        fs::remove_all(data);
        Util::SetPlayerData("NET_FILE_MD5_CACHE", "");
        // Opened while the player still runs, so the value has to be on the disk already and not
        // merely in the player's memory or waiting for shutdown.
        Engine::PreferenceStore other(beside / "StoredPreferences.sqlite");
        EXPECT_EQ(other.GetString("Language"), c.read);
        // An empty text is a stored value of its own: the key exists, which a plain read could not
        // tell from a missing one.
        EXPECT_TRUE(other.HasKey("NET_FILE_MD5_CACHE"));
        player.reset();
    }
}

TEST_F(UtilFixture, PreferenceFailuresAreLoggedNotThrown) {
    // No player runs: nothing to read or write.
    EXPECT_EQ(Util::GetPlayerData("k"), "");
    EXPECT_NO_THROW(Util::SetPlayerData("k", "v"));
    // One error from the read and one from the write above; neither threw.
    EXPECT_EQ(capture.Count(LogType::Error), 2u);
    // An empty key is not even looked at.
    Util::DelPlayerData(std::string(), true);
    EXPECT_EQ(capture.Count(LogType::Error), 2u);
}

// The child half of the next test: stores a preference, says so and waits to be killed.
TEST(UtilPreferencesChild, StoreAndWait) {
    // The parent test alone sets this variable. In an ordinary run of the suite it is absent and
    // the test skips, otherwise it would sleep for a minute.
    const char* folder = std::getenv("ZK_PREFS_CHILD_DIR");
    if (!folder) GTEST_SKIP() << "runs only as the child of PreferencesSurviveAKilledProcess";
    Engine::PlayerConfig c;
    c.manualClock = true;
    // Data and preferences share the folder here, which is why the parent finds the store directly
    // in it.
    c.persistentDataPath = folder;
    c.preferencesPath = folder;
    c.dataPath = std::string(folder) + "/data";
    c.temporaryCachePath = std::string(folder) + "/cache";
    Engine::Player player(c);
    Util::SetPlayerData("Language", "de");
    // Longer than the largest SQLite page of 65,536 bytes, so the value has to be spread over
    // several pages and a partly written one would show.
    Util::SetPlayerData("NET_FILE_MD5_CACHE", std::string(100000, 'x'));
    // Told only after both Set calls returned.
    std::fputs("stored\n", stdout);
    // Standard output is a pipe here and thus fully buffered; without the flush the parent would
    // not see the word while the child sleeps.
    std::fflush(stdout);
    // Time for the parent to kill the process. If that does not happen, _Exit ends it without
    // running destructors, and the parent notices that it was not ended by a signal.
    std::this_thread::sleep_for(std::chrono::seconds(60));
    std::_Exit(3);
}

// Runs this same test program again as a child, waits on a pipe until the child has stored its
// values, kills it and then reads the store from here.
TEST_F(UtilFixture, PreferencesSurviveAProcessKilledRightAfterSet) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, so the words it prints arrive
    // at the read loop below.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string filter = "--gtest_filter=UtilPreferencesChild.StoreAndWait";
    std::string env = "ZK_PREFS_CHILD_DIR=" + dir.Str();
    // Leak detection is turned off in the child for builds with AddressSanitizer.
    std::vector<std::string> envStore{env, "ASAN_OPTIONS=detect_leaks=0"};
    // The inherited environment is copied except for an ASAN_OPTIONS of its own, which would
    // otherwise stand beside the one set above.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) envStore.emplace_back(*e);
    // These pointers lead into the strings of envStore, so nothing may be added to or removed from
    // it until the spawn is done.
    std::vector<char*> envp;
    for (auto& s : envStore) envp.push_back(s.data());
    envp.push_back(nullptr);
    // The argument list takes pointers to writable characters, hence an array and not a literal.
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its copy of the write end. While it stays open, read would not
    // report the end of the pipe after the child's death and the loop would hang.
    close(pipeFds[1]);

    std::string out;
    char buffer[256];
    // The test framework prints its own lines first, and a read may return any part of them, so
    // the output is gathered and searched as a whole.
    while (out.find("stored\n") == std::string::npos) {
        ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        // Zero means that the child ended before it said the word, and less than zero a failed
        // read; the assertion after the loop then shows what had arrived.
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ASSERT_NE(out.find("stored\n"), std::string::npos) << out;
    // SIGKILL cannot be caught, so no destructor or closing step of the child can still save
    // anything.
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting makes sure the process is gone, with its locks on the store, before the file is
    // opened here.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(pipeFds[0]);
    // Proves that the kill ended the child, and not its own exit with code 3.
    ASSERT_TRUE(WIFSIGNALED(status));

    Engine::PreferenceStore store(dir / "StoredPreferences.sqlite");
    EXPECT_EQ(store.GetString("Language"), "de");
    EXPECT_EQ(store.GetString("NET_FILE_MD5_CACHE"), std::string(100000, 'x'));
}

// ---- Language ----

TEST_F(UtilFixture, TheDisplayLanguageIsATranslationReadyCodeOrEnglish) {
    // A null table means that no file is written at all, and an empty stored code that nothing was
    // chosen.
    struct Case {
        const char* table;
        const char* stored;
        const char* systemLanguage;
        const char* expected;
    };
    // English and Chinese are ready, Russian says it is not, and German leaves the mark out.
    const char* ready = R"([{"name":"English","code":"en","i18n_ready":true},
                            {"name":"ChineseSimplified","code":"zh","i18n_ready":true},
                            {"name":"Russian","code":"ru","i18n_ready":false},
                            {"name":"German","code":"de"}])";
    // In the fourth row the system language is ready, yet the answer is English: a stored code
    // that is not ready does not give way to the system language.
    const Case cases[] = {
        {ready, "", "English", "en"},
        {ready, "", "ChineseSimplified", "zh"},
        {ready, "zh", "English", "zh"},  // a stored choice wins when ready
        {ready, "ru", "ChineseSimplified", "en"},  // a stored code that is not ready is ignored
        {ready, "", "Russian", "en"},
        {ready, "", "German", "en"},  // i18n_ready missing: false
        {R"([{"name":"English","code":"en","i18n_ready":false}])", "", "English", "en"},
        {nullptr, "zh", "ChineseSimplified", "en"},  // no table at all
    };
    for (const Case& c : cases) {
        ZKTest::TempDir caseDir;
        if (c.table) caseDir.Write("data/Resources/language_code.json", c.table);
        auto config = Config(caseDir);
        config.systemLanguage = c.systemLanguage;
        player = std::make_unique<Engine::Player>(config);
        // Needs the running player, because the choice goes into its preferences.
        if (*c.stored) Util().SetDisplayLanguage(c.stored);
        EXPECT_EQ(Util::GetDisplayLanguage(), c.expected) << (c.table ? c.table : "no table") << " / " << c.stored
                                                          << " / " << c.systemLanguage;
        player.reset();
        // The table is kept for the process, so without this the first case's table would answer
        // for the later ones.
        Norvane::UtilDetail::ResetLanguageState();
    }
}

TEST_F(UtilFixture, TheLanguageTableIsLoadedOnce) {
    LanguageTable(R"([{"name":"English","code":"en","i18n_ready":true},{"name":"Thai","code":"th"}])");
    Start();
    // Turns a language name into its code; a name that is not in the table comes back unchanged,
    // as the next two lines show.
    EXPECT_EQ(Util::GetLanguageShortName("Thai"), "th");
    EXPECT_EQ(Util::GetLanguageShortName("thai"), "thai");  // exact names only
    EXPECT_EQ(Util::GetLanguageShortName("Klingon"), "Klingon");
    EXPECT_TRUE(Util::I18NReady("en"));
    EXPECT_FALSE(Util::I18NReady("th"));
    ASSERT_NE(Util::GameLanguageList(), nullptr);
    // This list holds both rows, ready or not, while the display list below keeps just the codes
    // that are ready.
    EXPECT_EQ(Util::GameLanguageList()->size(), 2u);
    EXPECT_EQ(*Util::DisplayLanguageList(), (std::set<std::string>{"en"}));
    // Changing the file later changes nothing in this process.
    LanguageTable(R"([{"name":"Thai","code":"th","i18n_ready":true}])");
    // Thai is ready in the new file, but the table from the first load still answers.
    EXPECT_FALSE(Util::I18NReady("th"));
}

TEST_F(UtilFixture, AMissingTableIsLoggedOnceAndABrokenOneReachesTheCaller) {
    Start();
    // Asked twice on purpose: the missing file is remembered, so the error below appears once and
    // not once a call.
    EXPECT_FALSE(Util::I18NReady("en"));
    EXPECT_FALSE(Util::I18NReady("en"));
    EXPECT_EQ(capture.Messages(LogType::Error), (std::vector<std::string>{"language_code.json not found!"}));
    EXPECT_EQ(Util::GameLanguageList(), nullptr);

    // Forgets that the file was missing, so that the next load looks for it again.
    Norvane::UtilDetail::ResetLanguageState();
    // Two rows share the name English. The load throws and leaves no half-filled list behind.
    LanguageTable(R"([{"name":"English","code":"en","i18n_ready":true},{"name":"English","code":"uk"}])");
    EXPECT_THROW(Util::LoadLanguageConfig(), std::runtime_error);
    EXPECT_EQ(Util::GameLanguageList(), nullptr);
    // In turn: an object where the array should be, a row without a name, a row that is no object,
    // and text that breaks off.
    for (const char* bad : {R"({"name":"English"})", R"([{"code":"en"}])", R"([1])", "[{"}) {
        LanguageTable(bad);
        EXPECT_ANY_THROW(Util::LoadLanguageConfig()) << bad;
    }
    // Far more than 16 levels deep. The limit must stop the parser early, since following 100,000
    // brackets by recursion could use up the stack.
    LanguageTable("[" + std::string(100000, '[') + std::string(100000, ']') + "]");
    EXPECT_EQ(ZKTest::MessageOf([] { Util::LoadLanguageConfig(); }),
              "language_code: the document nests deeper than its limit of 16 levels");
    // A failed load is tried again.
    LanguageTable(R"([{"name":"English","code":"en","i18n_ready":true}])");
    // No reset is needed here: a load that threw leaves the state open, unlike the missing file
    // above.
    EXPECT_TRUE(Util::I18NReady("en"));
}

// ---- Device, platform, time ----

TEST_F(UtilFixture, DeviceInformationComesFromThePlayer) {
    auto c = Config(dir);
    c.device.deviceModel = "Pixel Sim";
    c.device.systemMemorySize = 3072;
    c.device.processorCount = 6;
    c.device.processorFrequency = 1800;
    c.device.graphicsDeviceName = "GPU X";
    Start(c);
    // The answer as long as no device id function is set.
    EXPECT_EQ(Util::GetDeviceId(), "0x0");
    // The function is static and is cleared again in TearDown.
    Util::s_SDKGetDeviceIDFunc = [] { return std::string("device-42"); };
    EXPECT_EQ(Util::GetDeviceId(), "device-42");
    EXPECT_EQ(Util::GetUdid(), "device-42");
    EXPECT_EQ(capture.Messages(LogType::Error), (std::vector<std::string>{""}));
    EXPECT_EQ(Util::GetDevice(), "Pixel Sim");
    // The memory size comes back as text, the processor figures below as numbers.
    EXPECT_EQ(Util::GetDeviceMemory(), "3072");
    EXPECT_EQ(Util::GetProcessorCount(), 6);
    EXPECT_EQ(Util::GetSystemInfoProcessorFrequency(), 1800);
    EXPECT_EQ(Util::GetGraphicsDeviceName(), "GPU X");
    EXPECT_EQ(Util::GetDeviceCode(), 100);
    EXPECT_EQ(Util::ModeInfo(), "");
    EXPECT_EQ(Util::GetPlatformUrl(), (dir / "persistent").string());
}

// The answers come from the configured platform and not from the machine the test runs on.
TEST_F(UtilFixture, PlatformAnswersFollowThePlayedPlatform) {
    using P = Engine::RuntimePlatform;
    struct Case {
        P platform;
        bool editor;
        const char* playform;
        const char* os;
        bool android, win, ios;
    };
    // The Windows editor counts as Windows for IsWin but has its own text in GetPlayformStr.
    // OSXPlayer belongs to none of the three families, and GetDeviceOS falls back on the
    // platform's own name.
    const Case cases[] = {
        {P::Android, false, "ANDROID", "Android", true, false, false},
        {P::IPhonePlayer, false, "IPHONE", "IOS", false, false, true},
        {P::WindowsPlayer, false, "WINDOWS", "WindowsPlayer", false, true, false},
        {P::WindowsEditor, true, "ENGINEEDITOR", "WindowsEditor", false, true, false},
        {P::OSXPlayer, false, "", "OSXPlayer", false, false, false},
    };
    for (const Case& k : cases) {
        auto c = Config(dir);
        c.platform = k.platform;
        c.isEditor = k.editor;
        Start(c);
        EXPECT_EQ(Util::GetPlayformStr(), k.playform);
        EXPECT_EQ(Util::GetDeviceOS(), k.os);
        EXPECT_EQ(Util::IsEditor(), k.editor);
        EXPECT_EQ(Util::IsAndroid(), k.android);
        EXPECT_EQ(Util::IsWin(), k.win);
        EXPECT_EQ(Util::IsIos(), k.ios);
        // The rounds share one folder, so each player is closed before the next opens its store
        // there.
        player.reset();
    }
}

TEST_F(UtilFixture, AppStoreQuitTouchAndMemory) {
    auto c = Config(dir);
    c.identifier = "com.example.game";
    Start(c);
    Util::OpenAppStore();
    // The address is recorded by the player, and the configured identifier is its last part.
    EXPECT_EQ(Engine::Application::OpenedURLs(),
              (std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.example.game"}));
    Util::SetMultiTouchEnabled(false);
    EXPECT_FALSE(player->GetInput().multiTouchEnabled);
    Util::ManagedGc();
    Util::ResourcesUnloadUnusedAssets();
    auto lines = capture.Messages(LogType::Log);
    ASSERT_EQ(lines.size(), 2u);
    // The time taken differs from run to run, so only the form is checked; E and the signs allow
    // for a very small number written with an exponent.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(ManagedGc! use [0-9.E+-]+ ms)"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(ResourcesUnloadUnusedAssets! use [0-9.E+-]+ ms)")));
    // Looked at before the call, so that the true below can be put down to it.
    EXPECT_FALSE(Engine::Application::IsQuitRequested());
    Util::QuitApplication();
    // Quitting is a request: the player is still there afterwards and its exit code can be read.
    EXPECT_TRUE(Engine::Application::IsQuitRequested());
    EXPECT_EQ(player->exitCode, 0);
}

TEST_F(UtilFixture, TimesAreUnixTimes) {
    Start();
    // Taken before the calls below. The tolerances leave room for the time that passes in between.
    auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    EXPECT_NEAR(static_cast<double>(Util::GetTime()), static_cast<double>(wall), 1000);
    EXPECT_NEAR(static_cast<double>(Util::GetTimestamp()), wall / 1000.0, 2);
    // GetNowMS follows the player's clock, which the test moves by hand: a frame of 2.0 s advances
    // it by 2000 ms although hardly any real time goes by.
    int64_t ms = Util::GetNowMS();
    player->RunFrame(2.0);
    EXPECT_NEAR(static_cast<double>(Util::GetNowMS() - ms), 2000, 1);
    // The player's clock need not agree with the wall clock to the second, so the margin is wide;
    // it still tells seconds from milliseconds.
    EXPECT_NEAR(static_cast<double>(Util::GetNowS()), wall / 1000.0, 600);
}

TEST_F(UtilFixture, LocalAddressesAreTheLastOfTheirFamily) {
    // The argument picks the family, 0 for IPv4 and 1 for IPv6. Any other number, such as 7 below,
    // gives an empty text.
    auto v4 = Util::GetLocalIP(0);
    ASSERT_TRUE(v4.has_value());
    ASSERT_FALSE(v4->empty());  // the loopback interface at least
    in_addr a4{};
    // inet_pton answers 1 only for a well-formed address of the family asked for.
    EXPECT_EQ(inet_pton(AF_INET, v4->c_str(), &a4), 1) << *v4;
    EXPECT_EQ(Util::GetLocalIP(7), std::optional<std::string>(""));
    auto v6 = Util::GetLocalIP(1);
    // A machine may have no IPv6 address, so this half is checked only when there is one.
    if (v6 && !v6->empty()) {
        // A link-local address can carry its interface after a percent sign, which inet_pton does
        // not accept. Without the sign, find gives npos and the whole text stays.
        std::string address = v6->substr(0, v6->find('%'));
        in6_addr a6{};
        EXPECT_EQ(inet_pton(AF_INET6, address.c_str(), &a6), 1) << *v6;
    }
}

TEST_F(UtilFixture, TheAdvertisingIdReachesTheLuaEvent) {
    Start();
    Engine::LuaState lua;
    // The start value 'none' means that the handler was not called, and nil is turned into the
    // text 'nil', so the two can be told apart.
    lua.DoString("got = 'none'; function onId(id) got = id == nil and 'nil' or id end");
    Norvane::LuaEvent::AddEvent("SetAdVertisingID", lua.GetFunction("onId"));
    Engine::AdvertisingIdentifier::SetProvider([] { return Engine::AdvertisingIdentifierAnswer{"ad-123", true, ""}; });
    Util::GetDeviceAdId();
    // The answer is looked at after a frame has run, not straight after the request.
    player->RunFrame(0.016);
    EXPECT_EQ(std::get<std::string>(lua.GetGlobal("got")), "ad-123");
    // Without a provider the event is still raised, with nil for the id, so a script that waits
    // for it is not left hanging.
    Engine::AdvertisingIdentifier::SetProvider(nullptr);
    Util::GetDeviceAdId();
    player->RunFrame(0.016);
    EXPECT_EQ(std::get<std::string>(lua.GetGlobal("got")), "nil");
    // The event holds a function of the local Lua state, so it must be dropped before that state
    // closes at the end of the test.
    Norvane::LuaEvent::Clear();
}

// ---- Conversions and text ----

TEST(UtilText, ConversionsRoundHalfToEvenAndRejectBadText) {
    // A half goes to the even neighbour: 2.5 down to 2, 3.5 up to 4, -2.5 to -2.
    EXPECT_EQ(Util::Int(2.5), 2);
    EXPECT_EQ(Util::Int(3.5), 4);
    EXPECT_EQ(Util::Int(-2.5f), -2);
    // Text may have spaces around it and a sign, but it has to be a whole number: "1.5" below is
    // refused where the number 2.5 is rounded.
    EXPECT_EQ(Util::Int(" -17 "), -17);
    EXPECT_EQ(Util::Int(std::string("+8")), 8);
    EXPECT_EQ(Util::Int(true), 1);
    // This is 2^53 + 1, which a double cannot hold, so the text must be read as an integer all the
    // way.
    EXPECT_EQ(Util::Long("9007199254740993"), 9007199254740993LL);
    EXPECT_EQ(Util::Long(1e15), 1000000000000000LL);
    EXPECT_THROW(Util::Int("1.5"), std::invalid_argument);
    EXPECT_THROW(Util::Int(""), std::invalid_argument);
    EXPECT_THROW(Util::Int("12ab"), std::invalid_argument);
    // 2^31 is one more than the largest int. Numbers and text out of range throw instead of
    // wrapping round.
    EXPECT_THROW(Util::Int(2147483648.0), std::overflow_error);
    EXPECT_THROW(Util::Int("2147483648"), std::overflow_error);
    EXPECT_THROW(Util::Long(1e19), std::overflow_error);
    // 2^40 fits in its own type but not in an int; the wide integer types are checked for range as
    // well.
    EXPECT_THROW(Util::Int(uint64_t{1} << 40), std::overflow_error);

    // Float rounds to two decimals, so 1.2345 becomes 1.23.
    EXPECT_FLOAT_EQ(Util::Float(1.2345), 1.23f);
    EXPECT_FLOAT_EQ(Util::Float("2.675"), 2.67f);  // the float nearest 2.675 lies below it
    EXPECT_FLOAT_EQ(Util::Float(0.125), 0.12f);    // half to even
    EXPECT_FLOAT_EQ(Util::Float(7), 7.0f);
    EXPECT_THROW(Util::Float("x"), std::invalid_argument);
}

TEST(UtilText, SmallTextHelpers) {
    EXPECT_EQ(Util::Uid("player"), "player");
    // The part after the last underscore; a text without one comes back whole.
    EXPECT_EQ(Util::Uid("s1_zone_12345"), "12345");
    EXPECT_EQ(Util::Uid("trailing_"), "");
    // Keeps the first two parts of the version, so a text with a single part has nothing to cut at
    // and throws.
    EXPECT_EQ(Util::GetBaseVersion("1.2.3"), "1.2");
    EXPECT_EQ(Util::GetBaseVersion("4.5"), "4.5");
    EXPECT_THROW(Util::GetBaseVersion("7"), std::out_of_range);
    EXPECT_EQ(Util::GetCleanPath(R"(a\b\c/d)"), "a/b/c/d");

    EXPECT_EQ(Util::FromBase64String("aGVsbG8="), (Norvane::Bytes{'h', 'e', 'l', 'l', 'o'}));
    // Line breaks inside the text are skipped and do not count toward the groups of four.
    EXPECT_EQ(Util::FromBase64String("aGVs\r\nbA=="), (Norvane::Bytes{'h', 'e', 'l', 'l'}));
    EXPECT_EQ(Util::FromBase64String(""), Norvane::Bytes{});
    // In turn: padding left out, padding in the middle, a group with a single character, a
    // character outside the alphabet, and nothing but padding.
    for (const char* bad : {"aGVsbG8", "aGV=bG8=", "a===", "aGVs*A==", "===="})
        EXPECT_THROW(Util::FromBase64String(bad), std::invalid_argument) << bad;

    // GBK: two bytes a Chinese character, one an ASCII letter, '?' for what GBK cannot hold.
    EXPECT_EQ(Util::GetGBLength("中文ab"), 6);
    // The emoji has no place in GBK, becomes one '?' and so counts as 1.
    EXPECT_EQ(Util::GetGBLength("😀"), 1);
    // The limit counts GBK bytes and not characters: four bytes hold both Chinese characters. With
    // three, the second is cut in half and the byte left over reads as '?'.
    EXPECT_EQ(Util::GetStringByLimit("中文ab", 4), "中文");
    EXPECT_EQ(Util::GetStringByLimit("中文ab", 3), "中?");
    EXPECT_EQ(Util::GetStringByLimit("ab", 10), "ab");
    EXPECT_EQ(Util::GetStringByLimit("中文", 0), "");

    for (int i = 0; i < 50; ++i) {
        int r = Util::Random(3, 6);
        // The upper bound is excluded for whole numbers and allowed for floats.
        EXPECT_TRUE(r >= 3 && r < 6) << r;
        float f = Util::Random(1.0f, 2.0f);
        EXPECT_TRUE(f >= 1.0f && f <= 2.0f) << f;
    }
    // Equal bounds give that number even though the upper one is normally excluded; bounds the
    // wrong way round throw.
    EXPECT_EQ(Util::Random(5, 5), 5);
    EXPECT_THROW(Util::Random(6, 5), std::invalid_argument);
}

// ---- Scene objects ----

class Marker : public Engine::ScriptComponent {
public:
    int value = 0;
};

TEST_F(UtilFixture, SceneObjectHelpers) {
    Start();
    // The handles are kept to the end of the test, so the objects can still be asked about after
    // they have been destroyed.
    auto root = Engine::SceneObject::Create("root");
    auto a = Engine::SceneObject::Create("a");
    auto b = Engine::SceneObject::Create("b");
    auto c = Engine::SceneObject::Create("c");
    a->GetTransform().SetParent(&root->GetTransform());
    b->GetTransform().SetParent(&a->GetTransform());
    c->GetTransform().SetParent(&root->GetTransform());
    // Inactive, yet the lookups, the layer change and the clearing below must still reach it.
    c->SetActive(false);

    Marker* first = Util::Add<Marker>(b.get());
    first->value = 1;
    // Adding the same type again replaces the component that is there. The old one is merely
    // marked for now, which is why a frame runs before the list is read.
    Marker* second = Util::Add<Marker>(&b->GetTransform());
    EXPECT_NE(first, second);
    EXPECT_EQ(Util::Add<Marker>(static_cast<Engine::SceneObject*>(nullptr)), nullptr);
    player->RunFrame(0.016);  // the replaced component goes at the end of the frame
    EXPECT_EQ(b->GetComponents<Marker>(), (std::vector<Marker*>{second}));

    EXPECT_EQ(Util::Get<Marker>(root.get(), "a/b"), second);
    EXPECT_EQ(Util::Get<Marker>(&root->GetTransform(), "a/b"), second);
    EXPECT_EQ(Util::Get<Marker>(root.get(), "a/x"), nullptr);
    EXPECT_EQ(Util::Get<Marker>(static_cast<Engine::SceneObject*>(nullptr), "a"), nullptr);
    // Through the component overload a path that is not found throws, while the object overload
    // above answers null.
    EXPECT_THROW(Util::Get<Marker>(static_cast<Engine::Component*>(second), "none"), Engine::NullReferenceException);

    EXPECT_EQ(Util::Child(root.get(), "a/b"), b.get());
    EXPECT_EQ(Util::Child(root.get(), "q"), nullptr);
    // Peer looks among the children of the object's parent, so c is found from a. The root has no
    // parent to look under and throws on the next line.
    EXPECT_EQ(Util::Peer(a.get(), "c"), c.get());
    EXPECT_THROW(Util::Peer(root.get(), "c"), Engine::NullReferenceException);

    Util::SetObjLayer(root.get(), 5);
    // Covers the object itself, both levels below it and the inactive child.
    for (auto* o : {root.get(), a.get(), b.get(), c.get()}) EXPECT_EQ(o->Layer(), 5) << o->Name();
    Util::SetObjLayer(nullptr, 1);

    Util::ClearChild(root.get());
    // The two direct children, a and c, are still attached until the frame ends; b goes with its
    // parent a.
    EXPECT_EQ(root->GetTransform().ChildCount(), 2);  // at the end of the frame
    player->RunFrame(0.016);
    EXPECT_EQ(root->GetTransform().ChildCount(), 0);
    // The handle still points at an object, but a destroyed one counts as null.
    EXPECT_TRUE(Util::IsNull(a.get()));
    EXPECT_FALSE(Util::IsNull(root.get()));
    Util::ClearChild(nullptr);
}

TEST_F(UtilFixture, SpritesMaterialsAndRayCasts) {
    Start();
    auto texture = Engine::MakeObject<Engine::Texture>("atlas", 256, 128);
    // 16 + 64 = 80 and 16 + 32 = 48 lie within 256 by 128. The rectangle further down reaches 200
    // + 64 = 264, past the right edge, and is refused.
    auto sprite = Util::SpriteCreate(texture.get(), {16, 16, 64, 32}, {0.5f, 0.5f});
    EXPECT_EQ(sprite->GetTexture(), texture.get());
    EXPECT_EQ(sprite->GetRect(), (Engine::Rect{16, 16, 64, 32}));
    EXPECT_THROW(Util::SpriteCreate(texture.get(), {200, 0, 64, 32}, {}), std::invalid_argument);

    auto material = Engine::MakeObject<Engine::Material>("glow");
    auto copy = Util::GetNewMat(material.get());
    EXPECT_EQ(copy->Name(), "glow");
    // Same name but another identity: the copy is an object of its own.
    EXPECT_NE(copy->GetInstanceID(), material->GetInstanceID());

    auto near = Engine::SceneObject::Create("near");
    near->GetTransform().SetPosition({0, 0, 5});
    near->AddComponent<Engine::BoxCollider>();
    auto far = Engine::SceneObject::Create("far");
    far->GetTransform().SetPosition({0, 0, 10});
    far->GetTransform().SetLocalScale({4, 4, 4});
    far->AddComponent<Engine::BoxCollider>();
    // The direction is 2 long but serves as a direction only: the distance is in world units, from
    // the origin to the near face of the unit box at 5 - 0.5 = 4.5.
    auto hit = Util::RaycastLine({0, 0, 0}, {0, 0, 2});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->GetSceneObject(), near.get());
    EXPECT_FLOAT_EQ(hit->distance, 4.5f);
    near->SetActive(false);
    // An inactive object is no longer hit, so the ray reaches the far box. Its scale of 4 puts the
    // face at 10 - 2 = 8.
    hit = Util::RaycastLine({0, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->GetSceneObject(), far.get());
    EXPECT_FLOAT_EQ(hit->distance, 8.0f);
    EXPECT_FALSE(Util::RaycastLine({0, 0, 0}, {0, 1, 0}).has_value());
    // A zero direction points nowhere and gives no hit instead of an error.
    EXPECT_FALSE(Util::RaycastLine({0, 0, 0}, {0, 0, 0}).has_value());
}

// ---- Lua ----

TEST(UtilLua, CallMethodFindsTheFunctionByPath) {
    Engine::LuaState lua;
    // divmod returns whole numbers, a text and a table, so one call shows how several kinds of
    // result are carried over.
    lua.DoString(R"(
        api = { math = { divmod = function(a, b) return a // b, a % b, tostring(a) .. '/' .. tostring(b), {} end } }
        api.fail = function() error('broken handler', 0) end
    )");
    lua_State* L = lua.Raw();
    lua_getglobal(L, "api");
    // The table stays on the stack through the calls, and this height is the measure for them:
    // each must leave the stack as it found it.
    int top = lua_gettop(L);
    // Index -1 is the table on top, and the path is followed from there, one field a dot. 17 and 5
    // give 3, 2 and "17/5"; the returned table arrives as a null value.
    auto results = Util::CallMethod(L, -1, "math.divmod", {Engine::LuaValue(int64_t{17}), Engine::LuaValue(int64_t{5})});
    ASSERT_TRUE(results.has_value());
    EXPECT_EQ(*results, (std::vector<Engine::LuaValue>{int64_t{3}, int64_t{2}, std::string("17/5"), nullptr}));
    EXPECT_EQ(Util::CallMethod(L, -1, "math.nothing", {}), std::nullopt);
    // The path breaks off at its first step here and at its last in the line above. Both give no
    // result, which differs from a call that returned nothing.
    EXPECT_EQ(Util::CallMethod(L, -1, "nothing.at.all", {}), std::nullopt);
    try {
        Util::CallMethod(L, -1, "fail", {});
        FAIL();
    } catch (const Engine::LuaException& e) {
        // The script raises its error with level 0, so Lua puts no position in front and the text
        // can be compared whole.
        EXPECT_STREQ(e.what(), "broken handler");
    }
    // Holds after the successful call, the two that found nothing and the one that threw.
    EXPECT_EQ(lua_gettop(L), top);
    lua_pop(L, 1);
    // No player has been started in this test, and a call by script name then throws.
    EXPECT_THROW(Util::CallScriptMethod("a.lua", "f", {}), std::runtime_error);
}

}  // namespace
