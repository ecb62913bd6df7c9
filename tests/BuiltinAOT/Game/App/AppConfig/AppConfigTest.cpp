// The app configuration: the stage file, the gate configuration by stage and system language, backup-gate
// addresses, the package markers, and what LoadConfig hands to the resource library.
#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "BuiltinAOT/Game/App/AppTestSupport.h"

using ZK::Game::AppConfig;

namespace {

// Adds nothing to AppFixture but the suite's name. Each test starts with reset statics, but a test
// that loops over cases has to call ResetStatics itself, because the configuration keeps what it
// has read.
class AppConfigTest : public AppTest::AppFixture {};

// Surrounding white space is cut and an unknown name such as "Nightly" is kept as it is, with all
// three flags false. Missing, blank, undecodable or overlong content becomes "Production" and logs
// the error.
TEST_F(AppConfigTest, StageIsTrimmedAndAMissingOrUnreadableFileMeansProduction) {
    struct Case {
        const char* file;  // nullptr: no file
        const char* stage;
        // The flags are not exclusive: "PreRelease" sets both release and preRelease. The last one
        // tells whether "Load Stage Error." must be logged.
        bool release, preRelease, production, error;
    };
    const Case cases[] = {
        {" Release\n", "Release", true, false, false, false},
        {"PreRelease", "PreRelease", true, true, false, false},
        {"Production\r\n", "Production", false, false, true, false},
        {"Local", "Local", false, false, false, false},
        {"Nightly", "Nightly", false, false, false, false},
        {nullptr, "Production", false, false, true, true},
        {"", "Production", false, false, true, true},
        {" \n\t", "Production", false, false, true, true},
        {"Rel\xff\xfe", "Production", false, false, true, true},
        {"Releaseeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"
         "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"
         "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee",  // 257 bytes: no stage name
         "Production", false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        ResetStatics();
        // The row before may have left its file behind, and the nullptr row needs the folder
        // without one.
        std::filesystem::remove(dir / "streaming/stage");
        if (c.file) WritePackageFile("stage", c.file);
        StartPlayer();
        // Cleared after the player is up, so only messages of the stage look-up are counted.
        engineLog.Clear();
        // IsProduction does not load the stage itself: it is false here even for rows that end as
        // "Production". The first Stage() call below does the reading, so this line has to stay
        // ahead of it.
        EXPECT_FALSE(AppConfig::IsProduction());  // not loaded yet
        EXPECT_EQ(AppConfig::Stage(), c.stage);
        EXPECT_EQ(AppConfig::IsRelease(), c.release);
        EXPECT_EQ(AppConfig::IsPreRelease(), c.preRelease);
        EXPECT_EQ(AppConfig::IsProduction(), c.production);
        EXPECT_EQ(engineLog.Contains(Engine::LogType::Error, "Load Stage Error."), c.error);
    }
}

TEST_F(AppConfigTest, StageIsReadOncePerProcess) {
    WritePackageFile("stage", "Develop");
    StartPlayer();
    EXPECT_EQ(AppConfig::Stage(), "Develop");
    // There is no reset between the two writes, so the second file must go unnoticed.
    WritePackageFile("stage", "Release");
    EXPECT_EQ(AppConfig::Stage(), "Develop");
}

// "Production" is complete and has a Russian sibling. "Develop" holds three values of a wrong
// kind: text for BackupGates, the number 7 for Hotupdate and a 5 inside BackupHotupdates.
const char* kConfig = R"({
  "Production": {"Gate": "https://gate.example", "Hotupdate": "https://cdn1.example", "CombatReplays": "https://replay",
                 "BackupGates": ["b1.example:443:x", "b2.example:8080:y"], "BackupHotupdates": ["https://cdn2", "https://cdn3"],
                 "WhiteHotupdate": "https://white"},
  "Production-Russian": {"Gate": "https://gate.ru", "Hotupdate": "https://cdn.ru"},
  "Develop": {"Gate": "http://dev", "BackupGates": "not a list", "Hotupdate": 7, "BackupHotupdates": ["https://d1", 5, "https://d2"]}
})";

