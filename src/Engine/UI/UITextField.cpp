#include "Engine/UI/UITextField.h"

#include "Engine/UI/UIToolkit.h"

namespace Engine::UI {

namespace {

// In UTF-8 a code point is one of the ASCII units 0x20..0x7E exactly when its (single) byte is; the bytes of
// every other code point (multi-byte sequences, controls, DEL) are all outside that range, so runs of bytes are
// runs of UTF-16 units.
bool IsAsciiUnit(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

void UITextField::SetText(std::string text) {
    m_Text = std::move(text);
    ApplyText();
}

void UITextField::SetTextFormat(UITextFormat format) {
    m_Format = std::move(format);
    ApplyText();
}

std::string UITextField::ShownText() const {
    std::string out;
    for (auto& r : m_Runs) out += r.text;
    return out;
}

void UITextField::ApplyText() {
    m_ParsedMarkup.clear();
    m_Runs.clear();
    UIToolkit* toolkit = UIToolkit::TryCurrent();
    bool boldOnly = toolkit && toolkit->Fonts().IsOnlyBoldFont4NonAscii(toolkit->Fonts().Resolve(m_Format.font));
    if (!boldOnly) {
        if (!m_Text.empty()) m_Runs.push_back({m_Text, m_Format.bold});
        return;
    }
    bool anyAscii = false, anyOther = false;
    for (unsigned char c : m_Text) (IsAsciiUnit(c) ? anyAscii : anyOther) = true;
    if (!anyOther) {
        m_Format.bold = false;
        if (!m_Text.empty()) m_Runs.push_back({m_Text, false});
        return;
    }
    if (!anyAscii) {
        m_Format.bold = true;
        m_Runs.push_back({m_Text, true});
        return;
    }
    m_Format.bold = false;
    std::string escaped = UIMarkup::Escape(m_Text);
    std::string markup;
    bool inBold = false;
    for (unsigned char c : escaped) {
        bool ascii = IsAsciiUnit(c);
        if (!ascii && !inBold) {
            markup += "[b]";
            inBold = true;
        } else if (ascii && inBold) {
            markup += "[/b]";
            inBold = false;
        }
        markup += static_cast<char>(c);
    }
    if (inBold) markup += "[/b]";
    m_ParsedMarkup = markup;
    m_Runs = UIMarkup::Parse(markup, false);
}

}  // namespace Engine::UI
