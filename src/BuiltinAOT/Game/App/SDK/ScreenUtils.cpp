#include "BuiltinAOT/Game/App/SDK/ScreenUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "BuiltinAOT/Framework/Base/Log.h"
#include "Engine/Application.h"
#include "Engine/Cancellation.h"
#include "Engine/Format.h"
#include "Engine/Log.h"

namespace ZK::Game {

namespace {

// Equal within a millionth of the larger magnitude, or within 8 of the smallest positive float.
bool Approximately(float a, float b) {
    // The relative part gives about 0.0019 at 1920, so sizes one pixel apart still differ. The
    // denormal floor keeps the tolerance above zero; without it the strict comparison below would
    // call 0 and 0 unequal.
    float tolerance = std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)),
                               std::numeric_limits<float>::denorm_min() * 8);
    return std::fabs(b - a) < tolerance;
}

}  // namespace

int ScreenUtils::ScreenWidth() { return Engine::Screen::Width(); }
int ScreenUtils::ScreenHeight() { return Engine::Screen::Height(); }

// Looks the activity up anew for each call instead of keeping a handle.
Engine::JavaObject ScreenUtils::HostActivity() {
    return Engine::JavaClass(Engine::kJavaPlayerClass).GetStatic<Engine::JavaObject>(Engine::kJavaCurrentActivityField);
}

void ScreenUtils::Init() {
    ScreenInitWidth = Engine::Screen::Width();
    ScreenInitHeight = Engine::Screen::Height();
    // Yields 0 when the Java call fails, so Init carries on either way.
    ScreenInitTopPadding = GetCurrentScreenTopPadding();
    // SetResolution leaves these two alone; they stay the reference for the comparison and the
    // scale in ReCalcSafeArea.
    ScreenOriginalWidth = ScreenInitWidth;
    ScreenOriginalHeight = ScreenInitHeight;
    ScreenOriginalSafeArea = Engine::Screen::SafeArea();
    ReCalcSafeArea();
}

void ScreenUtils::InitAndroidNotchScreen(Engine::JavaObject activity) { InitNotchScreen(std::move(activity)).Forget(); }

Engine::Task<void> ScreenUtils::InitNotchScreen(Engine::JavaObject activity) {
    // Collects a failure of either step, so a failed manager call skips the fetch and one error
    // line covers both.
    bool failed = false;
    try {
        notchManagerInstance = Engine::JavaClass(NotchManagerClass).CallStatic<Engine::JavaObject>("getInstance");
        notchManagerInstance.Call("Init", activity);
    } catch (const std::exception&) {
        failed = true;
    }
    if (!failed) {
        try {
            // Handlers are tried in order, so cancellation is caught first and passed on instead
            // of being logged as a failed set-up.
            co_await CheckInitAndFetchNotchRects();
        } catch (const Engine::OperationCanceledException&) {
            throw;  // the player is shutting down
        } catch (const std::exception&) {
            failed = true;
        }
    }
    if (failed) FW::Log::Error("NotchScreenHelper init");
}

Engine::Task<void> ScreenUtils::CheckInitAndFetchNotchRects() {
    for (int waits = 0; !notchManagerInstance.Get<bool>("InitFlag") && waits < 3; ++waits) co_await Engine::Delay(0.05);
    _notchRectJson = notchManagerInstance.Call<std::string>("GetNotchRects");
    Engine::Debug::Log("Notch Rects JSON: " + Engine::QuoteOutside(_notchRectJson, kLoggedNotchChars));
    ParseNotchRectsJson(_notchRectJson);
    ReCalcSafeArea();
    _initFlag = true;
}

