#pragma once
// Answers whether a file ships inside the app package, from the built-in file manifest ("BuildinFileManifest").
// Main thread.
#include <string>
#include <unordered_map>

#include "BuiltinAOT/Framework/Resource/BuildinFileManifest.h"

namespace ZK::FW {

class StreamingAssetsHelper {
public:
    // Once per process (the flag is set first): loads the manifest and indexes its elements by package and file
    // name. A second element with the same package and file name throws std::invalid_argument.
    static void Init();
    // Calls Init when needed; true when the package is known and lists the file name.
    static bool FileExists(const std::string& packageName, const std::string& fileName, const std::string& fileCRC32);

private:
    struct PackageQuery {
        PackageQuery() { Elements.reserve(1000); }
        std::unordered_map<std::string, BuildinFileManifest::Element> Elements;
    };
    static bool s_IsInit;
    static std::unordered_map<std::string, PackageQuery>& Packages();
};

}  // namespace ZK::FW
