#pragma once
// A player that plays an Android device with the simulated host activity and SDK, a Lua state whose handlers
// record the Lua events the game side raises, and the game side's static state reset around each test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"
#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"
#include "BuiltinAOT/Game/App/SDK/SdkConfig.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "BuiltinAOT/Game/GameTypes.h"
#include "BuiltinAOT/Game/LauncherTestState.h"
#include "Engine/JavaHost.h"
#include "Engine/JavaRuntime.h"
#include "Engine/Log.h"
#include "Engine/Lua.h"
#include "Engine/Player.h"
#include "FrameworkAOT/Utility/LuaEvent.h"
#include "FrameworkAOT/Utility/Util.h"
#include "Plugins/script/SDK/NorvaneSupportAndroid.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

namespace ZKTest {

struct GameSdkFixture : ::testing::Test {
    TempDir dir;
    Engine::LogCapture log;
    std::unique_ptr<Engine::Player> player;
    Engine::LuaState lua;

    void SetUp() override {
        ZK::Game::RegisterGameTypes();
        ResetStatics();
        player = std::make_unique<Engine::Player>(Config());
        Java().Reset(HostSettings());
        Java().Host().Sdk().values.deviceId = "dev-1";
        Java().Host().Sdk().values.adId = "ad-1";
        lua.DoString("events = {}");
    }
    void TearDown() override {
        ResetStatics();
        player.reset();
    }
    virtual Engine::PlayerConfig Config() { return ManualPlayerConfig(dir); }
    virtual Engine::JavaHostSettings HostSettings() { return {}; }

    static void ResetStatics() { ResetLauncherState(); }

    Engine::JavaRuntime& Java() { return player->Java(); }
    // A file of the app package, and a built-in resource ("<data>/Resources/<name>.json").
    void WritePackageFile(const std::string& name, const std::string& content) const {
        dir.Write("streaming/" + name, content);
    }
    void WriteResource(const std::string& name, const std::string& content) const {
        dir.Write("data/Resources/" + name + ".json", content);
    }

    // Every later raise of these Lua events is recorded as "name|argument".
    void Record(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            lua.DoString("_G['h_" + name + "'] = function(a) events[#events + 1] = '" + name +
                         "|' .. tostring(a) end");
            Norvane::LuaEvent::AddEvent(name, lua.GetFunction("h_" + name));
        }
    }
    std::vector<std::string> Events() {
        lua.DoString("joined = table.concat(events, '\\1')");
        std::string joined = std::get<std::string>(lua.GetGlobal("joined"));
        std::vector<std::string> out;
        size_t start = 0;
        while (!joined.empty() && start <= joined.size()) {
            size_t end = joined.find('\1', start);
            if (end == std::string::npos) end = joined.size();
            out.push_back(joined.substr(start, end - start));
            start = end + 1;
        }
        lua.DoString("events = {}");
        return out;
    }

    // The calls of the simulated Java side since the last ClearCalls, as "member(args)".
    std::vector<std::string> JavaCalls() {
        std::vector<std::string> out;
        for (const auto& c : Java().Calls())
            if (c.kind == Engine::JavaCallKind::Method && !c.isStatic) out.push_back(c.member + "(" + c.ArgsText() + ")");
        Java().ClearCalls();
        return out;
    }
};

}  // namespace ZKTest
