// The game version through the version helper.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/Version.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultVersionHelper.h"
#include "Engine/Player.h"
#include "support/TempDir.h"

using ZK::FW::Version;

// Checks that the version helper passes on the application version of the running player. Without
// a helper the answers are an empty text and 0.
TEST(DefaultVersionHelper, GivesTheApplicationVersion) {
    Version::SetVersionHelper(nullptr);
    EXPECT_EQ(Version::GameVersion(), "");
    EXPECT_EQ(Version::InternalGameVersion(), 0);

    ZKTest::TempDir dir;
    Engine::PlayerConfig config;
    config.manualClock = true;
    config.version = "3.2.1";
    config.dataPath = (dir / "data").string();
    config.persistentDataPath = (dir / "persistent").string();
    config.temporaryCachePath = (dir / "cache").string();
    // The player must exist before the helper is asked, since the version text comes from its
    // configuration. The internal number stays 0 even with the helper.
    Engine::Player player(config);
    Version::SetVersionHelper(std::make_shared<ZK::Game::DefaultVersionHelper>());
    EXPECT_EQ(Version::GameVersion(), "3.2.1");
    EXPECT_EQ(Version::InternalGameVersion(), 0);
    Version::SetVersionHelper(nullptr);
}
