#pragma once
// Decides which resource manager exists: when the engine creates it, it activates the scene object that carries
// EditorModeResourceMgr (editor with bundle mode off) or the one that carries BundleResourceMgr (otherwise;
// outside the editor BaseMgr forces bundle mode on), and deactivates the other. A manager registers when its
// object becomes active, so only the chosen one registers. BaseMgr must be registered before the selector is
// created; both loader objects start inactive.
//
// Editor-set fields: "editorResLoader" and "bundleResLoader", each the path of the loader object in the
// selector's scene ("Framework/BundleResLoader": names from a root object down, '/' between them; inactive
// objects included).
#include <string>

#include "Engine/Component.h"
#include "Engine/Object.h"
#include "Engine/SceneObject.h"

namespace ZK::FW {

class ResourceMgrSelector final : public Engine::ScriptComponent {
public:
    void DeclareFields(Engine::Fields& fields) override;
    // Resolves the loader objects, then SetResMode(not BaseMgr.EnableBundleMode). Without a BaseMgr it throws
    // Engine::NullReferenceException (logged by the engine) and activates nothing.
    void Awake() override;

    // true: deactivates the bundle loader, then activates the editor loader; false: the other way round.
    void SetResMode(bool editorMode);

    Engine::SceneObject* EditorResLoader() const { return m_EditorResLoader.Get(); }
    Engine::SceneObject* BundleResLoader() const { return m_BundleResLoader.Get(); }
    void SetEditorResLoader(Engine::SceneObject* loader) { m_EditorResLoader = loader; }
    void SetBundleResLoader(Engine::SceneObject* loader) { m_BundleResLoader = loader; }

private:
    Engine::SceneObject* FindInScene(const std::string& path) const;

    std::string editorResLoader;
    std::string bundleResLoader;
    Engine::Ref<Engine::SceneObject> m_EditorResLoader;
    Engine::Ref<Engine::SceneObject> m_BundleResLoader;
};

}  // namespace ZK::FW
