#pragma once
// The path module: the platform name the game builds for, and the package, bundle and data-folder paths with
// and without the file protocol, and look-ups of resource files in the data folder and the app package.
// A lazily created singleton whose state is static: the static paths are valid once Instance() has run.
// Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZK::Game {

class KResourceModule {
public:
    static constexpr const char* PlatformName_Mac = "macOS";
    static constexpr const char* PlatformName_iOS = "iOS";
    static constexpr const char* PlatformName_Android = "Android";
    static constexpr const char* PlatformName_Windows = "Windows";

    enum class GetResourceFullPathType : int32_t { Invalid = 0, InApp = 1, InDocument = 2 };

    static std::string BundlesDirName() { return "Bundles"; }
    static std::string BundlesBuildRelPath() { return "Product/Bundles"; }
    static std::string ProductRelPath() { return "Product"; }
    static std::string ToolsPath() { return "Tools"; }

    static inline bool UseDocFiles = true;
    static inline bool simulateGameUpdate = false;
    static inline std::string DocumentPathWithProtocol;

    // The package asset folder as a URL / as a path, both ending in "/"; "Bundles/<platform>/"; the app's own
    // location as a URL. Set by InitResourcePath (empty on platforms it does not know).
    static const std::string& ProductPathWithProtocol() { return s_ProductPathWithProtocol; }
    static const std::string& ProductPath() { return s_ProductPath; }
    static const std::string& BundlesPathRelative() { return s_BundlesPathRelative; }
    static const std::string& ApplicationPath() { return s_ApplicationPath; }

    // The first call sets simulateGameUpdate to false and creates the instance (its constructor runs
    // InitResourcePath and, in debug builds, logs the paths); later calls answer the same instance. The
    // argument is not used.
    static KResourceModule& Instance(bool isSimulateGameUpdate);

    // Computes the static paths for the running player.
    static void InitResourcePath();

    // In the editor by the editor's active build target ("macOS", "Android", "iOS", else "Windows"); in a player
    // "Android", "iOS", "macOS", else "Windows". The analytics trackers send this value.
    static std::string GetBuildPlatformName();
    static std::string BuildPlatformName() { return GetBuildPlatformName(); }
    // In the editor only: the editor's active build target, read from the loaded editor module and cached while
    // playing; nullopt when no editor module is loaded (always so in this player).
    static std::optional<std::string> EditorActiveBuildTarget();

    // "file:///" on the Windows editor and player, else "file://".
    static std::string GetFileProtocol();
    static std::string GetAppDataPath();
    static std::string DocumentPath() { return GetAppDataPath() + "/"; }
    static std::string EditorProductFullPath();
    static std::string EditorToolsFullPath();
    static bool GetIsSimulateHotUpdate() { return simulateGameUpdate; }

    // A resource file in the data folder (when UseDocFiles or containDocFiles) or in the app package.
    static GetResourceFullPathType GetResourceFullPath(const std::string& url, bool withFileProtocol,
                                                       std::optional<std::string>& fullPath, bool containDocFiles);
    // The same with both flags false; "" when not found.
    static std::string GetResourceFullPath(const std::string& filename);
    static bool TryGetDocumentResourceUrl(const std::string& url, bool withFileProtocol, std::string& newUrl);
    static bool TryGetInAppStreamingUrl(const std::string& url, bool withFileProtocol, std::string& newUrl);
    // Whether the file exists under exactly this spelling (the first file of its folder matching its name,
    // compared without regard to case, is spelled the same, "\" read as "/").
    static bool FileExistsWithDifferentCase(const std::string& filePath);
    static bool IsStreamingAssetsExists(const std::string& path);
    // The package file's bytes; throws std::runtime_error "Not exist StreamingAssets path: " + path when absent.
    static std::vector<uint8_t> LoadSyncFromStreamingAssets(const std::string& path);
    // The whole file; an absent file is an error line and std::filesystem::filesystem_error.
    static std::vector<uint8_t> ReadAllBytes(const std::string& resPath);

private:
    KResourceModule();

    static inline std::string s_ProductPathWithProtocol;
    static inline std::string s_ProductPath;
    static inline std::string s_BundlesPathRelative;
    static inline std::string s_ApplicationPath;
    static inline std::optional<std::string> s_EditorActiveBuildTarget;
};

}  // namespace ZK::Game
