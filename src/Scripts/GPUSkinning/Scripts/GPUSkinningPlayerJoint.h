#pragma once
// The component on a joint object: the exposed bone it follows (index and guid). Main thread only.
#include <string>

#include "Engine/Component.h"
#include "Engine/SceneObject.h"

class GPUSkinningPlayerJoint : public Engine::ScriptComponent {
public:
    void Awake() override { m_Transform = &GetTransform(); }
    void Init(int boneIndex, const std::string& boneGUID) {
        m_BoneIndex = boneIndex;
        m_BoneGUID = boneGUID;
    }
    int BoneIndex() const { return m_BoneIndex; }
    const std::string& BoneGUID() const { return m_BoneGUID; }
    Engine::Transform* Transform() { return m_Transform ? m_Transform : &GetTransform(); }

private:
    int m_BoneIndex = 0;
    std::string m_BoneGUID;
    Engine::Transform* m_Transform = nullptr;
};
