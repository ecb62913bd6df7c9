#pragma once
// The helper-component factory offered to the game code: a helper component from a type name, or the
// given custom helper (or a copy of it). Failures are framework-log warnings and give nullptr. Main thread.
#include <string>
#include <type_traits>

#include "BuiltinAOT/Framework/Base/Log.h"
#include "BuiltinAOT/Framework/Utility/EngineExtension.h"
#include "BuiltinAOT/Framework/Utility/Utility.Assembly.h"
#include "Engine/Component.h"
#include "Engine/SceneObject.h"

namespace ZK::FW {

class Helper {
public:
    template <class T>
    static T* CreateHelper(const std::string& helperTypeName, T* customHelper) {
        return CreateHelper<T>(helperTypeName, customHelper, 0);
    }

    // T is a script component type (registered with the type registry).
    template <class T>
    static T* CreateHelper(const std::string& helperTypeName, T* customHelper, int index) {
        static_assert(std::is_base_of_v<Engine::ScriptComponent, T>);
        const Engine::Type* helperBase = Engine::TypeOf<T>();
        if (helperTypeName.empty()) {
            if (Engine::IsNull(customHelper)) {
                Log::Warning("You must set custom helper with '{0}' type first.", helperBase->FullName());
                return nullptr;
            }
            if (EngineExtension::InScene(customHelper->GetSceneObject()) && index < 1) return customHelper;
            return dynamic_cast<T*>(CloneComponent(customHelper));
        }
        const Engine::Type* helperType = Utility::Assembly::GetType(helperTypeName);
        if (!helperType) {
            Log::Warning("Can not find helper type '{0}'.", helperTypeName);
            return nullptr;
        }
        if (!helperBase->IsAssignableFrom(helperType)) {
            Log::Warning("Type '{0}' is not assignable from '{1}'.", helperBase->FullName(), helperType->FullName());
            return nullptr;
        }
        auto object = Engine::SceneObject::Create();
        return dynamic_cast<T*>(object->AddComponent(helperType));
    }

private:
    // A copy of the component's scene object (name with "(Clone)", layer, tag, active flag, and every component
    // with its editor-set fields; children are not copied); gives the copy of `original`.
    static Engine::Component* CloneComponent(Engine::Component* original);
};

}  // namespace ZK::FW
