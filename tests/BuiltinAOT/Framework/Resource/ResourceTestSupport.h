#pragma once
// Shared pieces of the resource tests: a player with a manual clock in a temporary folder (made on demand, so a
// test can pick the platform first), the resource types registered, the framework log recorded.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/FrameworkTestSupport.h"
#include "BuiltinAOT/Framework/Resource/ResourceTypes.h"
#include "Engine/Player.h"
#include "Engine/Time.h"

namespace ZKTest {

// Drives the manager registry once a frame, as the launcher's entry does.
class RegistryDriver : public Engine::ScriptComponent {
public:
    void Update() override {
        ZK::FW::FrameworkManagerManager::OnUpdate(Engine::Time::DeltaTime(), Engine::Time::UnscaledDeltaTime());
    }
};

class ResourceTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ZK::Game::RegisterResourceTypes();
        config = ManualPlayerConfig(dir);
    }
    void TearDown() override {
        roots.clear();
        player.reset();
        FrameworkTest::TearDown();
    }
    Engine::Player& StartPlayer() {
        roots.clear();
        player.reset();
        player = std::make_unique<Engine::Player>(config);
        return *player;
    }
    // Adds a root object that drives the registry, kept alive for the test.
    Engine::SceneObject* AddDriver() {
        auto root = Engine::SceneObject::Create("Driver");
        root->AddComponent<RegistryDriver>();
        roots.push_back(root);
        return root.get();
    }
    bool FrameworkLogHas(const std::string& text) const { return logHelper->Has(text); }
    bool FrameworkLogContains(const std::string& fragment) const { return logHelper->HasFragment(fragment); }

    Engine::PlayerConfig config;
    std::unique_ptr<Engine::Player> player;
    std::vector<std::shared_ptr<Engine::SceneObject>> roots;
};

// Runs frames of 1/60 s until `done` holds (at most `maxFrames`); false when they ran out.
inline bool RunFramesUntil(Engine::Player& player, const std::function<bool()>& done, int maxFrames = 600) {
    return player.RunUntil(done, maxFrames, 1.0 / 60.0);
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace ZKTest
