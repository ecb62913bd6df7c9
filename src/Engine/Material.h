#pragma once
// A material asset. The player renders nothing, so a material is its name, identity, render queue (the draw
// order bucket the render pipeline filters by: geometry 2000 by default, transparent from 2501), shader keywords,
// the instancing flag, hide flags and the property values set on it. Main thread only.
#include <memory>
#include <set>
#include <string>

#include "Engine/MaterialPropertyBlock.h"
#include "Engine/Object.h"

namespace Engine {

enum class HideFlags : int { None = 0, HideInHierarchy = 1, HideInInspector = 2, DontSaveInEditor = 4, NotEditable = 8,
                             DontSaveInBuild = 16, DontUnloadUnusedAsset = 32, DontSave = 52, HideAndDontSave = 61 };

class Material : public Object {
public:
    using Object::Object;
    // A new material with the values of `source` (named like it).
    static std::shared_ptr<Material> Copy(const Material& source) {
        auto m = std::make_shared<Material>(source.Name());
        m->m_RenderQueue = source.m_RenderQueue;
        m->m_Keywords = source.m_Keywords;
        m->m_Instancing = source.m_Instancing;
        m->m_HideFlags = source.m_HideFlags;
        m->m_Properties = source.m_Properties;
        return m;
    }

    int RenderQueue() const { return m_RenderQueue; }
    void SetRenderQueue(int queue) { m_RenderQueue = queue; }
    void EnableKeyword(const std::string& keyword) { m_Keywords.insert(keyword); }
    void DisableKeyword(const std::string& keyword) { m_Keywords.erase(keyword); }
    bool IsKeywordEnabled(const std::string& keyword) const { return m_Keywords.count(keyword) > 0; }
    const std::set<std::string>& Keywords() const { return m_Keywords; }
    bool EnableInstancing() const { return m_Instancing; }
    void SetEnableInstancing(bool on) { m_Instancing = on; }
    HideFlags GetHideFlags() const { return m_HideFlags; }
    void SetHideFlags(HideFlags flags) { m_HideFlags = flags; }
    // Values set on the material itself (shared by every renderer that uses it).
    MaterialPropertyBlock& Properties() { return m_Properties; }
    const MaterialPropertyBlock& Properties() const { return m_Properties; }

private:
    int m_RenderQueue = 2000;
    std::set<std::string> m_Keywords;
    bool m_Instancing = false;
    HideFlags m_HideFlags = HideFlags::None;
    MaterialPropertyBlock m_Properties;
};

}  // namespace Engine
