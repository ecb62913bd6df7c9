#pragma once
// The toolkit's fonts: fonts registered under a name (a dynamic font asset kept alive here), the default font
// name that text formats without a font use, and the set of fonts that draw non-ASCII text in bold only
// (names compared exactly; adding a name twice keeps one entry). Main thread; owned by the toolkit.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Engine/Object.h"

namespace Engine::UI {

class UIFontRegistry {
public:
    // Registers `font` under `alias` (the font's own name when `alias` is empty); a later registration of the
    // same name replaces the earlier one. A null font is refused (false).
    bool RegisterFont(std::shared_ptr<Object> font, const std::string& alias = "");
    // The font registered under the name, or nullptr.
    Object* GetFont(const std::string& name) const;

    const std::string& DefaultFont() const { return m_DefaultFont; }
    void SetDefaultFont(std::string name) { m_DefaultFont = std::move(name); }
    // The font a format names, or the default font when it names none.
    const std::string& Resolve(const std::string& formatFont) const {
        return formatFont.empty() ? m_DefaultFont : formatFont;
    }

    void RegisterOnlyBoldFont4NonAscii(const std::string& fontName) { m_BoldOnly.insert(fontName); }
    bool IsOnlyBoldFont4NonAscii(const std::string& fontName) const { return m_BoldOnly.count(fontName) > 0; }

private:
    std::map<std::string, std::shared_ptr<Object>> m_Fonts;
    std::string m_DefaultFont = "Arial";
    std::set<std::string> m_BoldOnly;
};

}  // namespace Engine::UI
