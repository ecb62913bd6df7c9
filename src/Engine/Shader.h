#pragma once
// A shader asset: its name and identity (the player compiles nothing). Main thread only.
#include "Engine/Object.h"

namespace Engine {

class Shader : public Object {
public:
    using Object::Object;
};

}  // namespace Engine
