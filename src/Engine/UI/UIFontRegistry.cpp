/*
 * Stores fonts by name and looks them up by exact match.
 */
#include "Engine/UI/UIFontRegistry.h"

namespace Engine::UI {

bool UIFontRegistry::RegisterFont(std::shared_ptr<Object> font, const std::string& alias) {
    if (!font) return false;
    // Read before the move below, which leaves `font` empty.
    std::string name = alias.empty() ? font->Name() : alias;
    m_Fonts[name] = std::move(font);
    return true;
}

Object* UIFontRegistry::GetFont(const std::string& name) const {
    auto it = m_Fonts.find(name);
    return it == m_Fonts.end() ? nullptr : it->second.get();
}

}  // namespace Engine::UI
