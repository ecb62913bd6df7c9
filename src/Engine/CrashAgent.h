#pragma once
// The crash agent: the platform component that catches what kills the app and sends it to a collector.
//
//   Engine::CrashAgent::ConfigDefault("", "1.0.0-1.0.3", "", 0);
//   Engine::CrashAgent::SetDebugMode(true);
//   Engine::CrashAgent::Init("0123456789");         // reports folder; uploads what an earlier run left
//   Engine::CrashAgent::SetUserId("device-1");
//   Engine::CrashAgent::AddSceneData("ServerId", "7");
//   Engine::CrashAgent::EnableExceptionHandler();    // fatal signals and escaping exceptions from now on
//
// Enabled, it catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (on an alternate stack, so a stack overflow
// is caught too) and exceptions that escape the player (std::terminate). It then writes a report with the
// signal or exception, a stack trace, the identity and scene data current at that moment and the time into
// "<persistent data folder>/crash-reports" (CrashReportFile.h), restores the default action and lets the
// signal end the process as it would have without the agent. A thread that faults while another one writes
// the report waits for it (at most a few seconds), so one whole report is left.
//
// Init first tidies that folder: unfinished reports of writers that died are removed, and reports past the
// bounds are dropped (larger than kMaxCrashReportBytes; the oldest past kMaxWaitingReports), each with a
// warning. It then uploads the complete reports left, one at a time, to the player setting crashCollectorUrl
// (HTTP POST of the report text through the player's web requests, so certificates are verified as
// everywhere), after the configured delay. A report is deleted once the collector answered 2xx, or refused it
// for good (a 4xx other than 408 and 429); server errors and network failures keep it for the next start.
// Without a collector address the reports stay where they are. Only regular files of the folder itself are
// read, sent or deleted (CrashReportFolder.h).
//
// Process-wide state, as signal handlers are: the setters run on the main thread (any thread is safe; a
// mutex guards the identity); the handlers read a ready-made identity text without locks or allocation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Engine {

class CrashAgent {
public:
    static constexpr const char* kReportFolder = "crash-reports";
    // Reports kept waiting for an upload; past it the oldest are dropped at start.
    static constexpr size_t kMaxWaitingReports = 16;

    // The default configuration: the channel, the version text, the user and the upload delay.
    static void ConfigDefault(const std::string& channel, const std::string& version, const std::string& user,
                              int64_t delayMs);
    // Debug mode: the agent logs what it does (info lines of the engine log).
    static void SetDebugMode(bool on);
    // Takes the app id, prepares the reports folder and starts the upload of pending reports.
    static void Init(const std::string& appId);
    static void SetUserId(const std::string& userId);
    static void SetDeviceModel(const std::string& model);
    // Sets a scene data value; keys keep the order in which they were first set. A key holding ':' or a
    // line break is refused (logged as a warning).
    static void AddSceneData(const std::string& key, const std::string& value);
    // Installs the handlers of fatal signals and of escaping exceptions (once; later calls do nothing).
    static void EnableExceptionHandler();

    // True while a debugger traces the process (the tracer of /proc/self/status).
    static bool IsDebuggerAttached();

    // ---- Views (tests, tools) ----
    static bool IsInitialised();
    static bool IsHandlerEnabled();
    static std::string AppId();
    static std::string UserId();
    static std::string SceneData(const std::string& key);
    // The reports folder of the running player's persistent data folder.
    static std::string ReportFolder();
    // The reports waiting in the folder (its regular ".crash" files), oldest first.
    static std::vector<std::string> PendingReports();
    // Uploads under way: reports sent, or waiting their turn, and not yet answered.
    static int UploadsInFlight();

    // Back to the unconfigured state (identity emptied; the handlers stay installed once enabled).
    static void Reset();
};

}  // namespace Engine
