/*
 * Forwards framework log lines to the engine's log and translates the framework's level into the
 * engine's severity filter.
 */
#include "BuiltinAOT/Game/FrameworkExtension&Impls/Helper/DefaultLogHelper.h"

#include "Engine/Log.h"

namespace ZK::Game {

void DefaultLogHelper::Info(const std::string& message) { Engine::Debug::Log(message); }
void DefaultLogHelper::Warning(const std::string& message) { Engine::Debug::LogWarning(message); }
void DefaultLogHelper::Error(const std::string& message) { Engine::Debug::LogError(message); }

// Keeps the level for LogLevel() and sets the engine's filter in the same call, so the two agree
// afterwards.
void DefaultLogHelper::SetLogLevel(ELogLevel level) {
    _logLevel = level;
    switch (level) {
        case ELogLevel::Error:
            Engine::Debug::SetFilterLogType(Engine::LogType::Error);
            break;
        case ELogLevel::Warning:
            Engine::Debug::SetFilterLogType(Engine::LogType::Warning);
            break;
        // Info and any level without a case of its own get the most verbose filter, so no lines
        // are lost.
        default:
            Engine::Debug::SetFilterLogType(Engine::LogType::Log);
            break;
    }
}

}  // namespace ZK::Game
