#include "Engine/PlayerConfig.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Engine/JsonValue.h"
#include "Engine/Log.h"

namespace Engine {
namespace {

// A configuration file names a few dozen settings.
constexpr JsonLimits kConfigFileLimits{1 << 20, kMaxJsonNesting};

// Serves both directions, name to platform and back: a platform without a row here can't be chosen
// by name and prints as "Unknown".
const std::pair<RuntimePlatform, const char*> kPlatforms[] = {
    {RuntimePlatform::Android, "Android"},         {RuntimePlatform::IPhonePlayer, "IPhonePlayer"},
    {RuntimePlatform::WindowsPlayer, "WindowsPlayer"}, {RuntimePlatform::OSXPlayer, "OSXPlayer"},
    {RuntimePlatform::LinuxPlayer, "LinuxPlayer"}, {RuntimePlatform::WebGLPlayer, "WebGLPlayer"},
    {RuntimePlatform::WindowsEditor, "WindowsEditor"}, {RuntimePlatform::OSXEditor, "OSXEditor"},
    {RuntimePlatform::LinuxEditor, "LinuxEditor"},
};

// The match is exact and case-sensitive: "Android" is found, "android" throws.
RuntimePlatform ParsePlatform(const std::string& name) {
    for (auto& [p, n] : kPlatforms)
        if (name == n) return p;
    throw std::invalid_argument("unknown platform: " + name);
}

// A setting of the wrong kind, or a number out of the setting's range (JsonTo), is an error line and the
// setting keeps the value it had.
template <class T>
void Take(const nlohmann::json& j, const char* key, T& out) {
    auto it = j.find(key);
    // An absent key leaves the field alone, which is what lets several sources be layered.
    if (it == j.end()) return;
    // JsonTo returns an error text on failure and nothing on success, so the branch is the failure
    // case.
    if (auto error = JsonTo(*it, out))
        Debug::LogError(std::string("Player setting '") + key + "' has a value of the wrong kind: " + *error);
}

}  // namespace

const char* ToString(RuntimePlatform platform) {
    for (auto& [p, n] : kPlatforms)
        if (p == platform) return n;
    return "Unknown";
}

void PlayerConfig::Apply(const nlohmann::json& j) {
    if (!j.is_object()) throw std::invalid_argument("player configuration must be a JSON object");
    if (auto it = j.find("platform"); it != j.end()) {
        std::string name;
        if (auto error = JsonTo(*it, name))
            Debug::LogError("Player setting 'platform' has a value of the wrong kind: " + *error);
        else
            platform = ParsePlatform(name);  // an unknown name is refused
    }
    Take(j, "isEditor", isEditor);
    Take(j, "isDebugBuild", isDebugBuild);
    Take(j, "version", version);
    Take(j, "identifier", identifier);
    Take(j, "productName", productName);
    Take(j, "companyName", companyName);
    Take(j, "systemLanguage", systemLanguage);
    Take(j, "dataPath", dataPath);
    Take(j, "persistentDataPath", persistentDataPath);
    Take(j, "streamingAssetsPath", streamingAssetsPath);
    Take(j, "temporaryCachePath", temporaryCachePath);
    Take(j, "preferencesPath", preferencesPath);
    Take(j, "inputScript", inputScript);
    Take(j, "sceneFolders", sceneFolders);
    Take(j, "screenWidth", screenWidth);
    Take(j, "screenHeight", screenHeight);
    Take(j, "screenDpi", screenDpi);
    if (auto it = j.find("safeArea"); it != j.end()) {
        std::vector<float> a;
        if (auto error = JsonTo(*it, a))
            Debug::LogError("Player setting 'safeArea' has a value of the wrong kind: " + *error);
        else if (a.size() != 4)
            throw std::invalid_argument("safeArea takes [x, y, width, height]");
        else
            safeArea = {a[0], a[1], a[2], a[3]};
    }
    Take(j, "extraCaFile", extraCaFile);
    Take(j, "crashCollectorUrl", crashCollectorUrl);
    Take(j, "targetFrameRate", targetFrameRate);
    Take(j, "manualClock", manualClock);
    Take(j, "headless", headless);
    if (auto it = j.find("device"); it != j.end() && !it->is_object()) {
        Debug::LogError("Player setting 'device' has a value of the wrong kind: expected an object, got " + it->dump());
    } else if (it != j.end()) {
        auto& d = *it;
        Take(d, "deviceModel", device.deviceModel);
        Take(d, "deviceName", device.deviceName);
        Take(d, "deviceUniqueIdentifier", device.deviceUniqueIdentifier);
        Take(d, "operatingSystem", device.operatingSystem);
        Take(d, "processorType", device.processorType);
        Take(d, "processorCount", device.processorCount);
        Take(d, "processorFrequency", device.processorFrequency);
        Take(d, "systemMemorySize", device.systemMemorySize);
        Take(d, "graphicsDeviceName", device.graphicsDeviceName);
        Take(d, "graphicsDeviceVendor", device.graphicsDeviceVendor);
        Take(d, "graphicsDeviceVendorID", device.graphicsDeviceVendorID);
        Take(d, "graphicsDeviceVersion", device.graphicsDeviceVersion);
        Take(d, "graphicsMemorySize", device.graphicsMemorySize);
        Take(d, "graphicsShaderLevel", device.graphicsShaderLevel);
        Take(d, "maxTextureSize", device.maxTextureSize);
        Take(d, "supportedTextureFormats", device.supportedTextureFormats);
        Take(d, "supportsInstancing", device.supportsInstancing);
    }
}

void PlayerConfig::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::invalid_argument("cannot read player configuration " + path);
    // At most one byte more than the limit: enough to know a file is past it, whatever its size.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    const auto toRead = std::min<std::uintmax_t>(size, kConfigFileLimits.maxBytes + 1);
    std::string text(ec ? 0 : static_cast<size_t>(toRead), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) throw std::invalid_argument("cannot read player configuration " + path);
    text.resize(static_cast<size_t>(in.gcount()));
    OutsideJson read = ReadOutsideJson(text, kConfigFileLimits);
    if (!read) throw std::invalid_argument("player configuration " + path + ": " + read.error);
    Apply(read.value);
}

