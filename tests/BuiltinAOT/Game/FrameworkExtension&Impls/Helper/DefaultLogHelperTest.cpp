// The default log helper: framework lines to the engine's log, and the engine's filter following the level.
#include <gtest/gtest.h>

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultLogHelper.h"
#include "Engine/Log.h"

using ZK::FW::Log;

// Checks that framework log lines arrive in the engine's log and that the framework's level also
// filters lines written straight to the engine. The test raises the level, writes one line of each
// kind and compares what the capture kept. Helper, level and filter are process-wide, so they are
// put back at the end.
TEST(DefaultLogHelper, WritesToTheEngineLogAndSetsItsFilterForEveryLine) {
    Engine::LogCapture capture;
    Log::SetLogLevel(Log::ELogLevel::Info);
    Log::SetLogHelper(std::make_shared<ZK::Game::DefaultLogHelper>());
    Log::Info("framework info");
    Log::Warning("framework warning");
    EXPECT_TRUE(capture.Contains(Engine::LogType::Log, "framework info"));
    EXPECT_TRUE(capture.Contains(Engine::LogType::Warning, "framework warning"));

    capture.Clear();
    Log::SetLogLevel(Log::ELogLevel::Error);
    // These lines bypass the framework log, so only the engine's own filter can drop them. At
    // level Error even the assertion goes.
    Engine::Debug::Log("engine info");
    Engine::Debug::LogWarning("engine warning");
    Engine::Debug::LogAssertion("engine assertion");
    Engine::Debug::LogError("engine error");
    Engine::Debug::LogException("engine exception");
    Log::Error("framework error");
    std::vector<std::string> seen;
    for (auto& e : capture.Entries()) seen.push_back(e.message);
    EXPECT_EQ(seen, (std::vector<std::string>{"engine error", "engine exception", "framework error"}));

    capture.Clear();
    Log::SetLogLevel(Log::ELogLevel::Warning);
    Engine::Debug::Log("engine info");
    Engine::Debug::LogWarning("engine warning");
    Engine::Debug::LogAssertion("engine assertion");
    // One level lower, two of the three lines pass.
    EXPECT_EQ(capture.Size(), 2u);

    Log::SetLogHelper(nullptr);
    Log::SetLogLevel(Log::ELogLevel::Info);
    // The engine's filter is reset by hand, as the helper that moved it is gone by now.
    Engine::Debug::SetFilterLogType(Engine::LogType::Log);
}
