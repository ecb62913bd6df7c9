#pragma once
// The list of the files that ship inside the app package, an engine data asset stored under the built-in
// resource name "BuildinFileManifest" (a JSON object {"BuildinFiles": [{"PackageName", "FileName",
// "FileCRC32"}]}).
#include <memory>
#include <string>
#include <vector>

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

    // The built-in resource, or nullptr when there is none. A resource that is not such a JSON object is an
    // error line through the framework log and nullptr.
    static std::shared_ptr<BuildinFileManifest> Load();
};

}  // namespace ZK::FW
