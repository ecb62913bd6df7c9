#pragma once
// The default framework log helper: hands each line, unchanged, to the engine's log with the matching
// severity, and makes the engine's severity filter follow the framework level (for every line of the
// engine's log, not only the framework's).
#include "BuiltinAOT/Framework/Base/ILogHelper.h"
#include "Engine/Type.h"

namespace ZK::Game {

class DefaultLogHelper : public Engine::Typed, public ZK::FW::ILogHelper {
public:
    void Info(const std::string& message) override;
    void Warning(const std::string& message) override;
    void Error(const std::string& message) override;
    ELogLevel LogLevel() const override { return _logLevel; }
    // Error: errors (and exceptions) only; Warning: warnings, assertions and errors; Info: everything.
    void SetLogLevel(ELogLevel level) override;

private:
    ELogLevel _logLevel = ELogLevel::Error;
};

}  // namespace ZK::Game
