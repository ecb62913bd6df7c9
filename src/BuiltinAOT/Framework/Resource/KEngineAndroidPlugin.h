#pragma once
// Reads files inside the Android app package (its "assets" folder) through the host's asset-helper Java class.
// Each call is one static Java call with one text argument. The class handle is made from the helper's fully
// qualified name on first use and kept; a handle of an earlier Java runtime (a player that has gone) is
// replaced by one of the current runtime. Any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace ZK::FW {

class KEngineAndroidPlugin {
public:
    // The fully qualified Java class name of the host's asset helper.
    static constexpr const char* kAssetHelperClass = "com.zk.engine.AssetHelper";
    static constexpr const char* kNoPluginMessage =
        "[KEngineAndroidPlugin]Error on Android Plugin. Check if KEngine.Android.jar file exist in your "
        "Plugins/Android/libs? KEngine DLL mode also not support.";

    // isAssetExists(String) -> boolean.
    static bool IsAssetExists(const std::string& path);
    // getAssetString(String) -> String (a null String reads as "").
    static std::string GetAssetString(const std::string& path);
    // getAssetBytes(String) -> byte[] (a null array reads as empty).
    static std::vector<uint8_t> GetAssetBytes(const std::string& path);
};

}  // namespace ZK::FW
