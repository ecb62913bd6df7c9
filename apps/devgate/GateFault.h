#pragma once
// One scripted fault of the development gate. Faults wait in a queue; each request to the check-update path takes
// the first one (a fault with count n serves n requests), and requests find the queue empty answer normally.
#include <stdexcept>
#include <string>
#include <vector>

namespace DevGate {

struct GateFault {
    enum class Kind {
        Status,             // answer `status` (default 500) with `body`
        Delay,              // wait `delayMs` (past the client's time-out), then answer normally
        Reset,              // reset the connection (RST) without an answer
        NotJson,            // 200 with a body that is not JSON
        BadTarget,          // a normal answer whose "target" is not a three-part version
        UnknownUpdateType,  // a normal answer whose "UpdateType" is outside 0 to 4
    };
    Kind kind = Kind::Status;
    int status = 500;
    std::string body = "internal error";
    int delayMs = 0;
    int count = 1;

    // Reads {"kind": "status"|"delay"|"reset"|"notJson"|"badTarget"|"unknownUpdateType", "status": 500,
    // "body": "...", "delayMs": 12000, "count": 1}. Throws std::invalid_argument on a bad member.
    static GateFault FromJson(const std::string& jsonText);
    // A JSON list of faults. Throws std::invalid_argument.
    static std::vector<GateFault> ListFromJson(const std::string& jsonText);
    static const char* KindName(Kind kind);
};

}  // namespace DevGate
