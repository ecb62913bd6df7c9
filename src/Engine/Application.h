/*
 * Gives static access to the running player's settings, folders, screen and device data, with no
 * object to create or pass around. Application and Screen pair getters with setters for some of
 * the values, while SystemInfo only reads, mostly from a single device record. Quitting is a
 * request that the rest of the frame can still observe.
 */
#pragma once
// Application, screen and device information of the running player (static views, main thread).
#include <string>
#include <vector>

#include "Engine/MathTypes.h"
#include "Engine/PlayerConfig.h"
#include "Engine/TextureFormat.h"

namespace Engine {

class Application {
public:
    static int TargetFrameRate();
    static void SetTargetFrameRate(int fps);
    static bool RunInBackground();
    static void SetRunInBackground(bool value);
    static RuntimePlatform Platform();
    static bool IsEditor();
    static bool IsMobilePlatform();
    static bool IsDebugBuild();
    static bool IsPlaying();
    // The strings here come back by reference; copy one that has to outlive the player's own
    // value.
    static const std::string& Version();
    static const std::string& Identifier();
    static const std::string& ProductName();
    static const std::string& CompanyName();
    static const std::string& SystemLanguage();
    // The four folders: the app's data, its writable data folder, the package's assets, the cache.
    static const std::string& DataPath();
    static const std::string& PersistentDataPath();
    static const std::string& StreamingAssetsPath();
    static const std::string& TemporaryCachePath();
    // Asks the player to stop after the current frame.
    static void Quit(int exitCode = 0);
    // Lets code later in the same frame notice a pending Quit, since the player stops only once
    // that frame is over.
    static bool IsQuitRequested();
    static void OpenURL(const std::string& url);
    // Every address handed to OpenURL, oldest first.
    static const std::vector<std::string>& OpenedURLs();
};

// Screen::SetSleepTimeout takes a plain int and a scoped enum does not convert by itself, so
// callers cast: static_cast<int>(SleepTimeout::NeverSleep) passes -1.
enum class SleepTimeout { NeverSleep = -1, SystemSetting = -2 };

class Screen {
public:
    static int Width();
    static int Height();
    static float Dpi();
    static Rect SafeArea();
    // Within Screen this method's name hides the enum, so member code must write
    // Engine::SleepTimeout to reach the enum.
    static int SleepTimeout();
    static void SetSleepTimeout(int value);
    static void SetResolution(int width, int height);
};

class SystemInfo {
public:
    // The source of the one-line getters below: each calls it again and picks one field, so
    // nothing is cached in this class and a new field needs only another such getter.
    static const DeviceInfo& Device();
    static const std::string& DeviceModel() { return Device().deviceModel; }
    static const std::string& DeviceName() { return Device().deviceName; }
    static const std::string& DeviceUniqueIdentifier() { return Device().deviceUniqueIdentifier; }
    static const std::string& OperatingSystem() { return Device().operatingSystem; }
    static const std::string& ProcessorType() { return Device().processorType; }
    static int ProcessorCount() { return Device().processorCount; }
    static int ProcessorFrequency() { return Device().processorFrequency; }
    static int SystemMemorySize() { return Device().systemMemorySize; }
    static const std::string& GraphicsDeviceName() { return Device().graphicsDeviceName; }
    static const std::string& GraphicsDeviceVendor() { return Device().graphicsDeviceVendor; }
    static int GraphicsDeviceVendorID() { return Device().graphicsDeviceVendorID; }
    static const std::string& GraphicsDeviceVersion() { return Device().graphicsDeviceVersion; }
    static int GraphicsMemorySize() { return Device().graphicsMemorySize; }
    static int GraphicsShaderLevel() { return Device().graphicsShaderLevel; }
    static int MaxTextureSize() { return Device().maxTextureSize; }
    static bool SupportsTextureFormat(TextureFormat format);
    static bool SupportsInstancing() { return Device().supportsInstancing; }
};

}  // namespace Engine
