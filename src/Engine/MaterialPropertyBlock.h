#pragma once
// Per-renderer material values that override the shared material: textures, vectors and matrices by property
// id (`PropertyToID`, a stable hash of the property name) or by name. A plain value, copied in and out of a
// renderer; setting a property that is already there does not allocate. Main thread like its renderer.
#include <map>
#include <optional>
#include <string>

#include "Engine/MathTypes.h"
#include "Engine/Matrix4x4.h"
#include "Engine/Object.h"
#include "Engine/Texture.h"

namespace Engine {

class MaterialPropertyBlock {
public:
    // The id of a property name (CRC-32 of its UTF-8 bytes); the same name always gives the same id.
    static int PropertyToID(const std::string& name);

    void SetTexture(int id, Texture* texture) { m_Textures[id] = Ref<Texture>(texture); }
    void SetTexture(const std::string& name, Texture* texture) { SetTexture(PropertyToID(name), texture); }
    // The texture set under the property; nullptr when none (or it was destroyed).
    Texture* GetTexture(int id) const {
        auto it = m_Textures.find(id);
        return it == m_Textures.end() ? nullptr : it->second.Get();
    }
    Texture* GetTexture(const std::string& name) const { return GetTexture(PropertyToID(name)); }
    void SetVector(int id, Vector4 value) { m_Vectors[id] = value; }
    void SetVector(const std::string& name, Vector4 value) { SetVector(PropertyToID(name), value); }
    std::optional<Vector4> GetVector(int id) const {
        auto it = m_Vectors.find(id);
        if (it == m_Vectors.end()) return std::nullopt;
        return it->second;
    }
    std::optional<Vector4> GetVector(const std::string& name) const { return GetVector(PropertyToID(name)); }
    void SetMatrix(int id, const Matrix4x4& value) { m_Matrices[id] = value; }
    std::optional<Matrix4x4> GetMatrix(int id) const {
        auto it = m_Matrices.find(id);
        if (it == m_Matrices.end()) return std::nullopt;
        return it->second;
    }
    bool IsEmpty() const { return m_Textures.empty() && m_Vectors.empty() && m_Matrices.empty(); }
    void Clear() {
        m_Textures.clear();
        m_Vectors.clear();
        m_Matrices.clear();
    }

private:
    std::map<int, Ref<Texture>> m_Textures;
    std::map<int, Vector4> m_Vectors;
    std::map<int, Matrix4x4> m_Matrices;
};

}  // namespace Engine
