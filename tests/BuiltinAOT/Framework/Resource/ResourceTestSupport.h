#pragma once
// Shared pieces of the resource tests: a player with a manual clock in a temporary folder (made on demand, so a
// test can pick the platform first), the resource types registered, the framework log recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/FrameworkTestSupport.h"
#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/ResourceTypes.h"
#include "Engine/Player.h"

namespace ZKTest {

class ResourceTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ZK::Game::RegisterResourceTypes();
        config = ManualPlayerConfig(dir);
    }
    void TearDown() override {
        player.reset();
        FrameworkTest::TearDown();
    }
    Engine::Player& StartPlayer() {
        player.reset();
        player = std::make_unique<Engine::Player>(config);
        return *player;
    }
    bool FrameworkLogHas(const std::string& text) const {
        for (auto& line : logHelper->lines)
            if (line.message == text) return true;
        return false;
    }
    bool FrameworkLogContains(const std::string& fragment) const {
        for (auto& line : logHelper->lines)
            if (line.message.find(fragment) != std::string::npos) return true;
        return false;
    }

    Engine::PlayerConfig config;
    std::unique_ptr<Engine::Player> player;
};

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace ZKTest
