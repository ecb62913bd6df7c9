#pragma once
// What the development gate answers: the latest resource version, the lowest app version still supported, the
// update type for clients whose resources are older than the latest, a pre-download version, the country, the
// audit flag and the white-listed device ids. Read from a JSON policy file; a plain value.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace DevGate {

class GatePolicyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GatePolicy {
    std::string latestVersion = "1.0.0";
    std::string lowestAppVersion = "0.0.0";  // an app older than this gets ForceUpdateApp (1)
    int staleUpdateType = 3;                 // for resources older than latestVersion: 2 (background) or 3
    std::string preDownloadVersion;          // "" for none
    std::optional<std::string> country;      // absent: the member is left out of the answer
    bool isAudit = false;
    std::vector<std::string> whiteDeviceIds;

    // Reads {"latestVersion": "1.0.5", "lowestAppVersion": "1.0.0", "staleUpdateType": 3,
    // "preDownloadVersion": "", "country": "RU", "isAudit": false, "whiteDeviceIds": ["..."]}; every member is
    // optional. Throws GatePolicyError on a bad member (versions must be three dot-separated numbers).
    static GatePolicy FromJson(const std::string& jsonText);
};

// The three parts of "a.b.c" (decimal numbers); nullopt for anything else.
std::optional<std::vector<long long>> ParseVersion(const std::string& text);

}  // namespace DevGate
