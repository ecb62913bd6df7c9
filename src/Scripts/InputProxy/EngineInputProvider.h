#pragma once
// The default input provider: the engine's input, with touches that begin off the screen or wander off it hidden.
//
// With the filter on, a touch that begins outside the screen is invisible until it ends, and its end is reported
// where it began; a touch that leaves the screen is reported once at its outside position, then hidden, and its end
// is reported at the clamped point where it left; fingers that come back stay hidden until they end. Button presses
// that begin with the pointer outside the screen are not reported as pressed (held and released are).
//
// The filtered touch list is rebuilt at most once per frame, however often it is read; the list and the map of
// hidden fingers are reused, so a rebuild allocates nothing once they have grown. Main thread only.
#include <utility>
#include <vector>

#include "Scripts/InputProxy/IInputProvider.h"

namespace InputProxy {

class EngineInputProvider : public IInputProvider {
public:
    EngineInputProvider();

    std::string TypeName() const override { return "EngineInputProvider"; }

    bool FilterOutOfScreenClicks() const override { return _filterOutOfScreenClicks; }
    void SetFilterOutOfScreenClicks(bool value) override { _filterOutOfScreenClicks = value; }
    Engine::Vector3 mousePosition() override;
    int touchCount() override;
    Engine::Vector2 mouseScrollDelta() override;
    bool GetMouseButtonDown(int button) override;
    bool GetMouseButton(int button) override;
    bool GetMouseButtonUp(int button) override;
    Engine::Touch GetTouch(int index) override;
    bool IsPositionInScreen(Engine::Vector2 position) override;
    Engine::Rect GetScreenBounds() override;
    Engine::Rect GetSafeAreaBounds() override;
    bool IsPositionInSafeArea(Engine::Vector2 position) override;

private:
    void EnsureCurrentFrameData();
    void UpdateFilteredTouchesInternal();
    Engine::Vector2 ClampToScreen(Engine::Vector2 position) const;
    // The hidden fingers: a few at most, kept in a flat list so that hiding one allocates nothing once grown.
    Engine::Touch* FindHidden(int fingerId);
    void Hide(const Engine::Touch& touch);
    void Unhide(int fingerId);

    bool _filterOutOfScreenClicks = true;
    std::vector<Engine::Touch> _filteredTouches;
    int _lastUpdateFrame = -1;
    std::vector<std::pair<int, Engine::Touch>> _outOfScreenTouches;
};

}  // namespace InputProxy
