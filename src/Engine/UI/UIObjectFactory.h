#pragma once
// Which class the toolkit builds for a package item: classes registered per item address ("ui://..."), else
// the toolkit's own class of the item's type. Registering an address again replaces its class. Owned by the
// toolkit; main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Engine::UI {

class UIComponent;
struct UIItemDescription;

class UIObjectFactory {
public:
    using Creator = std::function<std::shared_ptr<UIComponent>()>;

    void SetPackageItemExtension(const std::string& url, Creator creator);
    bool HasExtension(const std::string& url) const { return m_Creators.count(url) > 0; }
    // A new, unconstructed object for the item at `url`: the registered class, or the class of its type.
    std::shared_ptr<UIComponent> NewComponent(const std::string& url, const UIItemDescription& item) const;

private:
    std::map<std::string, Creator> m_Creators;
};

}  // namespace Engine::UI
