#pragma once
// The launcher's process-wide state, put back to its first state: what a launch, the SDK set-up or the version
// service installs once per process (the entry hub, the version service and its place in LauncherServices, the
// app configuration and tips, the SDK's state and its hold on an earlier player's host activity, the crash
// reporting's data-cache subscription and identity, the global data cache, the Lua events, the display language).
// Fixtures call it before and after each test, so that no test depends on which tests ran before it in the
// process. Main thread; no player needs to run.
#include "BuiltinAOT/Framework/Base/GlobalDataCache.h"
#include "BuiltinAOT/Game/App/AppConfig/AppConfig.h"
#include "BuiltinAOT/Game/App/AppConfig/BuiltinI18N.h"
#include "BuiltinAOT/Game/App/HotUpdateService/GameVersionService.h"
#include "BuiltinAOT/Game/App/SDK/InitSdk.h"
#include "BuiltinAOT/Game/App/SDK/SdkConfig.h"
#include "BuiltinAOT/Game/Base/AOTGameEntry.h"
#include "BuiltinAOT/Game/Debug/CrashReportTool.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/LauncherServices.h"
#include "Engine/CrashAgent.h"
#include "FrameworkAOT/Utility/LuaEvent.h"
#include "FrameworkAOT/Utility/Util.h"
#include "Plugins/script/SDK/NorvaneSupportAndroid.h"

namespace ZKTest {

inline void ResetLauncherState() {
    ZK::Game::AOTGameEntry::Reset();
    ZK::Game::GameVersionService::Instance()->CleanInstance();
    ZK::Game::AppConfig::ResetForTests();
    ZK::Game::BuiltinI18N::ResetForTests();
    ZK::Game::InitSdk::Reset();
    ZK::Game::SdkConfig::Reset();
    norvanesdk::NorvaneSupportAndroid::ResetInstance();
    auto& cache = *ZK::FW::GlobalDataCache::Instance();
    cache.OnDataChanged -= ZK::FW::GlobalDataCache::DataChangedHandler(&ZK::Game::CrashReportTool::Instance(),
                                                                       &ZK::Game::CrashReportTool::OnDataCacheChanged);
    cache.Clear();
    Engine::CrashAgent::Reset();
    Norvane::LuaEvent::Clear();
    Norvane::UtilDetail::ResetLanguageState();
    ZK::Game::LauncherServices::Reset();
}

}  // namespace ZKTest
