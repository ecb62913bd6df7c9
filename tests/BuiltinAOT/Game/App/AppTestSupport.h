#pragma once
// Shared pieces of the launcher's app-service tests: a player with a manual clock whose app package, data folder
// and built-in resources are folders of a temporary directory, and the app statics put back before and after each
// test, so that no test depends on which tests ran before it in the process.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BuiltinAOT/Framework/FrameworkTestSupport.h"
#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "BuiltinAOT/Game/LauncherTestState.h"
#include "Engine/Player.h"
#include "FrameworkAOT/Utility/Util.h"

namespace AppTest {

class AppFixture : public ZKTest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        config = ZKTest::ManualPlayerConfig(dir);
        ResetStatics();
    }
    void TearDown() override {
        player.reset();
        ResetStatics();
        FrameworkTest::TearDown();
    }
    static void ResetStatics() { ZKTest::ResetLauncherState(); }
    Engine::Player& StartPlayer() {
        player.reset();
        player = std::make_unique<Engine::Player>(config);
        return *player;
    }
    // A file of the app package.
    void WritePackageFile(const std::string& name, const std::string& content) const {
        dir.Write("streaming/" + name, content);
    }
    // A built-in resource ("<data>/Resources/<name>.json").
    void WriteResource(const std::string& name, const std::string& content) const {
        dir.Write("data/Resources/" + name + ".json", content);
    }
    bool FrameworkLogHas(const std::string& text) const { return logHelper->Has(text); }
    bool FrameworkLogContains(const std::string& fragment) const { return logHelper->HasFragment(fragment); }
    std::string ReadDataFile(const std::string& name) const { return ZKTest::ReadFile(dir / ("persistent/" + name)); }

    Engine::PlayerConfig config;
    std::unique_ptr<Engine::Player> player;
};

}  // namespace AppTest
