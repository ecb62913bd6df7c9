#pragma once
#include <string>

namespace Engine {
class Type;
}

namespace Engine::Bundles {

// What a package knows of an asset location: its bundle and its type in the active manifest, or the reason
// it knows nothing (an empty error text means the location is known).
struct PackageAssetInfo {
    std::string packageName;
    std::string location;
    std::string bundleName;                 // the bundle that holds the asset
    std::string assetType;                  // the manifest's type name, e.g. "TextAsset", "SceneObject", "Scene"
    const Engine::Type* requestedType = nullptr;  // the type a load asked for (nullptr: any)
    std::string error;

    const std::string& Error() const { return error; }
    bool IsValid() const { return error.empty(); }
};

}  // namespace Engine::Bundles
