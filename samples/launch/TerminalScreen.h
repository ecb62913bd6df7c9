#pragma once
// The terminal the sample launch is watched on. At the end of every frame it draws the UI toolkit's root on
// standard output (Engine::UI::UITerminalRenderer), headed "[screen] frame N", but only when the drawing differs
// from the one drawn last, so a screen that stands still is drawn once. With `clickPath` set it also plays the
// person in front of the screen: a visible button at that path ("Alert/btnLeft") that has been on the screen
// for `clickAfterFrames` frames is pressed once (UIPath::Click), announced as "[screen] click PATH [title]",
// and the screen after the click is drawn in the same frame. Each button object is pressed at most once.
// Main thread only.
#include <memory>
#include <string>

#include "Engine/Component.h"

namespace Engine::UI {
class UIObject;
}

namespace Samples {

class TerminalScreen final : public Engine::ScriptComponent {
public:
    void DeclareFields(Engine::Fields& fields) override;
    void LateUpdate() override;

    std::string clickPath;     // empty: nothing is pressed
    int clickAfterFrames = 30;

private:
    void DrawIfChanged();
    void ClickWhenDue();

    std::string m_LastDrawn;
    std::weak_ptr<Engine::UI::UIObject> m_Seen;     // the button at the path, since `m_SeenFrames` frames
    std::weak_ptr<Engine::UI::UIObject> m_Clicked;  // the button pressed last
    int m_SeenFrames = 0;
};

}  // namespace Samples
