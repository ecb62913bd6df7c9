/*
 * Turns the description asset a loader supplies into a shared package, then builds objects and
 * fetches atlas textures from it on request. Load parses the text before any package exists, so a
 * refused description throws and leaves no half-made package. Object creation looks the item up
 * through the description's Find, has the factory make the component and lets that component
 * construct itself. Later loader requests go through Ask, which counts them and keeps the answers
 * in m_Held.
 */
#include "Engine/UI/UIPackage.h"

#include "Engine/JsonValue.h"
#include "Engine/Log.h"
#include "Engine/TextAsset.h"
#include "Engine/Texture.h"
#include "Engine/UI/UIComponent.h"
#include "Engine/UI/UIError.h"
#include "Engine/UI/UIObjectFactory.h"

namespace Engine::UI {

std::shared_ptr<UIPackage> UIPackage::Load(const std::string& name, UILoadResource loader, UIObjectFactory& factory) {
    if (!loader) throw UIError(UIErrorKind::MissingDescription, "UI package '" + name + "': no resource loader");
    UIDestroyMethod method = UIDestroyMethod::Destroy;
    std::shared_ptr<Object> asset = loader(name + "_desc", ".bytes", TryTypeOf<TextAsset>(), method);
    // A null asset casts to null as well, so a missing description and one of another type end in
    // the same error.
    auto* text = dynamic_cast<TextAsset*>(asset.get());
    if (!text)
        throw UIError(UIErrorKind::MissingDescription,
                      "UI package '" + name + "': the loader has no description '" + name + "_desc'");
    UIPackageDescription description = UIPackageDescription::Parse(text->text(), name + "_desc");
    if (description.name != name)
        throw UIError(UIErrorKind::BadDescription, "UI package description '" + name + "_desc' describes the package '" +
                                                       QuoteOutside(description.name) + "'");
    // The constructor is private, which rules out std::make_shared. The first loader call came
    // before the package existed, so its asset and count are entered by hand here.
    std::shared_ptr<UIPackage> package(new UIPackage(std::move(description), std::move(loader), factory));
    package->m_Held.push_back({std::move(asset), method});
    package->m_LoaderCalls = 1;
    return package;
}

UIPackage::UIPackage(UIPackageDescription description, UILoadResource loader, UIObjectFactory& factory)
    : m_Description(std::move(description)), m_Loader(std::move(loader)), m_Factory(factory) {
    m_Atlases.resize(m_Description.atlases.size());
    m_AtlasAsked.resize(m_Description.atlases.size(), false);
}

UIPackage::~UIPackage() {
    for (auto& held : m_Held)
        if (held.method == UIDestroyMethod::Destroy && held.asset && held.asset.use_count() == 1)
            Object::DestroyImmediate(held.asset.get());
}

const UIItemDescription* UIPackage::FindItem(const std::string& ref) const { return m_Description.Find(ref); }

std::string UIPackage::GetItemURL(const std::string& itemName) const {
    const UIItemDescription* item = FindItem(itemName);
    if (!item)
        throw UIError(UIErrorKind::UnknownItem,
                      "UI package '" + Name() + "' has no item '" + QuoteOutside(itemName) + "'");
    return "ui://" + Id() + item->id;
}

std::shared_ptr<UIObject> UIPackage::CreateObject(const std::string& itemRef) {
    const UIItemDescription* item = FindItem(itemRef);
    if (!item)
        throw UIError(UIErrorKind::UnknownItem,
                      "UI package '" + Name() + "' has no item '" + QuoteOutside(itemRef) + "'");
    if (item->type == UIItemType::Image)
        throw UIError(UIErrorKind::WrongKind, "item '" + QuoteOutside(item->name) + "' of UI package '" + Name() +
                                                  "' is an image; loaders and image children show it");
    std::string url = "ui://" + Id() + item->id;
    std::shared_ptr<UIComponent> object = m_Factory.NewComponent(url, *item);
    object->SetName(item->name);
    object->SetSize(item->width, item->height);
    // shared_from_this() needs a shared_ptr owner, which Load provides. Name, size and package
    // item are set first so that they are in place when ConstructFromXML runs.
    object->SetPackageItem(shared_from_this(), item);
    object->ConstructFromXML(*item);
    return object;
}

std::shared_ptr<Object> UIPackage::Ask(const std::string& name, const std::string& extension, const Type* type) {
    UIDestroyMethod method = UIDestroyMethod::Destroy;
    ++m_LoaderCalls;
    std::shared_ptr<Object> asset = m_Loader(name, extension, type, method);
    if (asset) m_Held.push_back({asset, method});
    return asset;
}

std::shared_ptr<Object> UIPackage::GetAtlasTexture(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_Atlases.size()) return nullptr;
    auto i = static_cast<size_t>(index);
    if (!m_AtlasAsked[i]) {
        // Set before asking, so a missing texture is asked for and warned about once; later calls
        // return the stored nullptr.
        m_AtlasAsked[i] = true;
        const UIAtlasDescription& atlas = m_Description.atlases[i];
        m_Atlases[i] = Ask(atlas.file, ".png", TryTypeOf<Texture>());
        if (!m_Atlases[i])
            Debug::LogWarning("UI package '" + Name() + "': no texture '" + QuoteOutside(atlas.file) + "'");
        // The answer is not returned to the caller; Ask keeps it in m_Held. It is asked for even
        // when the main texture is missing.
        if (atlas.alpha) Ask(atlas.file + "!a", ".png", TryTypeOf<Texture>());
    }
    return m_Atlases[i];
}

}  // namespace Engine::UI
