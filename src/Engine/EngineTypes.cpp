#include "Engine/EngineTypes.h"

#include "Engine/Component.h"
#include "Engine/Physics.h"
#include "Engine/Sprite.h"
#include "Engine/PrefabAsset.h"
#include "Engine/SceneObject.h"
#include "Engine/TextAsset.h"

namespace Engine {

void RegisterEngineTypes() {
    RegisterType<Object>("Engine.Object").Assembly("Engine");
    RegisterType<SceneObject>("Engine.SceneObject").Base<Object>().Assembly("Engine");
    RegisterType<Component>("Engine.Component").Base<Object>().Abstract().Assembly("Engine");
    RegisterType<ScriptComponent>("Engine.ScriptComponent").Base<Component>().Abstract().Assembly("Engine");
    RegisterType<TextAsset>("Engine.TextAsset").Base<Object>().Assembly("Engine");
    RegisterType<PrefabAsset>("Engine.PrefabAsset").Base<Object>().Assembly("Engine");
    RegisterType<Sprite>("Engine.Sprite").Base<Object>().Assembly("Engine");
    RegisterType<BoxCollider>("Engine.BoxCollider").Base<Component>().Assembly("Engine");
}

}  // namespace Engine
