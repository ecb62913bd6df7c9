#pragma once
// The scene-component singleton of a script component class T that derives from it:
//
//   class Hud : public ZK::FW::ScriptSingleton<Hud> { ... };
//   Hud* hud = Hud::Instance();
//
// Instance() keeps the first component of T found on an active object of the loaded scenes (an error line
// when there are several); when there is none it creates a scene object named after T's simple name that
// survives scene changes and adds the component, unless an object of that name exists already (an error
// line, and the result is nullptr). A destroyed instance reads as null, so the next Instance() looks again.
// Main thread.
#include <string>
#include <typeindex>

#include "BuiltinAOT/Framework/Base/TypeName.h"
#include "Engine/Component.h"
#include "Engine/Log.h"
#include "Engine/Player.h"
#include "Engine/SceneObject.h"

namespace ZK::FW {

template <class T>
class ScriptSingleton : public Engine::ScriptComponent {
public:
    static T* Instance() {
        if (T* current = s_Instance.Get()) return current;
        s_Instance = FindInScenes();
        if (T* found = s_Instance.Get()) return found;
        const std::string name = TypeName::NameOf(std::type_index(typeid(T)));
        if (Engine::SceneObject* existing = Engine::SceneObject::Find(name)) {
            Engine::Debug::LogError("场景中已存在单例脚本所挂载的游戏物体:" + existing->Name());
            return nullptr;
        }
        auto object = Engine::SceneObject::Create(name);
        object->MarkDontDestroyOnLoad();
        T* created = object->template AddComponent<T>();
        Engine::Object::DontDestroyOnLoad(created);
        s_Instance = created;
        return s_Instance.Get();
    }

private:
    // The first component of T on an active object of the loaded scenes, those that survive scene changes
    // included (error line when there are more).
    static Engine::Ref<T> FindInScenes() {
        Engine::Player* player = Engine::Player::Current();
        if (!player) return nullptr;
        T* first = nullptr;
        int count = 0;
        for (auto* scene : player->SearchableScenes()) {
            for (auto& object : scene->all) {
                if (object->IsDestroyed() || !object->ActiveInHierarchy()) continue;
                for (T* component : object->template GetComponents<T>()) {
                    if (!first) first = component;
                    ++count;
                }
            }
        }
        if (count > 1)
            Engine::Debug::LogError("场景中的单例脚本数量 > 1:" + TypeName::NameOf(std::type_index(typeid(*first))));
        return first;
    }

    inline static Engine::Ref<T> s_Instance;
};

}  // namespace ZK::FW
