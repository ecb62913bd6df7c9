/*
 * Passes engine input through while optionally hiding presses and touches that lie outside the
 * screen. The first touch query in a frame rebuilds a filtered list, and later queries in that
 * frame read the same list. Fingers that leave the screen are remembered between frames, so their
 * later moves can be dropped and their end still reported. Touch indices given to callers refer to
 * the filtered list, not to the engine's.
 */
#include "Scripts/InputProxy/EngineInputProvider.h"

#include <algorithm>

#include "Engine/Application.h"
#include "Engine/Time.h"
#include "Scripts/InputProxy/ArgumentOutOfRangeException.h"

namespace InputProxy {

using Engine::Input;
using Engine::Touch;
using Engine::TouchPhase;
using Engine::Vector2;

EngineInputProvider::EngineInputProvider() {
    // Ten is only a starting capacity. Clearing the list each frame keeps its storage, so usual
    // touch counts need no new allocation.
    _filteredTouches.reserve(10);
    _outOfScreenTouches.reserve(10);
}

Engine::Vector3 EngineInputProvider::mousePosition() { return Input::MousePosition(); }

Vector2 EngineInputProvider::mouseScrollDelta() { return Input::MouseScrollDelta(); }

// Only the press is filtered by position. Holding and releasing are passed on unfiltered, so a
// drag that ends outside the window still delivers its release.
bool EngineInputProvider::GetMouseButtonDown(int button) {
    if (!Input::GetMouseButtonDown(button)) return false;
    if (!_filterOutOfScreenClicks) return true;
    Engine::Vector3 pointer = Input::MousePosition();
    return IsPositionInScreen(Vector2(pointer.x, pointer.y));
}

bool EngineInputProvider::GetMouseButton(int button) { return Input::GetMouseButton(button); }

bool EngineInputProvider::GetMouseButtonUp(int button) { return Input::GetMouseButtonUp(button); }

int EngineInputProvider::touchCount() {
    // GetTouch refreshes too, so the two calls may come in either order and agree within a frame.
    EnsureCurrentFrameData();
    return static_cast<int>(_filteredTouches.size());
}

Touch EngineInputProvider::GetTouch(int index) {
    EnsureCurrentFrameData();
    if (index < 0 || index >= static_cast<int>(_filteredTouches.size()))
        throw ArgumentOutOfRangeException("index", "Touch index out of range");
    return _filteredTouches[static_cast<size_t>(index)];
}

// The lower edges are included and the upper ones are not: at a width of 1920, x = 1919.5 is
// inside and x = 1920 is outside.
bool EngineInputProvider::IsPositionInScreen(Vector2 p) {
    return p.x >= 0 && p.x < static_cast<float>(Engine::Screen::Width()) && p.y >= 0 &&
           p.y < static_cast<float>(Engine::Screen::Height());
}

Engine::Rect EngineInputProvider::GetScreenBounds() {
    return {0, 0, static_cast<float>(Engine::Screen::Width()), static_cast<float>(Engine::Screen::Height())};
}

Engine::Rect EngineInputProvider::GetSafeAreaBounds() { return Engine::Screen::SafeArea(); }

bool EngineInputProvider::IsPositionInSafeArea(Vector2 p) {
    Engine::Rect area = Engine::Screen::SafeArea();
    return p.x >= area.xMin() && p.x < area.xMin() + area.width && p.y >= area.yMin() &&
           p.y < area.yMin() + area.height;
}

void EngineInputProvider::EnsureCurrentFrameData() {
    int frame = Engine::Time::FrameCount();
    if (frame == _lastUpdateFrame) return;
    _lastUpdateFrame = frame;
    UpdateFilteredTouchesInternal();
}

// Clamps to the last whole pixel, so the result passes IsPositionInScreen: at a width of 1920, x =
// 1950 becomes 1919. The inner max keeps the upper limit from falling below 0 on a screen of zero
// size, where std::clamp would be undefined.
Vector2 EngineInputProvider::ClampToScreen(Vector2 p) const {
    float maxX = static_cast<float>(Engine::Screen::Width() - 1);
    float maxY = static_cast<float>(Engine::Screen::Height() - 1);
    return Vector2(std::clamp(p.x, 0.0f, std::max(0.0f, maxX)), std::clamp(p.y, 0.0f, std::max(0.0f, maxY)));
}

// The pointer refers into the vector, so it is valid only until the next Hide or Unhide.
Touch* EngineInputProvider::FindHidden(int fingerId) {
    for (auto& [finger, touch] : _outOfScreenTouches)
        if (finger == fingerId) return &touch;
    return nullptr;
}

// Keeps one entry per finger by overwriting an existing one.
void EngineInputProvider::Hide(const Touch& touch) {
    if (Touch* hidden = FindHidden(touch.fingerId))
        *hidden = touch;
    else
        _outOfScreenTouches.emplace_back(touch.fingerId, touch);
}

void EngineInputProvider::Unhide(int fingerId) {
    std::erase_if(_outOfScreenTouches, [fingerId](const auto& entry) { return entry.first == fingerId; });
}

void EngineInputProvider::UpdateFilteredTouchesInternal() {
    _filteredTouches.clear();
    if (Input::TouchCount() == 0) return;
    // The engine's count is read again after every touch.
    for (int i = 0; i < Input::TouchCount(); ++i) {
        Touch touch = Input::GetTouch(i);
        if (!_filterOutOfScreenClicks) {
            _filteredTouches.push_back(touch);
            continue;
        }
        const bool inside = IsPositionInScreen(touch.position);
        switch (touch.phase) {
            case TouchPhase::Began:
                if (inside) {
                    // Finger ids can be reused, so an entry left by an earlier touch is removed.
                    // Otherwise the new touch's moves would be dropped.
                    Unhide(touch.fingerId);
                    _filteredTouches.push_back(touch);
                } else {
                    Hide(touch);
                }
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                // A hidden finger stays silent even if it comes back inside, until it ends or
                // begins again.
                if (FindHidden(touch.fingerId)) break;
                if (!inside) {
                    // It has just left the screen: remember where it left, report it unclamped this once.
                    Touch stored = touch;
                    stored.position = ClampToScreen(touch.position);
                    Hide(stored);
                }
                _filteredTouches.push_back(touch);
                break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                if (Touch* hidden = FindHidden(touch.fingerId)) {
                    // The end is reported at the stored position with no movement, so a finger
                    // that left at x = 1950 ends at 1919 on a 1920-wide screen. The entry is
                    // copied first because Unhide below erases the one the pointer refers to.
                    Touch end = *hidden;
                    end.phase = touch.phase;
                    end.deltaPosition = Vector2(0, 0);
                    end.fingerId = touch.fingerId;
                    _filteredTouches.push_back(end);
                    Unhide(touch.fingerId);
                } else {
                    _filteredTouches.push_back(touch);
                }
                break;
        }
    }
}

}  // namespace InputProxy
