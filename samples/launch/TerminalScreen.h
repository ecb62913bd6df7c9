#pragma once
// The terminal the sample launch is watched on. At the end of every frame it draws the UI toolkit's root on
// standard output (Engine::UI::UITerminalRenderer), headed "[screen] frame N", but only when the drawing differs
// from the one drawn last, so a screen that stands still is drawn once. With `clickPath` set it also plays the
// person in front of the screen: a visible button at that path ("Alert/btnLeft") that has been on the screen
// for `clickAfterFrames` frames is pressed once (UIPath::Click), announced as "[screen] click PATH [title]",
// and the screen after the click is drawn in the same frame. Each button object is pressed at most once.
//
// Where the drawings go: when standard output is a terminal that standard error does not also write to, each
// drawing replaces the one before in place (the cursor goes back over it, the rest of the screen is cleared, a
// drawing taller than the terminal is cut to fit), with the last click in its heading, so the bar is seen
// moving; once the game's entry procedure runs, the game writes to the terminal too and the drawings follow one
// another again. Into a pipe or a file, the drawings and click lines follow one another as plain lines.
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

    // Whether drawings written to `outFd` can replace each other in place: it is a terminal, and `errFd` (where
    // the log goes) is not the same terminal.
    static bool DrawsInPlace(int outFd, int errFd);
    // What replaces a drawing of `linesShown` lines with `heading` and `drawing` on a terminal of `rows` rows
    // (0: unknown): back over the old lines, clear to the end of the screen, then the new lines, cut to fit.
    // `*lines` is set to the number of lines written.
    static std::string InPlace(size_t linesShown, const std::string& heading, const std::string& drawing, int rows,
                               size_t* lines);

private:
    void DrawIfChanged(bool force = false);
    void ClickWhenDue();
    bool InPlaceNow();

    std::string m_LastDrawn;
    std::weak_ptr<Engine::UI::UIObject> m_Seen;     // the button at the path, since `m_SeenFrames` frames
    std::weak_ptr<Engine::UI::UIObject> m_Clicked;  // the button pressed last
    int m_SeenFrames = 0;
    int m_Mode = -1;          // -1 not decided yet, 1 in place, 0 plain lines
    size_t m_LinesShown = 0;  // lines of the drawing on the terminal now (in place)
    std::string m_LastClick;  // shown in the heading in place
};

}  // namespace Samples
