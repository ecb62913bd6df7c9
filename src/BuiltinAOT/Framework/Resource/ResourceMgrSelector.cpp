/*
 * Turns two scene paths into object references and leaves one of the two objects active. Awake
 * fills only the references that are still empty, so a loader given earlier through a setter wins
 * over its path. It then passes the bundle flag, negated, to SetResMode, which uses both
 * references and so needs both resolved.
 */
#include "BuiltinAOT/Framework/Resource/ResourceMgrSelector.h"

#include "BuiltinAOT/Framework/Base/BaseMgr.h"
#include "BuiltinAOT/Framework/Base/FrameworkManagerManager.h"
#include "Engine/Fields.h"

namespace ZK::FW {

void ResourceMgrSelector::DeclareFields(Engine::Fields& fields) {
    fields.Field("editorResLoader", editorResLoader);
    fields.Field("bundleResLoader", bundleResLoader);
}

// Splits at the first slash: "Framework/BundleResLoader" gives the root name "Framework" and
// leaves "BundleResLoader" for Transform::Find. Without a slash the root itself is the answer.
Engine::SceneObject* ResourceMgrSelector::FindInScene(const std::string& path) const {
    if (path.empty() || !GetSceneObject()) return nullptr;
    size_t slash = path.find('/');
    const std::string rootName = path.substr(0, slash);
    for (Engine::SceneObject* root : GetSceneObject()->GetScene().GetRootObjects()) {
        if (root->Name() != rootName) continue;
        if (slash == std::string::npos) return root;
        // Roots may share a name, so a miss here moves on to the next root.
        if (Engine::Transform* found = root->GetTransform().Find(path.substr(slash + 1)))
            return &found->GetSceneObject();
    }
    return nullptr;
}

void ResourceMgrSelector::Awake() {
    if (!m_EditorResLoader) m_EditorResLoader = FindInScene(editorResLoader);
    if (!m_BundleResLoader) m_BundleResLoader = FindInScene(bundleResLoader);
    auto* baseMgr = FrameworkManagerManager::GetManager<BaseMgr>();
    if (!baseMgr) throw Engine::NullReferenceException("BaseMgr is invalid.");
    SetResMode(!baseMgr->EnableBundleMode);
}

void ResourceMgrSelector::SetResMode(bool editorMode) {
    if (editorMode) {
        m_BundleResLoader->SetActive(false);
        m_EditorResLoader->SetActive(true);
    } else {
        m_EditorResLoader->SetActive(false);
        m_BundleResLoader->SetActive(true);
    }
}

}  // namespace ZK::FW
