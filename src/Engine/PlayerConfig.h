#pragma once
// How the player is configured: platform, build flags, identity, the four paths, screen, device and
// language. Read from a JSON file and from "--key=value" command-line arguments; by default the player plays
// an Android device in a player build, so the Android branches of the system run.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Engine/MathTypes.h"

namespace Engine {

enum class RuntimePlatform {
    Android = 11,
    IPhonePlayer = 8,
    WindowsPlayer = 2,
    OSXPlayer = 1,
    LinuxPlayer = 13,
    WebGLPlayer = 17,
    WindowsEditor = 7,
    OSXEditor = 0,
    LinuxEditor = 16,
};

const char* ToString(RuntimePlatform platform);

struct DeviceInfo {
    std::string deviceModel = "Simulated Phone";
    std::string deviceName = "simulator";
    std::string deviceUniqueIdentifier = "00000000000000000000000000000000";
    std::string operatingSystem = "Android OS 13 / API-33";
    std::string processorType = "ARM64 FP ASIMD AES";
    int processorCount = 8;
    int processorFrequency = 2400;  // MHz
    int systemMemorySize = 8192;    // MiB
    std::string graphicsDeviceName = "Simulated GPU";
    std::string graphicsDeviceVendor = "Simulated";
    int graphicsDeviceVendorID = 0;  // the graphics vendor's PCI id
    std::string graphicsDeviceVersion = "OpenGL ES 3.2";
    int graphicsMemorySize = 2048;  // MiB
    int graphicsShaderLevel = 50;
    int maxTextureSize = 8192;
    // The texture formats the graphics device samples (TextureFormat numbers); by default all ASTC sizes.
    std::vector<int> supportedTextureFormats = {48, 49, 50, 51, 52, 53};
    bool supportsInstancing = true;
};

struct PlayerConfig {
    RuntimePlatform platform = RuntimePlatform::Android;
    bool isEditor = false;
    bool isDebugBuild = false;
    std::string version = "1.0.0";
    std::string identifier = "com.zk.game";
    std::string productName = "Game";
    std::string companyName = "ZK";
    std::string systemLanguage = "English";

    // Empty paths default to folders below the working folder ("player/data", "player/persistent", ...).
    std::string dataPath;
    std::string persistentDataPath;
    std::string streamingAssetsPath;
    std::string temporaryCachePath;
    // The folder of the stored preferences ("StoredPreferences.sqlite"); empty: "preferences" beside the data
    // folder (<parent of persistentDataPath>/preferences), so that deleting the data folder keeps them.
    std::string preferencesPath;
    // Folders searched for scene files by name ("<folder>/<name>.scene.json") or by path.
    std::vector<std::string> sceneFolders;

    int screenWidth = 1920;
    int screenHeight = 1080;
    float screenDpi = 440;
    Rect safeArea{0, 0, 0, 0};  // width 0: the whole screen
    DeviceInfo device;

    // A PEM file of CA certificates that web requests trust in addition to the system's (tests).
    std::string extraCaFile;
    // Where the crash agent uploads its pending reports (HTTP POST); empty: reports stay on the device.
    std::string crashCollectorUrl;

    // A JSON script of input frames the player replays (see InputScript.h); empty: none.
    std::string inputScript;

    int targetFrameRate = -1;
    bool manualClock = false;  // tests drive time by hand
    bool headless = true;

    // Reads the keys present in a JSON object (same names as the fields; "platform" by name, e.g. "Android").
    // A value of the wrong kind, or a number out of its setting's range ("screenWidth": 1e30 or 2.5, and the
    // same given as --screenWidth=1e30), is an error line and the setting keeps the value it had (JsonTo in
    // JsonValue.h).
    void Apply(const nlohmann::json& values);
    // Apply of the file's object; a file that cannot be read, is past its limits (1 MiB, the scene files' nesting
    // limit) or is not JSON throws std::invalid_argument.
    void LoadFile(const std::string& path);
    // "--key=value" pairs; "--config=FILE" loads a file first. Unknown keys throw std::invalid_argument.
    void ApplyArguments(const std::vector<std::string>& args);
    // Fills empty paths and creates the folders.
    void ResolvePaths();
    // Puts every folder inside `dir`: "data", "persistent", "preferences", "streaming", "cache", and "scenes" as
    // the one scene folder (tests, benchmarks and fuzz targets run players in a temporary folder).
    void PlaceFoldersIn(const std::string& dir);
};

}  // namespace Engine
