/*
 * Keeps the running player's UI packages in one map under the names they were added with, and
 * answers lookups by name, id or address from it. Building an object by address resolves the
 * address to a package and an item first, then builds by item name like the other way in. Cameras,
 * the stage's and others, come from one helper that puts them on new scene objects; its callers
 * announce them afterwards. Lookups return raw pointers, which stay valid while the package is
 * still held by the map or by another owner.
 */
#include "Engine/UI/UIToolkit.h"

#include "Engine/Camera.h"
#include "Engine/JsonValue.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"
#include "Engine/UI/UIError.h"
#include "Engine/UI/UIObject.h"

namespace Engine {

UI::UIToolkit& Player::UserInterface() {
    if (!m_UserInterface) m_UserInterface = std::make_shared<UI::UIToolkit>();
    return *m_UserInterface;
}

}  // namespace Engine

namespace Engine::UI {

UIToolkit::UIToolkit() : m_Root(std::make_shared<UIRoot>()) {}

UIToolkit::~UIToolkit() {
    // Runs before the members are destroyed, so the root is disposed while the packages, fonts and
    // factory still exist.
    m_Root->Dispose();
}

UIToolkit& UIToolkit::Current() {
    if (UIToolkit* t = TryCurrent()) return *t;
    throw UIError(UIErrorKind::NoToolkit, "the UI toolkit needs a running player");
}

UIToolkit* UIToolkit::TryCurrent() {
    Player* player = Player::Current();
    return player ? &player->UserInterface() : nullptr;
}

std::shared_ptr<UIPackage> UIToolkit::AddPackage(const std::string& name, UILoadResource loader) {
    if (auto it = m_Packages.find(name); it != m_Packages.end()) return it->second;
    auto package = UIPackage::Load(name, std::move(loader), m_Factory);
    // Addresses without a slash start with the package id, so two packages may not share one. The
    // test comes before the insertion, which leaves the map unchanged on a throw.
    if (GetPackageById(package->Id()))
        throw UIError(UIErrorKind::BadDescription, "UI package '" + name + "': another package already uses the id '" +
                                                       QuoteOutside(package->Id()) + "'");
    m_Packages[name] = package;
    return package;
}

UIPackage* UIToolkit::GetPackageByName(const std::string& name) const {
    auto it = m_Packages.find(name);
    return it == m_Packages.end() ? nullptr : it->second.get();
}

UIPackage* UIToolkit::GetPackageById(const std::string& id) const {
    for (auto& [name, p] : m_Packages)
        if (p->Id() == id) return p.get();
    return nullptr;
}

bool UIToolkit::RemovePackage(const std::string& name) { return m_Packages.erase(name) > 0; }

std::string UIToolkit::GetItemURL(const std::string& packageName, const std::string& itemName) const {
    UIPackage* p = GetPackageByName(packageName);
    if (!p) throw UIError(UIErrorKind::UnknownPackage, "no UI package '" + packageName + "' is added");
    return p->GetItemURL(itemName);
}

std::optional<std::pair<UIPackage*, const UIItemDescription*>> UIToolkit::FindItemByURL(const std::string& url) const {
    if (url.rfind("ui://", 0) != 0) return std::nullopt;
    std::string rest = url.substr(5);
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        UIPackage* p = GetPackageByName(rest.substr(0, slash));
        const UIItemDescription* item = p ? p->FindItem(rest.substr(slash + 1)) : nullptr;
        if (!item) return std::nullopt;
        return std::make_pair(p, item);
    }
    // Nothing separates the two ids here, so a package whose id merely begins the text may lack
    // the item; the search then goes on to the next one. FindItem gets the whole address in this
    // form.
    for (auto& [name, p] : m_Packages)
        if (rest.rfind(p->Id(), 0) == 0)
            if (const UIItemDescription* item = p->FindItem(url)) return std::make_pair(p.get(), item);
    return std::nullopt;
}

std::shared_ptr<UIObject> UIToolkit::CreateObject(const std::string& packageName, const std::string& itemName) {
    auto it = m_Packages.find(packageName);
    if (it == m_Packages.end()) throw UIError(UIErrorKind::UnknownPackage, "no UI package '" + packageName + "' is added");
    return it->second->CreateObject(itemName);
}

Camera& UIToolkit::StageCamera() {
    if (Camera* camera = m_StageCamera.Get()) return *camera;
    Camera& camera = MakeCamera(StageCameraName);
    // Stored before the callbacks run, so one that asks for StageCamera() gets this camera instead
    // of making another.
    m_StageCamera = &camera;
    m_CameraCreated.Invoke(&camera);
    return camera;
}

Camera& UIToolkit::CreateCamera(const std::string& name) {
    Camera& camera = MakeCamera(name);
    m_CameraCreated.Invoke(&camera);
    return camera;
}

Camera& UIToolkit::MakeCamera(const std::string& name) {
    if (!Player::Current()) throw UIError(UIErrorKind::NoToolkit, "UI cameras need a running player");
    auto object = SceneObject::Create(name);
    object->MarkDontDestroyOnLoad();
    return *object->AddComponent<Camera>();
}

std::shared_ptr<UIObject> UIToolkit::CreateObjectFromURL(const std::string& url) {
    auto found = FindItemByURL(url);
    if (!found) throw UIError(UIErrorKind::UnknownItem, "no UI item at " + url);
    return found->first->CreateObject(found->second->name);
}

}  // namespace Engine::UI
