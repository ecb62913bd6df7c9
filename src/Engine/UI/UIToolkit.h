#pragma once
// The UI toolkit of the running player: its packages (added by name with a resource loader, found by name, id
// or item address), the classes registered per item address, the root, the fonts, and the cameras the UI is
// drawn with (the stage camera and any other it makes), each handed to the camera-created callbacks when made.
// The player owns it and opens it on first use (Player::UserInterface()); Current() is the running player's.
// The cameras' scene objects belong to their scene (they survive scene changes); the toolkit keeps weak
// references and makes a new stage camera when its own was destroyed. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Delegate.h"
#include "Engine/Object.h"
#include "Engine/UI/UIFontRegistry.h"
#include "Engine/UI/UIObjectFactory.h"
#include "Engine/UI/UIPackage.h"
#include "Engine/UI/UIRoot.h"

namespace Engine {
class Camera;
}

namespace Engine::UI {

class UIObject;

class UIToolkit {
public:
    UIToolkit();
    ~UIToolkit();
    UIToolkit(const UIToolkit&) = delete;
    UIToolkit& operator=(const UIToolkit&) = delete;

    // The running player's toolkit; throws UIError(NoToolkit) when no player runs.
    static UIToolkit& Current();
    static UIToolkit* TryCurrent();

    // Adds the package: the loader is asked for "<name>_desc" at once. A package of that name that is already
    // added is answered as it is. Throws UIError(MissingDescription / BadDescription); nothing is added then.
    std::shared_ptr<UIPackage> AddPackage(const std::string& name, UILoadResource loader);
    UIPackage* GetPackageByName(const std::string& name) const;
    UIPackage* GetPackageById(const std::string& id) const;
    bool RemovePackage(const std::string& name);

    // "ui://" + package id + item id; throws UIError(UnknownPackage / UnknownItem).
    std::string GetItemURL(const std::string& packageName, const std::string& itemName) const;
    // The package and item of an address: "ui://<package id><item id>" or "ui://<package name>/<item name>".
    std::optional<std::pair<UIPackage*, const UIItemDescription*>> FindItemByURL(const std::string& url) const;
    // Builds the item of the package (its registered class, children included); throws UIError.
    std::shared_ptr<UIObject> CreateObject(const std::string& packageName, const std::string& itemName);
    std::shared_ptr<UIObject> CreateObjectFromURL(const std::string& url);

    UIObjectFactory& Factory() { return m_Factory; }
    UIRoot& Root() { return *m_Root; }
    UIFontRegistry& Fonts() { return m_Fonts; }

    static constexpr const char* StageCameraName = "Stage Camera";
    // The stage's camera: a scene object "Stage Camera" that survives scene changes, with a camera; made on first
    // use and again when the one made was destroyed.
    Camera& StageCamera();
    // Another camera for UI content (drawn into a texture, on a second display), on a new scene object of that
    // name that survives scene changes.
    Camera& CreateCamera(const std::string& name);
    // Called with every camera the toolkit makes, once it is made (the stage camera included).
    Event<Camera*>& CameraCreated() { return m_CameraCreated; }

private:
    Camera& MakeCamera(const std::string& name);

    UIObjectFactory m_Factory;
    UIFontRegistry m_Fonts;
    std::map<std::string, std::shared_ptr<UIPackage>> m_Packages;  // by name
    std::shared_ptr<UIRoot> m_Root;
    Ref<Camera> m_StageCamera;
    Event<Camera*> m_CameraCreated;
};

}  // namespace Engine::UI
