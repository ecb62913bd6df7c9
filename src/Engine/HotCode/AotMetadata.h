#pragma once
// Metadata images of ahead-of-time code: a small JSON descriptor, shipped as a bundle asset, that lists the
// host symbols a set of hot-update modules needs from one ahead-of-time assembly:
//   {"format": "zk-aot-metadata", "version": 1, "assembly": "ZKFramework", "symbols": ["_ZN2ZK2FW...", ...]}
// Checking an image answers 0 when the running host exports every listed symbol (the executable is linked
// with its framework API exported), and a distinct non-zero code otherwise, so a host that cannot run the
// modules is caught before any of them is opened. Any thread; nothing is loaded or changed by a check.
#include <string>
#include <string_view>
#include <vector>

namespace Engine::HotCode {

class AotMetadata {
public:
    enum Code : int {
        kOk = 0,
        kMalformed = 1,           // not a descriptor: bad JSON, wrong format tag, missing or mistyped members
        kUnsupportedVersion = 2,  // a descriptor version this host does not read
        kMissingSymbol = 3,       // the host does not export a listed symbol
    };
    struct Result {
        int code = kOk;
        std::string assembly;             // the descriptor's assembly, when it could be read
        std::vector<std::string> missing;  // listed symbols the host does not export
        std::string detail;               // why, for a log line
    };
    static constexpr const char* kFormat = "zk-aot-metadata";
    static constexpr int kVersion = 1;

    static Result Check(std::string_view image);
    // The code of Check, for callers that only branch on it.
    static int Patch(std::string_view image) { return Check(image).code; }
};

}  // namespace Engine::HotCode
