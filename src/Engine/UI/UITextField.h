#pragma once
// A plain text field: a text, a text format and what it shows, as runs of regular and bold text.
//
// Applying a text follows the bold-only rule of the toolkit's font registry: when the field's font (its
// format's, or the default font) draws non-ASCII text in bold only, the text is classified by its UTF-16 code
// units (0x20..0x7E are ASCII, everything else, line ends included, is not): all ASCII or empty -> the format is
// not bold; no ASCII at all -> the format is bold; both -> the text is escaped for markup, every maximal run of
// non-ASCII units is wrapped in "[b]".."[/b]", the format is not bold and the field shows the markup's parse. The
// bold flag is written back to the format. For other fonts the text shows as it is, in the format's weight.
// Main thread only.
#include <string>
#include <vector>

#include "Engine/UI/UIMarkup.h"
#include "Engine/UI/UIObject.h"
#include "Engine/UI/UITextFormat.h"

namespace Engine::UI {

class UITextField : public UIObject {
public:
    UITextField() : UIObject(UIObjectKind::TextField) {}

    const std::string& Text() const { return m_Text; }
    void SetText(std::string text);
    const UITextFormat& TextFormat() const { return m_Format; }
    // Sets the format and applies the text again.
    void SetTextFormat(UITextFormat format);

    // What the field shows.
    const std::vector<UITextRun>& Runs() const { return m_Runs; }
    // The shown text without weights.
    std::string ShownText() const;
    // The markup the field parsed to show its text, empty when it showed the text as it is.
    const std::string& ParsedMarkup() const { return m_ParsedMarkup; }

protected:
    explicit UITextField(UIObjectKind kind) : UIObject(kind) {}
    // Works out the runs from the text and the format.
    virtual void ApplyText();

    std::string m_Text;
    UITextFormat m_Format;
    std::vector<UITextRun> m_Runs;
    std::string m_ParsedMarkup;
};

}  // namespace Engine::UI
