#pragma once
// The crash report file: its text format (docs/crash-reports.md), the identity block that the crash agent keeps
// ready for the moment of a crash, and the writer that puts a report on disk from inside a signal handler.
//
// A report is UTF-8 text of "name: value" lines:
//
//   zk-crash-report 1
//   kind: signal                 (or "exception")
//   reason: SIGSEGV              (the signal's name, or the exception's type and message)
//   time: 1766700000             (Unix seconds, UTC)
//   pid: 4242
//   app_id / channel / version / user_id / device_model / debug: ...
//   scene.ServerId: 7            (one line per scene data key, in the order the keys were first set)
//   stack:
//   <one frame per line>
//   end
//
// Values are escaped ("\\" for a backslash, "\n" and "\r" for line breaks), so a report is one value per line.
// The writer writes "<folder>/<time>-<pid>-<n>.tmp" with write(2) only (a new file, never through a link) and
// renames it to ".crash" once complete, so a half-written report is never taken for a whole one.
//
// Bounds: a report is at most kMaxCrashReportBytes, with at most kMaxCrashReportFields named lines and
// kMaxCrashReportStackLines stack lines. The writer keeps within them (the reason is cut to
// kMaxCrashReasonBytes, the identity to kMaxCrashIdentityBytes after a whole line, stack frames that would not fit
// are left out); the reader refuses a text past them.
//
// Threads: FormatIdentity and ParseCrashReport run anywhere; WriteCrashReport is async-signal-safe (no
// allocation, no locks, no stdio) and may run in a signal handler on any thread.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Engine {

inline constexpr const char* kCrashReportMagic = "zk-crash-report 1";
inline constexpr const char* kCrashReportExtension = ".crash";
inline constexpr const char* kCrashReportTempExtension = ".tmp";

// Bounds of one report (docs/crash-reports.md says why these).
inline constexpr size_t kMaxCrashReportBytes = 256 * 1024;
inline constexpr size_t kMaxCrashReportFields = 4096;
inline constexpr size_t kMaxCrashReportStackLines = 256;
inline constexpr size_t kMaxCrashReasonBytes = 4096;
inline constexpr size_t kMaxCrashIdentityBytes = 32 * 1024;

// The identity that travels with every report.
struct CrashIdentity {
    std::string appId;
    std::string channel;
    std::string version;
    std::string userId;
    std::string deviceModel;
    bool debug = false;
    std::vector<std::pair<std::string, std::string>> sceneData;  // in the order the keys were first set
};

// "\\", "\n", "\r" escapes of a value.
std::string EscapeCrashValue(std::string_view value);
std::string UnescapeCrashValue(std::string_view value);

// The identity lines of a report ("app_id: ...\n" ... "scene.K: V\n").
std::string FormatIdentity(const CrashIdentity& identity);

// A report read back: every "name: value" line before "stack:" by name (values unescaped), the stack lines,
// and whether the closing "end" line was there. nullopt when the text does not start with the magic line or
// is past a bound; then `error`, when given, says which.
struct ParsedCrashReport {
    std::map<std::string, std::string> fields;
    std::vector<std::string> stack;
    bool complete = false;
    std::string Field(const std::string& name) const {
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
};
std::optional<ParsedCrashReport> ParseCrashReport(std::string_view text, std::string* error = nullptr);

// Writes one report into `folder` (an existing folder; a NUL-terminated path). `kind` and `reason` are plain
// texts (the reason is cut to kMaxCrashReasonBytes and escaped while written); `identity` is a FormatIdentity
// text of at most kMaxCrashIdentityBytes; `frames` are return addresses written as symbolised lines, as many
// as fit the report's bound. Async-signal-safe. False when the file could not be written.
bool WriteCrashReport(const char* folder, const char* kind, const char* reason, const char* identity,
                      size_t identityLength, void* const* frames, int frameCount);

}  // namespace Engine
