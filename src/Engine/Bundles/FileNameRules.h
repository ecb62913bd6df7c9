#pragma once
#include <string>
#include <string_view>

#include "Engine/Bundles/BundleResult.h"

namespace Engine::Bundles {

// Rules for names that come from manifests, build descriptions and requests and end up in paths.
// Every check answers success when the name is acceptable, else a refusal with a clear reason.
class FileNameRules {
public:
    // A file name of a package folder: one path component of [A-Za-z0-9._+-], not "." or "..", no "..",
    // at most 200 characters; never absolute, never with a separator or backslash.
    static BundleResult CheckFileName(std::string_view name);
    // A package name or version text, which are part of manifest file names: [A-Za-z0-9._-], no "..".
    static BundleResult CheckNameToken(std::string_view what, std::string_view token);
    // The name a file is stored under in the cache and the app package: the file name, without its
    // extension unless `appendFileExtension` is set.
    static std::string StoredName(const std::string& fileName, bool appendFileExtension);

    static std::string ManifestFileName(const std::string& package, const std::string& version);
    static std::string HashFileName(const std::string& package, const std::string& version);
    static std::string SignatureFileName(const std::string& package, const std::string& version);
};

}  // namespace Engine::Bundles
