#pragma once
// Scene-object helpers for the Lua scripts and the hot-update code: placement passed as separate floats (Euler
// angles in degrees), children by path, layers and sorting orders over sub-trees, movement toward targets,
// meshes filled from flat number arrays, animator states and a renderer's main texture.
//
// Threads: main thread only. Failures: "absent" is the engine's null test (Engine::IsNull): a null object, or one
// destroyed earlier in the frame (a transform whose scene object was destroyed). An absent object where a member
// does not say otherwise throws Engine::NullReferenceException (the engine's error for a missing object reaches
// the caller); the members that name a neutral result for an absent object give it. Lookups that fail log as
// documented per member and give nullptr. Ownership: nothing is kept between calls; returned pointers belong to
// their scene objects.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Animator.h"
#include "Engine/Camera.h"
#include "Engine/Mesh.h"
#include "Engine/MeshRenderer.h"
#include "Engine/SceneObject.h"
#include "Engine/Sprite.h"
#include "Engine/Texture.h"
#include "Engine/Type.h"
#include "Engine/UI/UIObject.h"

namespace Norvane {

class ObjectUtil {
public:
    using SceneObject = Engine::SceneObject;
    using Transform = Engine::Transform;
    using Vector3 = Engine::Vector3;

    // The sorting order that leaves orders alone in SetObjectLayerInChildren.
    static constexpr int KeepSortingOrder = -9999;

    // ---- activity, identity and hierarchy ----
    static void SetActive(SceneObject* obj, bool isActice);
    static bool GetObjectActive(SceneObject* obj);
    static Transform* GetTransform(SceneObject* obj);
    static void Destroy(SceneObject* obj);
    static SceneObject* AttachChild(SceneObject* parent, SceneObject* templateObject);
    static void SetParent(SceneObject* childNode, SceneObject* parent);
    static void SetParent(Transform* childTrans, Transform* parent);
    static SceneObject* GetParent(SceneObject* obj);
    static SceneObject* GetParent(Transform* tran);
    static SceneObject* GetChild(SceneObject* obj, const std::string& path, bool fuzzy = false, bool needWarning = true);
    static Transform* FindTransformInChild(Transform* root, const std::string& name);
    static Engine::Component* GetChildComponent(Transform* target, const std::string& childPath,
                                                const std::string& componentName);
    static Engine::Component* GetOrAddComponent(SceneObject* obj, const Engine::Type* type);

    // ---- positions and scales ----
    static void SetPosition(SceneObject* obj, float x, float y, float z);
    static void SetPosition(Transform* trans, float x, float y, float z);
    static void GetPosition(SceneObject* obj, float& x, float& y, float& z);
    static void GetPosition(Transform* trans, float& x, float& y, float& z);
    static void SetLocalPosition(SceneObject* obj, float x, float y, float z);
    static void SetLocalPosition(Transform* trans, float x, float y, float z);
    static void GetLocalPosition(SceneObject* obj, float& x, float& y, float& z);
    static void GetLocalPosition(Transform* trans, float& x, float& y, float& z);
    static void SetObjectTransform(SceneObject* obj, float x, float y, float z);
    static void SetObjectTransform(Transform* trans, float x, float y, float z);
    static void SetObjectTransform(SceneObject* obj, Vector3 pos);
    static void SetObjectTransform(Transform* trans, Vector3 pos);
    static float GetX(Transform* t);
    static float GetY(Transform* t);
    static float GetZ(Transform* t);
    static void SetScale(SceneObject* obj, float x, float y, float z);
    static void SetLocalScale(SceneObject* obj, float x, float y, float z);
    static void SetLocalScale(SceneObject* obj, Vector3 scale);
    static void SetLocalScale(Transform* trans, float x, float y, float z);
    static void GetLocalScale(SceneObject* obj, float& x, float& y, float& z);
    static void LogPos(SceneObject* obj);
    static void PosAdd(Vector3 pos, float x, float y, float z);
    static void InverseTransformPointXYZ(SceneObject* obj, Vector3 pos, float& x, float& y, float& z);
    static void InverseTransformPointXYZ(Transform* tran, Vector3 pos, float& x, float& y, float& z);
    static void InverseTransformDirectionXYZ(SceneObject* obj, Vector3 pos, float& x, float& y, float& z);
    static void InverseTransformDirectionXYZ(Transform* tran, Vector3 pos, float& x, float& y, float& z);
    static void WorldToScreenPos(Engine::Camera* camera, float& x, float& y, float& z);

