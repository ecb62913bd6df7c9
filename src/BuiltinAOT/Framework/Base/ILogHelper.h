#pragma once
// The pluggable writer behind the framework log facade (ZK::FW::Log).
#include <cstdint>
#include <string>

namespace ZK::FW {

class ILogHelper {
public:
    // A higher value lets more lines through.
    enum class ELogLevel : int32_t { Error = 0, Warning = 1, Info = 2 };

    virtual ~ILogHelper() = default;
    virtual void Info(const std::string& message) = 0;
    virtual void Warning(const std::string& message) = 0;
    virtual void Error(const std::string& message) = 0;
    virtual ELogLevel LogLevel() const = 0;
    virtual void SetLogLevel(ELogLevel level) = 0;
};

}  // namespace ZK::FW
