#pragma once
// The gate configuration of the app's release stage: the gate server, the content-network hosts and their
// backups.
#include <string>
#include <vector>

namespace ZK::Game {

struct GateConfig {
    std::string Gate;
    std::string HotUpdate;  // the main content-network base address
    std::string CombatReplays;
    std::string WhiteHotUpdate;
    std::vector<std::string> BackupGates;
    std::vector<std::string> BackupHotUpdates;  // further content-network base addresses, tried after HotUpdate
};

}  // namespace ZK::Game
