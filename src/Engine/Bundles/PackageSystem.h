#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Engine::Bundles {

class ResourcePackage;

// The process-wide package system: the named packages, the default package and the switch that forces
// bundles to load synchronously. Its state is static because the system's code calls it statically; Destroy
// drops every package and resets the switches, so that Initialize can start it again in the same process.
// Main thread only, with a running Engine::Player.
class PackageSystem {
public:
    // Starts the system (again after Destroy). Throws std::logic_error without a running player.
    static void Initialize();
    static bool IsInitialized();
    // Destroys every package (their operations fail, their downloads stop, their assets and bundles unload)
    // and resets the system. Scenes already loaded stay.
    static void Destroy();

    // When set, every bundle is opened synchronously, asynchronous asset requests included (their handles
    // still complete in a later task phase).
    static void SetForceSyncLoadBundle(bool value);
    static bool ForceSyncLoadBundle();

    // Creates a package. Throws BundleError when the system is not started, the name is not a valid package
    // name, or a package of that name exists.
    static std::shared_ptr<ResourcePackage> CreatePackage(const std::string& packageName);
    // The package of that name; nullptr when there is none.
    static std::shared_ptr<ResourcePackage> GetPackage(const std::string& packageName);
    static void SetDefaultPackage(const std::shared_ptr<ResourcePackage>& package);
    static std::shared_ptr<ResourcePackage> DefaultPackage();

    // "Android", "iOS", "Windows", "macOS", "Linux", "WebGL" for those players; "Unknown" for anything else,
    // the editors included.
    static std::string PlatformName();
    // The root of the editor-simulation build of a package: the package folder the packer writes with
    // `--out <data>/BundleSimulation`, i.e. Application::DataPath() + "/BundleSimulation/Bundles/<platform>/<package>".
    static std::filesystem::path SimulateBuildRoot(const std::string& packageName);
};

}  // namespace Engine::Bundles
