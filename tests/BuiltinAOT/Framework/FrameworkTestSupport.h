#pragma once
// Shared pieces of the framework tests: a log helper that records what the framework log hands it, a player
// with a manual clock in a temporary folder, and a fixture that restores the framework's static state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BuiltinAOT/Framework/FrameworkTypes.h"
#include "BuiltinAOT/Framework/Base/ILogHelper.h"
#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/ReferencePool/ReferencePool.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "support/TempDir.h"
#include "support/TestPlayer.h"

namespace ZKTest {

class RecordingLogHelper : public ZK::FW::ILogHelper {
public:
    struct Line {
        ELogLevel level;
        std::string message;
    };
    void Info(const std::string& m) override { lines.push_back({ELogLevel::Info, m}); }
    void Warning(const std::string& m) override { lines.push_back({ELogLevel::Warning, m}); }
    void Error(const std::string& m) override { lines.push_back({ELogLevel::Error, m}); }
    ELogLevel LogLevel() const override { return level; }
    void SetLogLevel(ELogLevel l) override { level = l; }

    bool Contains(ELogLevel l, const std::string& text) const {
        for (auto& line : lines)
            if (line.level == l && line.message == text) return true;
        return false;
    }
    // A line of any level with exactly `text`, or with `fragment` in it.
    bool Has(const std::string& text) const {
        for (auto& line : lines)
            if (line.message == text) return true;
        return false;
    }
    bool HasFragment(const std::string& fragment) const {
        for (auto& line : lines)
            if (line.message.find(fragment) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (auto& line : lines) out.push_back(line.message);
        return out;
    }

    std::vector<Line> lines;
    ELogLevel level = ELogLevel::Error;
};

using ZKTest::ManualPlayerConfig;

// Registers the framework's types, installs a recording framework log helper at level Info, captures the
// engine's log, and puts the statics back afterwards.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZK::FW::RegisterFrameworkTypes();
        ZK::FW::Log::SetLogLevel(ZK::FW::Log::ELogLevel::Info);
        ZK::FW::Log::SetLogHelper(logHelper);
        ZK::FW::ReferencePool::SetEnableStrictCheck(false);
    }
    void TearDown() override {
        ZK::FW::Log::SetLogHelper(nullptr);
        ZK::FW::Log::SetLogLevel(ZK::FW::Log::ELogLevel::Info);
        ZK::FW::ReferencePool::SetEnableStrictCheck(false);
        Engine::Debug::SetFilterLogType(Engine::LogType::Log);
    }

    std::vector<std::string> FrameworkLog() const { return logHelper->Messages(); }

    std::shared_ptr<RecordingLogHelper> logHelper = std::make_shared<RecordingLogHelper>();
    Engine::LogCapture engineLog;
    TempDir dir;
};

// A FrameworkTest with a running player.
class PlayerTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        player = std::make_unique<Engine::Player>(ManualPlayerConfig(dir));
    }
    void TearDown() override {
        player.reset();
        FrameworkTest::TearDown();
    }

    std::unique_ptr<Engine::Player> player;
};

}  // namespace ZKTest
