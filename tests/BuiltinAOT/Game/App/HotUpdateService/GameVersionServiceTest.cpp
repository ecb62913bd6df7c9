// The version service's versions and files: the in-app and local versions, the local file's fall-back to the
// in-app version, the writes and the delete, and the singleton's place in LauncherServices.
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "BuiltinAOT/Game/App/HotUpdateService/GateTestSupport.h"

using ZK::Game::GameVersionService;
using ZK::Game::LauncherServices;
using ZK::Game::VersionCode;

namespace {

// Each test starts from an app package whose version.txt says 1.0.3, may place or remove files,
// then starts the player and builds its service. InitVersion takes the in-app version from the
// package and the local one from the persistent folder, so both files have to be in their final
// state before it runs. Later changes to the local file are noticed through ReloadLocalVersion.
// Results are checked twice, in the service's memory and in the file on disk, because the two have
// to agree.
class GameVersionServiceTest : public AppTest::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        WritePackageFile("version.txt", "1.0.3\n");
    }
    std::filesystem::path DataFile(const std::string& name) const { return dir / ("persistent/" + name); }
};

TEST_F(GameVersionServiceTest, WithoutALocalFileTheInAppVersionIsUsedAndWritten) {
    StartPlayer();
    GameVersionService service;
    service.InitVersion();
    EXPECT_EQ(service.InAppVersion().ToString(), "1.0.3");
    EXPECT_EQ(service.LocalVersion().ToString(), "1.0.3");
    // No remote check has run, so the remote version starts out equal to the local one.
    EXPECT_EQ(service.RemoteVersion().ToString(), "1.0.3");
    EXPECT_EQ(ReadDataFile("version.txt"), "1.0.3");
    EXPECT_TRUE(FrameworkLogHas("LoadInAppVersion 1.0.3"));
    EXPECT_TRUE(FrameworkLogHas("LoadLocalVersion: 1.0.3"));
}

TEST_F(GameVersionServiceTest, ALocalFileWinsAndADamagedOneFallsBackToTheInAppVersion) {
    dir.Write("persistent/version.txt", "2.0.1");
    StartPlayer();
    GameVersionService service;
    service.InitVersion();
    EXPECT_EQ(service.LocalVersion().ToString(), "2.0.1");

    // An unreadable file is also rewritten with the in-app version, so the bad text does not stay
    // on disk.
    dir.Write("persistent/version.txt", "garbage");
    service.ReloadLocalVersion();
    EXPECT_EQ(service.LocalVersion().ToString(), "1.0.3");
    EXPECT_EQ(ReadDataFile("version.txt"), "1.0.3");
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Error, "LoadLocalVersion: version.txt holds no version"));

    dir.Write("persistent/version.txt", "");
    service.ReloadLocalVersion();
    EXPECT_EQ(ReadDataFile("version.txt"), "1.0.3");
}

TEST_F(GameVersionServiceTest, SaveFlushAndRecover) {
    StartPlayer();
    GameVersionService service;
    service.InitVersion();
    // The blanks are trimmed before the file is written, so it holds exactly 1.0.9.
    service.SaveLocalVersion(" 1.0.9 ");
    EXPECT_EQ(ReadDataFile("version.txt"), "1.0.9");
    EXPECT_EQ(service.LocalVersion().ToString(), "1.0.9");
    // Empty, too short and not numeric: each is refused with a plain log line, and the last good
    // file stays.
    for (const char* bad : {"", "1.0", "x.y.z"}) {
        service.SaveLocalVersion(bad);
        EXPECT_TRUE(engineLog.Contains(Engine::LogType::Log, std::string("SaveLocalVersion ") + bad + " is invalid."));
        EXPECT_EQ(ReadDataFile("version.txt"), "1.0.9") << bad;
    }
    service.FlushPkgVersion(VersionCode("3.2.1"));
    EXPECT_EQ(ReadDataFile("transform_version.txt"), "3.2.1");
    service.RecoverLocalVersion();
    // Recovering deletes the file; the reload below then finds none and falls back to 1.0.3.
    EXPECT_FALSE(std::filesystem::exists(DataFile("version.txt")));
    service.RecoverLocalVersion();  // already gone: no error
    service.ReloadLocalVersion();
    EXPECT_EQ(service.LocalVersion().ToString(), "1.0.3");
}

TEST_F(GameVersionServiceTest, AMissingPackageVersionIsAnErrorAndNoVersion) {
    // SetUp wrote this file. With it gone there is nothing to fall back on, so the local version
    // is invalid as well.
    std::filesystem::remove(dir / "streaming/version.txt");
    StartPlayer();
    GameVersionService service;
    service.InitVersion();
    EXPECT_FALSE(service.InAppVersion().IsValid());
    EXPECT_FALSE(service.LocalVersion().IsValid());
    EXPECT_TRUE(engineLog.Contains(Engine::LogType::Error, "LoadInAppVersion: the app package has no version.txt."));
}

TEST_F(GameVersionServiceTest, TheSingletonIsTheResourceLibrarysVersionService) {
    StartPlayer();
    auto instance = GameVersionService::Instance();
    EXPECT_EQ(instance, GameVersionService::Instance());
    EXPECT_EQ(LauncherServices::GameVersionService, instance.get());
    {
        // The newer service takes over the shared pointer. Its end clears the pointer to null and
        // does not hand it back to the singleton, which is still alive here.
        GameVersionService other;
        EXPECT_EQ(LauncherServices::GameVersionService, &other);
    }
    EXPECT_EQ(LauncherServices::GameVersionService, nullptr);  // never left pointing at a gone service
    instance->CleanInstance();
}

}  // namespace
