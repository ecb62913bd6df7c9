#pragma once
// A rich-text field: its text is markup ("[b]".."[/b]", "[[" for "["; UIMarkup) shown as parsed, in the
// format's weight outside "[b]". The bold-only font rule does not apply to it. Main thread only.
#include "Engine/UI/UITextField.h"

namespace Engine::UI {

class UIRichTextField : public UITextField {
public:
    UIRichTextField() : UITextField(UIObjectKind::RichTextField) {}

protected:
    void ApplyText() override {
        m_ParsedMarkup = m_Text;
        m_Runs = UIMarkup::Parse(m_Text, m_Format.bold);
    }
};

}  // namespace Engine::UI
