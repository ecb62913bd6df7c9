/*
 * Indexes the built-in file manifest by package and then by file name, so a query costs two hash
 * lookups instead of a walk over the manifest.
 */
#include "BuiltinAOT/Framework/Resource/StreamingAssetsHelper.h"

#include <stdexcept>

namespace ZK::FW {

bool StreamingAssetsHelper::s_IsInit = false;

std::unordered_map<std::string, StreamingAssetsHelper::PackageQuery>& StreamingAssetsHelper::Packages() {
    static std::unordered_map<std::string, PackageQuery> packages(10);
    return packages;
}

void StreamingAssetsHelper::Init() {
    if (s_IsInit) return;
    // Set before loading, so a missing manifest is not looked for again and the table simply stays
    // empty.
    s_IsInit = true;
    std::shared_ptr<BuildinFileManifest> manifest = BuildinFileManifest::Load();
    if (!manifest) return;
    for (const BuildinFileManifest::Element& element : manifest->BuildinFiles) {
        PackageQuery& query = Packages()[element.PackageName];
        if (!query.Elements.emplace(element.FileName, element).second)
            throw std::invalid_argument("An item with the same key has already been added. Key: " + element.FileName);
    }
}

// Matches on the two names alone; the checksum has no part in the answer.
bool StreamingAssetsHelper::FileExists(const std::string& packageName, const std::string& fileName,
                                       const std::string& fileCRC32) {
    (void)fileCRC32;
    if (!s_IsInit) Init();
    // Uses find, since operator[] would add an entry for an unknown package.
    auto it = Packages().find(packageName);
    return it != Packages().end() && it->second.Elements.count(fileName) > 0;
}

}  // namespace ZK::FW
