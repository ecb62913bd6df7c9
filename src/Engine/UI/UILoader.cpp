#include "Engine/UI/UILoader.h"

#include "Engine/JsonValue.h"
#include "Engine/Log.h"
#include "Engine/UI/UIPackage.h"
#include "Engine/UI/UIToolkit.h"

namespace Engine::UI {

void UILoader::SetURL(const std::string& url) {
    m_Url = url;
    m_ItemName.clear();
    m_Texture.reset();
    if (url.empty()) return;
    UIToolkit* toolkit = UIToolkit::TryCurrent();
    UIPackage* package = nullptr;
    const UIItemDescription* item = nullptr;
    if (toolkit) {
        if (auto found = toolkit->FindItemByURL(url)) {
            package = found->first;
            item = found->second;
        }
    }
    if (!item || item->type != UIItemType::Image) {
        Debug::LogWarning("UI loader '" + QuoteOutside(Name()) + "': no image item at " + QuoteOutside(url));
        return;
    }
    m_ItemName = item->name;
    m_Texture = package->GetAtlasTexture(item->atlas);
}

void UILoader::Dispose() {
    m_Texture.reset();
    UIObject::Dispose();
}

}  // namespace Engine::UI
