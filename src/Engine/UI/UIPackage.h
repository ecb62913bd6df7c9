#pragma once
// An added UI package: its description, its items by name, id and "ui://" address, the atlas textures its
// images use (asked of the package's loader on first use, kept until the package is removed), and the creation
// of objects from its items. The description was bounded when it was read (UIPackageDescription::Parse), so a
// creation follows item children by the same rule the checks did and builds within their limits. Packages are
// added and found through the toolkit (UIToolkit). Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Object.h"
#include "Engine/Type.h"
#include "Engine/UI/UIPackageDescription.h"

namespace Engine::UI {

class UIObject;
class UIObjectFactory;

// How the toolkit lets go of an asset its loader handed out when the package is removed.
enum class UIDestroyMethod { Destroy, Unload, None };

// Asked for a package's description (name "<package>_desc", extension ".bytes", a text asset) and for its atlas
// textures (name of the atlas file, extension ".png", a texture); answers the asset or nullptr, and may set how
// it is released.
using UILoadResource = std::function<std::shared_ptr<Object>(const std::string& name, const std::string& extension,
                                                             const Type* type, UIDestroyMethod& destroyMethod)>;

class UIPackage : public std::enable_shared_from_this<UIPackage> {
public:
    // Asks the loader for the description and reads it; throws UIError(MissingDescription) when the loader has
    // none (or hands out something that is not a text asset), UIError(BadDescription) when it is not ours or
    // names another package.
    static std::shared_ptr<UIPackage> Load(const std::string& name, UILoadResource loader, UIObjectFactory& factory);
    ~UIPackage();
    UIPackage(const UIPackage&) = delete;
    UIPackage& operator=(const UIPackage&) = delete;

    const std::string& Id() const { return m_Description.id; }
    const std::string& Name() const { return m_Description.name; }
    const UIPackageDescription& Description() const { return m_Description; }

    // The item of that name, id or "ui://" address (UIPackageDescription::Find); nullptr when none.
    const UIItemDescription* FindItem(const std::string& ref) const;
    // "ui://" + package id + item id; throws UIError(UnknownItem).
    std::string GetItemURL(const std::string& itemName) const;

    // Builds an object of the item (the class registered for its address, or the toolkit's own class of its
    // type) with its children; throws UIError(UnknownItem), or the error of the item's construction.
    std::shared_ptr<UIObject> CreateObject(const std::string& itemRef);

    // The texture of the atlas at the index, asked of the loader once; nullptr when the loader has none.
    std::shared_ptr<Object> GetAtlasTexture(int index);
    // Number of loader answers of each kind so far, for diagnostics.
    int LoaderCalls() const { return m_LoaderCalls; }

private:
    UIPackage(UIPackageDescription description, UILoadResource loader, UIObjectFactory& factory);
    std::shared_ptr<Object> Ask(const std::string& name, const std::string& extension, const Type* type);

    struct Held {
        std::shared_ptr<Object> asset;
        UIDestroyMethod method;
    };
    UIPackageDescription m_Description;
    UILoadResource m_Loader;
    UIObjectFactory& m_Factory;
    std::vector<std::shared_ptr<Object>> m_Atlases;
    std::vector<bool> m_AtlasAsked;
    std::vector<Held> m_Held;
    int m_LoaderCalls = 0;
};

}  // namespace Engine::UI
