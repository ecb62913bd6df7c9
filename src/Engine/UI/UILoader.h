#pragma once
// A loader: shows an image item of a package, given by its "ui://" address or as "ui://<package name>/<item
// name>". Showing an item asks the item's package for its atlas texture (the package's loader is asked once per
// atlas). An address that names no image item shows nothing and logs a warning. Main thread only.
#include <memory>
#include <string>

#include "Engine/Object.h"
#include "Engine/UI/UIObject.h"

namespace Engine::UI {

class UILoader : public UIObject {
public:
    UILoader() : UIObject(UIObjectKind::Loader) {}

    const std::string& URL() const { return m_Url; }
    void SetURL(const std::string& url);
    // The name of the item shown, empty when none.
    const std::string& ItemName() const { return m_ItemName; }
    // The atlas texture of the item shown, nullptr when none or it could not be loaded.
    Object* Texture() const { return m_Texture.get(); }

    void Dispose() override;

private:
    std::string m_Url;
    std::string m_ItemName;
    std::shared_ptr<Object> m_Texture;
};

}  // namespace Engine::UI