void PlayerConfig::ApplyArguments(const std::vector<std::string>& args) {
    nlohmann::json values = nlohmann::json::object();
    for (const auto& arg : args) {
        if (arg.rfind("--", 0) != 0 || arg.find('=') == std::string::npos)
            throw std::invalid_argument("expected --key=value, got " + arg);
        auto eq = arg.find('=');
        std::string key = arg.substr(2, eq - 2), value = arg.substr(eq + 1);
        if (key == "config") {
            LoadFile(value);
            continue;
        }
        // Values that parse as JSON (numbers, booleans, arrays) keep their kind; others are texts.
        nlohmann::json v = nlohmann::json::parse(value, nullptr, false);
        values[key] = v.is_discarded() || v.is_string() ? nlohmann::json(value) : v;
    }
    static const char* const known[] = {"platform", "isEditor", "isDebugBuild", "version", "identifier",
                                        "productName", "companyName", "systemLanguage", "dataPath",
                                        "persistentDataPath", "streamingAssetsPath", "temporaryCachePath",
                                        "preferencesPath", "sceneFolders", "screenWidth", "screenHeight", "screenDpi",
                                        "safeArea", "targetFrameRate", "manualClock", "headless", "extraCaFile",
                                        "inputScript", "crashCollectorUrl"};
    for (auto it = values.begin(); it != values.end(); ++it) {
        bool ok = false;
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) throw std::invalid_argument("unknown player setting: " + it.key());
    }
    Apply(values);
}

void PlayerConfig::PlaceFoldersIn(const std::string& dir) {
    const std::filesystem::path root(dir);
    dataPath = (root / "data").string();
    persistentDataPath = (root / "persistent").string();
    streamingAssetsPath = (root / "streaming").string();
    temporaryCachePath = (root / "cache").string();
    preferencesPath = (root / "preferences").string();
    sceneFolders = {(root / "scenes").string()};
}

void PlayerConfig::ResolvePaths() {
    namespace fs = std::filesystem;
    fs::path base = fs::current_path() / "player";
    if (dataPath.empty()) dataPath = (base / "data").string();
    if (persistentDataPath.empty()) persistentDataPath = (base / "persistent").string();
    if (streamingAssetsPath.empty()) streamingAssetsPath = (fs::path(dataPath) / "StreamingAssets").string();
    if (temporaryCachePath.empty()) temporaryCachePath = (base / "cache").string();
    if (preferencesPath.empty()) {
        // Beside the data folder, never inside it: "<data>/" names the same folder as "<data>".
        fs::path data = fs::path(persistentDataPath).lexically_normal();
        if (!data.has_filename() && data.has_relative_path()) data = data.parent_path();
        preferencesPath = (data.parent_path() / "preferences").string();
    }
    for (auto* p : {&dataPath, &persistentDataPath, &temporaryCachePath}) fs::create_directories(*p);
    if (safeArea.width <= 0 || safeArea.height <= 0)
        safeArea = {0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight)};
}

}  // namespace Engine