// With the system language Russian the member "<stage>-Russian" is taken if the file has it,
// otherwise the plain stage member. "Production" with Russian reads "Production-Russian", while
// "Develop" with Russian stays at "Develop".
TEST_F(AppConfigTest, GateConfigurationOfTheStageAndTheRussianMember) {
    struct Case {
        const char* stage;
        const char* language;
        // The member that must be read, checked through the log line that names it.
        const char* key;
        const char* gate;
    };
    const Case cases[] = {
        {"Production", "English", "Production", "https://gate.example"},
        {"Production", "Russian", "Production-Russian", "https://gate.ru"},
        {"Develop", "Russian", "Develop", "http://dev"},  // no "Develop-Russian": the plain member
    };
    WritePackageFile("config.json", kConfig);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stage) + " " + c.language);
        ResetStatics();
        WritePackageFile("stage", c.stage);
        config.systemLanguage = c.language;
        StartPlayer();
        engineLog.Clear();
        const auto& gate = AppConfig::gateConfig();
        EXPECT_EQ(gate.Gate, c.gate);
        EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log, std::string("** Load config.json with stage: ") + c.key + " **"));
    }
}

TEST_F(AppConfigTest, GateConfigurationReadsEveryMemberAndSkipsWrongKinds) {
    WritePackageFile("config.json", kConfig);
    WritePackageFile("stage", "Production");
    StartPlayer();
    const auto& gate = AppConfig::gateConfig();
    EXPECT_EQ(gate.Gate, "https://gate.example");
    EXPECT_EQ(gate.HotUpdate, "https://cdn1.example");
    EXPECT_EQ(gate.CombatReplays, "https://replay");
    EXPECT_EQ(gate.BackupGates, (std::vector<std::string>{"b1.example:443:x", "b2.example:8080:y"}));
    EXPECT_EQ(gate.BackupHotUpdates, (std::vector<std::string>{"https://cdn2", "https://cdn3"}));
    EXPECT_EQ(gate.WhiteHotUpdate, "https://white");

    // Without the reset the Production configuration read above would be returned again.
    ResetStatics();
    WritePackageFile("stage", "Develop");
    StartPlayer();
    engineLog.Clear();
    const auto& dev = AppConfig::gateConfig();
    EXPECT_EQ(dev.Gate, "http://dev");
    EXPECT_EQ(dev.HotUpdate, "");
    EXPECT_TRUE(dev.BackupGates.empty());
    EXPECT_EQ(dev.BackupHotUpdates, (std::vector<std::string>{"https://d1", "https://d2"}));
    // One error for each wrong value: BackupGates, Hotupdate and the 5 in the list. Each is
    // skipped alone, so Gate and the two strings around the 5 survive.
    EXPECT_EQ(engineLog.Count(Engine::LogType::Error), 3u);
}

TEST_F(AppConfigTest, AMissingOrMalformedConfigurationIsAnErrorAndAnEmptyConfiguration) {
    // In order: no file, broken JSON, an array at the top, a stage entry that is text, and a sound
    // file without the stage's entry. The first four log one error each, the last none.
    const char* files[] = {nullptr, "{ not json", "[1, 2]", R"({"Production": "text"})", R"({"Release": {"Gate": "x"}})"};
    WritePackageFile("stage", "Production");
    for (const char* file : files) {
        SCOPED_TRACE(file ? file : "(no file)");
        ResetStatics();
        std::filesystem::remove(dir / "streaming/config.json");
        if (file) WritePackageFile("config.json", file);
        StartPlayer();
        engineLog.Clear();
        const auto& gate = AppConfig::gateConfig();
        EXPECT_EQ(gate.Gate, "");
        EXPECT_TRUE(gate.BackupGates.empty());
        // A stage without its entry is the empty configuration without complaint; everything else is an error.
        EXPECT_EQ(engineLog.Count(Engine::LogType::Error), file && std::string(file).find("Release") != std::string::npos ? 0u : 1u);
    }
}

