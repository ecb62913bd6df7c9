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

namespace {
// The helpers take a std::string: a message given as a view is copied into this thread's buffer, which keeps
// its capacity (a warm line allocates nothing). A helper that logs again while it writes gets a fresh copy.
thread_local std::string t_Message;
thread_local bool t_MessageInUse = false;
}  // namespace

void Log::WriteView(ELogLevel level, std::string_view message) {
    if (t_MessageInUse) {
        Write(level, std::string(message));
        return;
    }
    t_MessageInUse = true;
    struct Release {
        ~Release() { t_MessageInUse = false; }
    } release;
    t_Message.assign(message);
    Write(level, t_Message);
}

void Log::Error(std::string_view message) { WriteView(ELogLevel::Error, message); }

void Log::Warning(std::string_view message) {
    if (!Passes(ELogLevel::Warning)) return;
    WriteView(ELogLevel::Warning, message);
}

void Log::Info(std::string_view message) {
    if (!Passes(ELogLevel::Info)) return;
    WriteView(ELogLevel::Info, message);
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
