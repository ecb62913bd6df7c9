#pragma once
// The list of the files that ship inside the app package, an engine data asset stored under the built-in
// resource name "BuildinFileManifest" (a JSON object {"BuildinFiles": [{"PackageName", "FileName",
// "FileCRC32"}]}).
#include <memory>
#include <string>
#include <vector>

#include "Engine/JsonValue.h"
#include "Engine/Object.h"

namespace ZK::FW {

class BuildinFileManifest : public Engine::Object {
public:
    static constexpr const char* kResourceName = "BuildinFileManifest";

    struct Element {
        std::string PackageName;
        std::string FileName;
        std::string FileCRC32;
    };

    std::vector<Element> BuildinFiles;

    // An entry per built-in bundle file, some 150 bytes each: room for a few hundred thousand.
    static constexpr Engine::JsonLimits kLimits{64ull << 20, 16};

    // The built-in resource, or nullptr when there is none. A resource past kLimits or that is not such a JSON
    // object is an error line through the framework log and nullptr.
    static std::shared_ptr<BuildinFileManifest> Load();
};

}  // namespace ZK::FW