// Both files hold a usable Gate ahead of the offending part, yet the result is empty: a file past
// a limit is refused as a whole.
TEST_F(AppConfigTest, AConfigurationPastItsLimitsIsAnErrorAndAnEmptyConfiguration) {
    WritePackageFile("stage", "Production");
    // About 200,000 bytes, which must be reported for its nesting and not for its size. The second
    // file is flat but has over 2 MiB of padding, so only the size limit can stop it.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::pair<std::string, const char*> files[] = {
        {R"({"Production": {"Gate": "http://g", "x": )" + deep + "}}", "nests deeper than its limit of 16"},
        {R"({"Production": {"Gate": "http://g"}, "pad": ")" + std::string(2 << 20, 'x') + "\"}", "over its limit"},
    };
    for (const auto& [file, reason] : files) {
        ResetStatics();
        WritePackageFile("config.json", file);
        StartPlayer();
        engineLog.Clear();
        EXPECT_EQ(AppConfig::gateConfig().Gate, "");
        auto errors = engineLog.Messages(Engine::LogType::Error);
        // Stops the test on a wrong count, since errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(reason), std::string::npos) << errors[0];
    }
}

TEST(AppConfigBackupGate, AddressOfAnEntry) {
    struct Case {
        const char* entry;
        const char* url;
    };
    const Case cases[] = {
        {"gate.example:443:1", "https://gate.example:443"},
        {"gate.example:8443:1", "http://gate.example:8443"},
        {"10.0.0.1:80:", "http://10.0.0.1:80"},
        {"gate.example:443", ""},
        {"gate.example", ""},  // one part: "" like two parts
        {"", ""},
        {"a:443:b:c", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(AppConfig::ParseBackupGate(c.entry), c.url) << c.entry;
}

// The presence of the file is what counts, as the marker is written empty. Both markers are asked
// once before the files are swapped, and both must keep their first answer afterwards.
TEST_F(AppConfigTest, MarkersAreAskedOncePerProcess) {
    WritePackageFile("app_store_audit", "");
    StartPlayer();
    EXPECT_TRUE(AppConfig::AppStoreAudit());
    EXPECT_FALSE(AppConfig::Is3RdPartyTest());
    std::filesystem::remove(dir / "streaming/app_store_audit");
    WritePackageFile("3rd_test", "");
    EXPECT_TRUE(AppConfig::AppStoreAudit());
    EXPECT_FALSE(AppConfig::Is3RdPartyTest());
    EXPECT_FALSE(AppConfig::ShowDebugTools());
}

TEST_F(AppConfigTest, LoadConfigInstallsTheGateConfigurationAndTheTipsForTheResourceLibrary) {
    using ZK::Game::LauncherServices;
    WritePackageFile("config.json", kConfig);
    WritePackageFile("stage", "Production");
    WriteResource("configI18nLoadingtips", R"([{"id": "tips_download_manifest_failed", "en": "Manifest failed"}])");
    StartPlayer();
    // The state before LoadConfig: an empty gate and the caller's default text. It shows that
    // LoadConfig does the installing and not the start of the player.
    EXPECT_EQ(LauncherServices::GetGateConfig().Gate, "");
    EXPECT_EQ(LauncherServices::Tip("tips_download_manifest_failed", "x"), "x");
    AppConfig::LoadConfig();
    EXPECT_TRUE(AppConfig::IsProduction());
    EXPECT_EQ(LauncherServices::GetGateConfig().Gate, "https://gate.example");
    EXPECT_EQ(LauncherServices::Tip("tips_download_manifest_failed", "x"), "Manifest failed");
}

}  // namespace
