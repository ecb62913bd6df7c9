#pragma once
// Per-renderer material values that override the shared material: textures and vectors by property name.
// A plain value, copied in and out of a renderer; main thread like the renderer that holds it.
#include <map>
#include <optional>
#include <string>

#include "Engine/MathTypes.h"
#include "Engine/Object.h"
#include "Engine/Texture.h"

namespace Engine {

class MaterialPropertyBlock {
public:
    void SetTexture(const std::string& name, Texture* texture) { m_Textures[name] = Ref<Texture>(texture); }
    // The texture set under `name`; nullptr when none (or it was destroyed).
    Texture* GetTexture(const std::string& name) const {
        auto it = m_Textures.find(name);
        return it == m_Textures.end() ? nullptr : it->second.Get();
    }
    void SetVector(const std::string& name, Vector4 value) { m_Vectors[name] = value; }
    std::optional<Vector4> GetVector(const std::string& name) const {
        auto it = m_Vectors.find(name);
        if (it == m_Vectors.end()) return std::nullopt;
        return it->second;
    }
    bool IsEmpty() const { return m_Textures.empty() && m_Vectors.empty(); }
    void Clear() {
        m_Textures.clear();
        m_Vectors.clear();
    }

private:
    std::map<std::string, Ref<Texture>> m_Textures;
    std::map<std::string, Vector4> m_Vectors;
};

}  // namespace Engine
