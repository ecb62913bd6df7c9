/*
 * Chooses and creates the object for a package item, then checks that its kind suits the item's
 * type. The result is still bare: the package gives it a name, size and item, then has it build
 * its children.
 */
#include "Engine/UI/UIObjectFactory.h"

#include "Engine/UI/UIButton.h"
#include "Engine/UI/UIError.h"
#include "Engine/UI/UIPackageDescription.h"
#include "Engine/UI/UIProgressBar.h"

namespace Engine::UI {

void UIObjectFactory::SetPackageItemExtension(const std::string& url, Creator creator) {
    // An empty creator removes the registration, which brings back the toolkit's own class.
    if (creator)
        m_Creators[url] = std::move(creator);
    else
        m_Creators.erase(url);
}

std::shared_ptr<UIComponent> UIObjectFactory::NewComponent(const std::string& url, const UIItemDescription& item) const {
    std::shared_ptr<UIComponent> object;
    if (auto it = m_Creators.find(url); it != m_Creators.end()) object = it->second();
    // Also taken when a registered creator returns null.
    if (!object) {
        switch (item.type) {
            case UIItemType::Button: object = std::make_shared<UIButton>(); break;
            case UIItemType::ProgressBar: object = std::make_shared<UIProgressBar>(); break;
            default: object = std::make_shared<UIComponent>(); break;
        }
    }
    // Kinds are compared, not classes, so a subclass of the same kind passes. An image item gets a
    // plain component above but matches no pair here, so it throws.
    bool fits = (item.type == UIItemType::Button && object->Kind() == UIObjectKind::Button) ||
                (item.type == UIItemType::ProgressBar && object->Kind() == UIObjectKind::ProgressBar) ||
                (item.type == UIItemType::Component && object->Kind() == UIObjectKind::Component);
    if (!fits)
        throw UIError(UIErrorKind::WrongKind, "item '" + item.name + "' (" + url + ") is a " + ToString(item.type) +
                                                  ", but the class registered for it is a " + ToString(object->Kind()));
    return object;
}

}  // namespace Engine::UI
