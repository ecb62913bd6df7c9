/*
 * Ties C++ engine classes to text names, direct base types and an assembly name, one chained
 * RegisterType statement per class. Mesh and Renderer have no include of their own here and arrive
 * through the other headers.
 */
#include "Engine/EngineTypes.h"

#include "Engine/Animator.h"
#include "Engine/Camera.h"
#include "Engine/Component.h"
#include "Engine/MeshFilter.h"
#include "Engine/MeshRenderer.h"
#include "Engine/SkinnedMeshRenderer.h"
#include "Engine/SpriteRenderer.h"
#include "Engine/Physics.h"
#include "Engine/Rendering/CameraRenderPipelineData.h"
#include "Engine/Sprite.h"
#include "Engine/PrefabAsset.h"
#include "Engine/SceneObject.h"
#include "Engine/TextAsset.h"

namespace Engine {

// No guard here stops a second run, so repeat calls rely on RegisterType accepting a type it
// already has. Bases are listed before the types that name them; keep that order when adding one.
void RegisterEngineTypes() {
    RegisterType<Object>("Engine.Object").Assembly("Engine");
    RegisterType<SceneObject>("Engine.SceneObject").Base<Object>().Assembly("Engine");
    RegisterType<Component>("Engine.Component").Base<Object>().Abstract().Assembly("Engine");
    RegisterType<ScriptComponent>("Engine.ScriptComponent").Base<Component>().Abstract().Assembly("Engine");
    RegisterType<TextAsset>("Engine.TextAsset").Base<Object>().Assembly("Engine");
    RegisterType<PrefabAsset>("Engine.PrefabAsset").Base<Object>().Assembly("Engine");
    RegisterType<Sprite>("Engine.Sprite").Base<Object>().Assembly("Engine");
    RegisterType<BoxCollider>("Engine.BoxCollider").Base<Component>().Assembly("Engine");
    RegisterType<Mesh>("Engine.Mesh").Base<Object>().Assembly("Engine");
    // Base names only the direct parent, so a MeshRenderer reaches Object in three steps:
    // Renderer, Component, Object.
    RegisterType<Renderer>("Engine.Renderer").Base<Component>().Abstract().Assembly("Engine");
    RegisterType<MeshRenderer>("Engine.MeshRenderer").Base<Renderer>().Assembly("Engine");
    RegisterType<SpriteRenderer>("Engine.SpriteRenderer").Base<Renderer>().Assembly("Engine");
    RegisterType<SkinnedMeshRenderer>("Engine.SkinnedMeshRenderer").Base<Renderer>().Assembly("Engine");
    RegisterType<MeshFilter>("Engine.MeshFilter").Base<Component>().Assembly("Engine");
    RegisterType<Animator>("Engine.Animator").Base<Component>().Assembly("Engine");
    RegisterType<Camera>("Engine.Camera").Base<Component>().Assembly("Engine");
    // The header sits in a Rendering subfolder, but the registered name has no such part.
    RegisterType<CameraRenderPipelineData>("Engine.CameraRenderPipelineData").Base<Component>().Assembly("Engine");
}

}  // namespace Engine
