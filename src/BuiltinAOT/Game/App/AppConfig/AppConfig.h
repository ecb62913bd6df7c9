#pragma once
// What the app knows about itself before any server answered: the release stage (package file "stage"), the gate
// configuration of that stage (package file "config.json", a member per stage and per stage + "-Russian"), and the
// build markers "app_store_audit" and "3rd_test" of the app package.
//
// Each piece is read at most once per process, on first use; the loaded-once flag is set before the read, so a
// failed read is not retried. A missing or malformed file, or one past its limits below, is an engine error line and
// a fallback (stage "Production"; an empty gate configuration), never an exception. LoadConfig also makes the gate
// configuration and the built-in tips reachable to the resource library (LauncherServices). Main thread; static state.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "BuiltinAOT/Game/FrameworkExtension&Impls/ResourceImpl/GateConfig.h"
#include "Engine/JsonValue.h"

namespace ZK::Game {

class AppConfig {
public:
    using GateConfig = ::ZK::Game::GateConfig;

    static constexpr const char* Stage_Local = "Local";
    static constexpr const char* Stage_Develop = "Develop";
    static constexpr const char* Stage_Release = "Release";
    static constexpr const char* Stage_PreRelease = "PreRelease";
    static constexpr const char* Stage_Production = "Production";

    // "config.json" holds a few stages of a few addresses each; a stage name is a word.
    static constexpr Engine::JsonLimits kConfigLimits{1 << 20, 16};
    static constexpr size_t kMaxStageBytes = 256;

    // Tri-state caches of the package markers: -1 not tested yet, 0 absent, 1 present.
    static inline int32_t AppStoreAuditFlag = -1;

    // Loads the stage if not yet loaded, then answers it.
    static const std::string& Stage();
    static void LoadStage();
    // LoadStage, then LoadGateConfig; then installs the gate configuration and the built-in tips in
    // LauncherServices. The launch calls it among its first steps.
    static void LoadConfig();
    static void LoadGateConfig();
    // Loads the gate configuration if not yet loaded, then answers it.
    static const GateConfig& gateConfig();

    // Compare the stage as loaded (false before it was loaded).
    static bool IsProduction();
    static bool IsPreRelease();
    static bool IsRelease();  // "Release" or IsPreRelease()

    // Whether the package holds the marker file; asked once per process.
    static bool AppStoreAudit();
    static bool Is3RdPartyTest();
    static bool ShowDebugTools() { return false; }

    // "https://host:443" or "http://host:port" for an entry "host:port:third"; "" for any other number of parts.
    static std::string ParseBackupGate(const std::string& gate);

    // Forgets everything loaded, so the next use reads the files again (tests).
    static void ResetForTests();

private:
    static bool StageIs(const char* stage);
    static bool Marker(int32_t& flag, const char* file);

    static inline bool _initStageFlag = false;
    static inline std::optional<std::string> _stage;
    static inline int32_t _Is3RdPartyTest = -1;
    static inline bool _initGateConfig = false;
    static inline std::optional<GateConfig> _gateConfig;
};

}  // namespace ZK::Game
