/*
 * Prints the UI as text whenever it changes and can press one configured button after a wait. Each
 * late update draws first and clicks second, so the screen being clicked has already been shown.
 */
#include "launch/TerminalScreen.h"

#include <cstdio>

#include "Engine/Fields.h"
#include "Engine/Time.h"
#include "Engine/UI/UIButton.h"
#include "Engine/UI/UIPath.h"
#include "Engine/UI/UITerminalRenderer.h"
#include "Engine/UI/UIToolkit.h"

namespace Samples {

namespace {
void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
}  // namespace

void TerminalScreen::DeclareFields(Engine::Fields& fields) {
    fields.Field("clickPath", clickPath);
    fields.Field("clickAfterFrames", clickAfterFrames);
}

void TerminalScreen::LateUpdate() {
    DrawIfChanged();
    ClickWhenDue();
}

void TerminalScreen::DrawIfChanged() {
    Engine::UI::UIToolkit* toolkit = Engine::UI::UIToolkit::TryCurrent();
    if (!toolkit) return;
    std::string drawing = Engine::UI::UITerminalRenderer::DrawToString(toolkit->Root());
    if (drawing == m_LastDrawn) return;
    m_LastDrawn = drawing;
    Print("[screen] frame " + std::to_string(Engine::Time::FrameCount()) + "\n" + drawing);
}

void TerminalScreen::ClickWhenDue() {
    Engine::UI::UIToolkit* toolkit = Engine::UI::UIToolkit::TryCurrent();
    if (clickPath.empty() || !toolkit) return;
    auto* button = dynamic_cast<Engine::UI::UIButton*>(Engine::UI::UIPath::Find(toolkit->Root(), clickPath));
    // A missing, disposed or already pressed button drops the wait, so a button that returns
    // starts counting from zero. Weak pointers keep a new button at a freed address from passing
    // for the old one.
    if (!button || button->IsDisposed() || button == m_Clicked.lock().get()) {
        m_Seen.reset();
        return;
    }
    if (button != m_Seen.lock().get()) {
        m_Seen = button->weak_from_this();
        m_SeenFrames = 0;
    }
    // The count is compared before it grows: with 30, thirty frames return and the next one
    // presses; with 0, the first does.
    if (m_SeenFrames++ < clickAfterFrames) return;
    // Recorded before the click, so a press that fails is not tried again.
    m_Clicked = button->weak_from_this();
    m_Seen.reset();
    // Read beforehand because the click may change or remove the button.
    const std::string title = button->Title();
    const bool pressed = Engine::UI::UIPath::Click(toolkit->Root(), clickPath);
    Print("[screen] click " + clickPath + " [" + title + "]" + (pressed ? "" : " (not pressed)") + "\n");
    DrawIfChanged();
}

}  // namespace Samples
