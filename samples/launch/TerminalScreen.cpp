/*
 * Draws the UI tree as text after each frame's updates, but prints it only when the text differs
 * from the last drawing. On a suitable terminal each drawing replaces the one before; otherwise,
 * and once the game runs, drawings are appended as plain output. It also presses the button at
 * clickPath after a wait. Drawing comes before clicking, so the screen that holds the button is
 * shown before it is pressed.
 */
#include "launch/TerminalScreen.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "BuiltinAOT/Framework/Procedure/ProcedureManager.h"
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

// Returns 0 when the size can't be read, which InPlace takes as no height limit.
int TerminalRows(int fd) {
    winsize size{};
    return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
}

// The game's entry procedure runs: the game writes to the terminal from then on.
bool GameRuns() {
    auto* procedures = ZK::FW::FrameworkManagerManager::GetManager<ZK::FW::ProcedureManager>();
    auto* current = procedures ? procedures->CurrentProcedure() : nullptr;
    return current && current->GetType()->FullName() == "ZK.Game.ProcedureGameApp";
}

}  // namespace

void TerminalScreen::DeclareFields(Engine::Fields& fields) {
    fields.Field("clickPath", clickPath);
    fields.Field("clickAfterFrames", clickAfterFrames);
}

bool TerminalScreen::DrawsInPlace(int outFd, int errFd) {
    if (!::isatty(outFd)) return false;
    struct stat out {}, err {};
    if (::fstat(outFd, &out) != 0) return false;
    // The log on the same terminal would land between the drawings.
    return !(::isatty(errFd) && ::fstat(errFd, &err) == 0 && err.st_rdev == out.st_rdev);
}

// Builds the text that overwrites the previous drawing and stores in *lines how many lines it
// takes, which the next call needs as linesShown to move the cursor back up by the right amount.
std::string TerminalScreen::InPlace(size_t linesShown, const std::string& heading, const std::string& drawing, int rows,
                                    size_t* lines) {
    std::string out;
    if (linesShown > 0) out = "\x1b[" + std::to_string(linesShown) + "F";  // to the first column of the old heading
    out += "\x1b[J";                                                       // the rest of the screen cleared
    std::string text = heading + "\n" + drawing;
    if (!text.empty() && text.back() != '\n') text += '\n';
    size_t count = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    // Lines that scroll off the top could not be gone back over: keep one row for the cursor.
    if (rows > 1 && count > static_cast<size_t>(rows - 1)) {
        // With 24 rows and 30 lines, 22 are kept and "(8 more lines)" follows: 23 lines, with the
        // cursor on the last row.
        const size_t keep = static_cast<size_t>(rows - 2);
        size_t at = 0;
        for (size_t i = 0; i < keep; ++i) at = text.find('\n', at) + 1;
        text = text.substr(0, at) + "(" + std::to_string(count - keep) + " more lines)\n";
        count = keep + 1;
    }
    *lines = count;
    return out + text;
}

bool TerminalScreen::InPlaceNow() {
    // A negative mode means not decided yet, so the descriptors are examined once. After the game
    // starts the mode is 0 and neither test applies again.
    if (m_Mode < 0) m_Mode = DrawsInPlace(STDOUT_FILENO, STDERR_FILENO) ? 1 : 0;
    if (m_Mode == 1 && GameRuns()) m_Mode = 0;  // what is drawn now stays below what the game writes
    return m_Mode == 1;
}

void TerminalScreen::LateUpdate() {
    DrawIfChanged();
    ClickWhenDue();
}

// force redraws an unchanged screen, for when only the heading has something new to say.
void TerminalScreen::DrawIfChanged(bool force) {
    Engine::UI::UIToolkit* toolkit = Engine::UI::UIToolkit::TryCurrent();
    if (!toolkit) return;
    std::string drawing = Engine::UI::UITerminalRenderer::DrawToString(toolkit->Root());
    if (drawing == m_LastDrawn && !force) return;
    m_LastDrawn = drawing;
    const std::string heading = "[screen] frame " + std::to_string(Engine::Time::FrameCount());
    if (!InPlaceNow()) {
        Print(heading + "\n" + drawing);
        return;
    }
    Print(InPlace(m_LinesShown, m_LastClick.empty() ? heading : heading + ", " + m_LastClick, drawing,
                  TerminalRows(STDOUT_FILENO), &m_LinesShown));
}

void TerminalScreen::ClickWhenDue() {
    Engine::UI::UIToolkit* toolkit = Engine::UI::UIToolkit::TryCurrent();
    if (clickPath.empty() || !toolkit) return;
    auto* button = dynamic_cast<Engine::UI::UIButton*>(Engine::UI::UIPath::Find(toolkit->Root(), clickPath));
    // A button already clicked is left alone while it lives. Weak pointers make a new button count
    // as new even at the old one's address, and losing sight of the button restarts the wait.
    if (!button || button->IsDisposed() || button == m_Clicked.lock().get()) {
        m_Seen.reset();
        return;
    }
    if (button != m_Seen.lock().get()) {
        m_Seen = button->weak_from_this();
        m_SeenFrames = 0;
    }
    // With clickAfterFrames at 3, the first three calls that see the button return and the fourth
    // clicks; 0 clicks at first sight.
    if (m_SeenFrames++ < clickAfterFrames) return;
    // Marked before the press and whatever its result, so a failed press is not repeated on the
    // same button. The title is also read first, as the click may change the button.
    m_Clicked = button->weak_from_this();
    m_Seen.reset();
    const std::string title = button->Title();
    const bool pressed = Engine::UI::UIPath::Click(toolkit->Root(), clickPath);
    const std::string click = "click " + clickPath + " [" + title + "]" + (pressed ? "" : " (not pressed)");
    if (InPlaceNow()) {
        // Shown in the heading of the drawing that follows, which replaces the one on the terminal.
        m_LastClick = click + " at frame " + std::to_string(Engine::Time::FrameCount());
        DrawIfChanged(true);
        return;
    }
    Print("[screen] " + click + "\n");
    DrawIfChanged();
}

}  // namespace Samples