    // ---- rotations and directions ----
    static void SetRotation(SceneObject* obj, float x, float y, float z);
    static void SetRotation(Transform* tran, float x, float y, float z);
    static void SetObjectRotation(SceneObject* obj, float x, float y, float z);
    static void SetObjectRotation(Transform* trans, float x, float y, float z);
    static void GetRotation(SceneObject* obj, float& x, float& y, float& z);
    static void GetRotation(Transform* trans, float& x, float& y, float& z);
    static void GetObjectRotation(SceneObject* obj, float& x, float& y, float& z);
    static void GetObjectRotation(Transform* tran, float& x, float& y, float& z);
    static void SetLocalRotation(SceneObject* obj, float x, float y, float z);
    static void SetLocalRotation(Transform* tran, float x, float y, float z);
    static void GetLocalRotation(SceneObject* obj, float& x, float& y, float& z);
    static void GetLocalRotation(Transform* trans, float& x, float& y, float& z);
    static void GetObjectLocalRotation(SceneObject* obj, float& x, float& y, float& z);
    static void GetObjectLocalRotation(Transform* tran, float& x, float& y, float& z);
    static Engine::Quaternion GetQuaternion(SceneObject* obj);
    static Engine::Quaternion GetQuaternion(Transform* tran);
    static Vector3 Rotate(Vector3 vec, Engine::Quaternion quaternion);
    static void LookAt(SceneObject* obj, SceneObject* target);
    static void LookAt(Transform* trans, Transform* target);
    static void LookAtPos(SceneObject* obj, Vector3 worldPosition, Vector3 worldUp);
    static void LookAtPos(Transform* transform, Vector3 worldPosition, Vector3 worldUp);
    static void LookRotationXYZ(Vector3 forward, Vector3 upwards, float& x, float& y, float& z);
    static void SetRotationByUpAndRight(SceneObject* obj, Vector3 upwards, Vector3 rightwards);
    static void SetRotationByUpAndRight(Transform* trans, Vector3 upwards, Vector3 rightwards);
    static void SetObjectTransformUp(SceneObject* obj, float x, float y, float z);
    static void SetForward(Transform* trans, float x, float y, float z);
    static void GetForward(Transform* t, float& x, float& y, float& z);

    // ---- movement and camera ----
    // Moves toward (x, y, z) by speed x this frame's scaled time; a negative or non-finite step moves nothing.
    static void MoveToWorldPos(SceneObject* obj, float speed, float x, float y, float z, bool& finish);
    // -1 for an absent object, 2 when it arrived, 1 when it moved one step; a negative or non-finite step
    // (moveSpeed x delTime) is a step of 0.
    static int32_t TryMove2Target(SceneObject* obj, float targetX, float targetY, float targetZ, float moveSpeed,
                                  float delTime);
    static Transform* GetCameraTran();
    static void SetCameraPos(float x, float y, float z);
    static void LerpCameraPos(float x, float z);

    // ---- layers, sorting and rendering ----
    static void SetLayerRecursively(SceneObject* obj, int layer);
    static void SetObjectLayerMaskInChildren(SceneObject* obj, int layerIndex);
    static void SetObjectLayerInChildren(SceneObject* obj, const std::string& layerName, int sortingOrder);
    static void SetObjectLayer(SceneObject* obj, const std::string& layerName);
    static void SetMeshObjLayer(SceneObject* obj, const std::string& layerName);
    static void SetSpriteObjLayer(SceneObject* obj, const std::string& layerName);
    static void Set3DUIOrder(Transform* trans, int& order);
    static void SetTexture(SceneObject* obj, Engine::Sprite* sp);
    static void SetObjTextureScaleAndOffset(SceneObject* obj, Engine::Texture* texture, float scaleX, float scaleY,
                                            float offsetX, float offsetY);
    static void SetMeshRenderTextureScaleAndOffset(Engine::MeshRenderer* meshRenderer, Engine::Texture* texture,
                                                   float scaleX, float scaleY, float offsetX, float offsetY);
    // `colors`, `uv2` and `uv3` may be absent (nullptr) or empty.
    static void UpdateMesh(Engine::Mesh* mesh, const std::vector<float>& vertices, const std::vector<int>& triangles,
                           const std::vector<float>& uvs, const std::vector<float>* colors, bool hasAlpha,
                           const std::vector<float>* uv2, const std::vector<float>* uv3);
    static void PlayAnim(Engine::Animator* animator, const std::string& stateName, int layer, float normalizedTime);

    // ---- UI objects (each works on the transform of the object's display object) ----
    using UIObject = Engine::UI::UIObject;
    static void SetUIObjectLocalPosition(UIObject* obj, float x, float y, float z);
    static void SetUIObjectPosition(UIObject* obj, float x, float y, float z);
    static void AddUIObjectPosition(UIObject* obj, float x, float y, float z);
    static void GetUIObjectLocalPosition(UIObject* obj, float& x, float& y, float& z);
    static void GetUIObjectPosition(UIObject* obj, float& x, float& y, float& z);
    // Nothing when the object has no display object.
    static void SetUIObjectLayer(UIObject* obj, const std::string& layerName);
    static void GetLocalToGlobalPosXY(UIObject* obj, float localX, float localY, float& globalX, float& globalY);
    static void GetUIObjectGlobalToLocalPosXY(UIObject* obj, float globalX, float globalY, float& localX,
                                              float& localY);
};

}  // namespace Norvane
