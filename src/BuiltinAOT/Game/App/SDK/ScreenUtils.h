#pragma once
// The part of the screen the game may fill without a notch or rounded corner covering it. The engine reports a
// safe area of its own; when that area is the whole screen although the display has cut-outs, the notch-screen
// library of the host Android app is asked for the cut-out rectangles and the safe area is computed from them
// (the notch height counted into y), and always stays inside the screen (never a negative size, however tall the
// notches). Also the screen size at start and the host activity's top padding.
//
// Static state, main thread only (the notch set-up resumes at the frame update). Every call into the Android side
// is guarded: failures are logged and leave the state as it was. ResetState() puts the state back to its first
// use (a new player: Java handles are bound to the player that made them).
#include <string>
#include <vector>

#include "Engine/JavaBridge.h"
#include "Engine/JsonValue.h"
#include "Engine/MathTypes.h"
#include "Engine/Task.h"

namespace ZK::Game {

class ScreenUtils {
public:
    // The notch-screen library's manager class in the host app.
    static constexpr const char* NotchManagerClass = "com.zk.notch.NotchScreenManager";

    static inline Engine::JavaObject notchManagerInstance;
    static inline int ScreenInitWidth = 0;
    static inline int ScreenInitHeight = 0;
    static inline int ScreenInitTopPadding = 0;
    static inline int ScreenOriginalWidth = 0;
    static inline int ScreenOriginalHeight = 0;
    static inline Engine::Rect ScreenOriginalSafeArea{};
    static inline Engine::Rect SafeArea{};

    static const std::string& NotchRectJson() { return _notchRectJson; }
    static const std::vector<Engine::Rect>& NotchRectList() { return _notchRectList; }
    static bool InitFlag() { return _initFlag; }

    static int ScreenWidth();
    static int ScreenHeight();
    static float ScreenSafeX() { return SafeArea.x; }
    static float ScreenSafeY() { return SafeArea.y; }
    static float ScreenSafeWidth() { return SafeArea.width; }
    static float ScreenSafeHeight() { return SafeArea.height; }

    // Records the screen size, the host activity's top padding and the engine's safe area, then ReCalcSafeArea.
    static void Init();
    // Starts the notch set-up with the host activity without waiting for it.
    static void InitAndroidNotchScreen(Engine::JavaObject activity);
    static void ReCalcSafeArea();
    static void SetResolution(int w, int h, bool fullScreen);
    static int GetCurrentScreenTopPadding();
    static void SetScreenTopPadding(int top);
    static void SaveScreenTopPadding();

    // A notch-rectangles text holds a rectangle or two of some 50 bytes each.
    static constexpr Engine::JsonLimits kNotchRectsLimits{16 * 1024, 8};
    // The characters of the notch-rectangles text that its log line keeps.
    static constexpr size_t kLoggedNotchChars = 500;

    // Appends the rectangles of a notch-rectangles text (a JSON array of {"left","right","top","bottom"}, each a
    // 32-bit integer). The text is outside input, read within kNotchRectsLimits; a text past them, not such an array,
    // or a member that is missing or not a 32-bit integer (4294967392, 96.75, 1e300) is the error line
    // "ParseNotchRectsJson Failed to parse JSON: <reason>", the rectangles appended before it staying.
    static void ParseNotchRectsJson(const std::string& json);
    // Waits (up to three times 50 ms of game time) for the library's "InitFlag", then fetches the rectangles.
    static Engine::Task<void> CheckInitAndFetchNotchRects();

    static void ResetState();

private:
    static Engine::Task<void> InitNotchScreen(Engine::JavaObject activity);
    static Engine::JavaObject HostActivity();

    static inline std::string _notchRectJson;
    static inline std::vector<Engine::Rect> _notchRectList;
    static inline bool _initFlag = false;
};

}  // namespace ZK::Game
