#pragma once
// The tag that names a shader pass for drawing ("LightMode" tag). The pipeline's own passes use
// "DefaultUnlit", "Forward" and "ForwardOnly".
#include <string>

namespace Engine {

struct ShaderTagId {
    std::string name;
    bool operator==(const ShaderTagId&) const = default;
    static ShaderTagId DefaultUnlit() { return {"DefaultUnlit"}; }
    static ShaderTagId Forward() { return {"Forward"}; }
    static ShaderTagId ForwardOnly() { return {"ForwardOnly"}; }
};

}  // namespace Engine