void ScreenUtils::ParseNotchRectsJson(const std::string& json) {
    if (json.empty()) return;
    auto fail = [](const std::string& reason) {
        Engine::Debug::LogError("ParseNotchRectsJson Failed to parse JSON: " + reason);
    };
    Engine::OutsideJson read = Engine::ReadOutsideJson(json, kNotchRectsLimits);
    if (!read) return fail(read.error);
    if (!read.value.is_array()) return fail("the notch rectangles are not an array");
    for (const auto& e : read.value) {
        if (!e.is_object()) return fail("a notch rectangle is not an object: " + Engine::QuoteOutsideJson(e));
        int32_t sides[4] = {};
        const char* const names[4] = {"left", "right", "top", "bottom"};
        for (int i = 0; i < 4; ++i) {
            auto it = e.find(names[i]);
            if (it == e.end()) return fail(std::string("a notch rectangle has no \"") + names[i] + "\"");
            if (auto error = Engine::JsonTo(*it, sides[i])) return fail(std::string("\"") + names[i] + "\": " + *error);
        }
        const auto [left, right, top, bottom] = sides;
        _notchRectList.push_back({static_cast<float>(left), static_cast<float>(top),
                                  static_cast<float>(std::abs(static_cast<long long>(right) - left)),
                                  static_cast<float>(std::abs(static_cast<long long>(top) - bottom))});
    }
    for (const auto& r : _notchRectList)
        Engine::Debug::Log(Engine::Format("Notch Rect - Left: {0}, Top: {1}, Right: {2}, Bottom: {3}", r.x, r.y,
                                          r.x + r.width, r.y + r.height));
}

void ScreenUtils::ReCalcSafeArea() {
    Engine::Rect engine = Engine::Screen::SafeArea();
    size_t count = _notchRectList.size();
    if (ScreenOriginalHeight > 0 && Approximately(engine.height, static_cast<float>(ScreenOriginalHeight)) &&
        Approximately(engine.width, static_cast<float>(ScreenOriginalWidth)) && (count == 1 || count == 2)) {
        float top = _notchRectList[0].height;
        float bottom = count == 2 ? _notchRectList[1].height : 0.0f;
        float height = static_cast<float>(Engine::Screen::Height());
        float scale = height / static_cast<float>(ScreenOriginalHeight);
        // Notches taller than the screen leave an empty area at its bottom edge, never one outside it.
        float y = std::clamp(top * scale, 0.0f, height);
        SafeArea = {0, y, static_cast<float>(Engine::Screen::Width()), std::max(0.0f, height - y - bottom * scale)};
    } else {
        SafeArea = engine;
    }
}

void ScreenUtils::SetResolution(int w, int h, bool) {
    Engine::Screen::SetResolution(w, h);
    ReCalcSafeArea();
}

// A result of 0 can mean no padding or a failed call; only the log tells them apart.
int ScreenUtils::GetCurrentScreenTopPadding() {
    try {
        return HostActivity().Call<int32_t>("getCurrentScreenTopPadding");
    } catch (const std::exception& e) {
        FW::Log::Error(std::string("Failed to get current screen padding: ") + e.what());
        return 0;
    }
}

void ScreenUtils::SetScreenTopPadding(int top) {
    try {
        // If this call throws, the recalculation and the info line are skipped and SafeArea keeps
        // its value.
        HostActivity().Call("setScreenPaddingTop", static_cast<int32_t>(top));
        ReCalcSafeArea();
        FW::Log::Info("Dynamic screen padding set: {0}", top);
    } catch (const std::exception& e) {
        FW::Log::Error(std::string("Failed to set screen padding: ") + e.what());
    }
}

void ScreenUtils::SaveScreenTopPadding() {
    try {
        HostActivity().Call("saveScreenTopPadding");
    } catch (const std::exception& e) {
        FW::Log::Error(std::string("Failed to save screen padding: ") + e.what());
    }
}

void ScreenUtils::ResetState() {
    notchManagerInstance = Engine::JavaObject();
    ScreenInitWidth = ScreenInitHeight = ScreenInitTopPadding = 0;
    ScreenOriginalWidth = ScreenOriginalHeight = 0;
    ScreenOriginalSafeArea = SafeArea = Engine::Rect{};
    _notchRectJson.clear();
    // Parsing only appends, so leftovers would distort the count: two old rectangles plus one new
    // make three, and ReCalcSafeArea would skip its notch branch.
    _notchRectList.clear();
    _initFlag = false;
}

}  // namespace ZK::Game
