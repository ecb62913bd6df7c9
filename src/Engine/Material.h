#pragma once
// A material asset. The player renders nothing, so a material is only its name and identity.
#include "Engine/Object.h"

namespace Engine {

class Material : public Object {
public:
    using Object::Object;
};

}  // namespace Engine
