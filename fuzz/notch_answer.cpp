// Fuzz target: the notch library's rectangles text. The input is the text; whatever it holds, the safe area
// computed from it stays inside the screen (never a negative size), and no log line quotes it at length.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "BuiltinAOT/Game/App/SDK/ScreenUtils.h"
#include "Engine/Application.h"
#include "FuzzSupport.h"

using ZK::Game::ScreenUtils;

namespace {
size_t s_Longest = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        ZKFuzz::FuzzPlayer();
        Engine::Debug::Subscribe([](const std::string& line, const std::string&, Engine::LogType) {
            if (line.size() > s_Longest) s_Longest = line.size();
        });
        return true;
    }();
    (void)ready;
    ScreenUtils::ResetState();
    ScreenUtils::ScreenOriginalWidth = Engine::Screen::Width();
    ScreenUtils::ScreenOriginalHeight = Engine::Screen::Height();
    s_Longest = 0;
    ScreenUtils::ParseNotchRectsJson(std::string(ZKFuzz::Text(data, size)));
    ScreenUtils::ReCalcSafeArea();
    const Engine::Rect area = ScreenUtils::SafeArea;
    const float height = static_cast<float>(Engine::Screen::Height());
    if (!std::isfinite(area.y) || !std::isfinite(area.height) || area.y < 0 || area.height < 0 ||
        area.y + area.height > height * 1.0001f)
        __builtin_trap();
    if (s_Longest > 4 * ScreenUtils::kLoggedNotchChars) __builtin_trap();
    return 0;
}
