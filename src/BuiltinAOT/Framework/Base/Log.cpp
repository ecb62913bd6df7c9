#include "BuiltinAOT/Framework/Base/Log.h"

namespace ZK::FW {

std::shared_ptr<ILogHelper> Log::s_LogHelper;
std::atomic<Log::ELogLevel> Log::s_LogLevel{Log::ELogLevel::Info};

void Log::SetLogHelper(std::shared_ptr<ILogHelper> helper) {
    s_LogHelper = std::move(helper);
    if (s_LogHelper) s_LogHelper->SetLogLevel(GetLogLevel());
}

void Log::SetLogLevel(ELogLevel level) {
    s_LogLevel.store(level, std::memory_order_relaxed);
    if (s_LogHelper) s_LogHelper->SetLogLevel(level);
}

void Log::Error(std::string_view message) { Write(ELogLevel::Error, std::string(message)); }

void Log::Warning(std::string_view message) {
    if (!Passes(ELogLevel::Warning)) return;
    Write(ELogLevel::Warning, std::string(message));
}

void Log::Info(std::string_view message) {
    if (!Passes(ELogLevel::Info)) return;
    Write(ELogLevel::Info, std::string(message));
}

void Log::Write(ELogLevel level, const std::string& message) {
    ILogHelper* helper = s_LogHelper.get();
    if (!helper) return;
    switch (level) {
        case ELogLevel::Error:
            helper->Error(message);
            break;
        case ELogLevel::Warning:
            helper->Warning(message);
            break;
        case ELogLevel::Info:
            helper->Info(message);
            break;
    }
}

}  // namespace ZK::FW
