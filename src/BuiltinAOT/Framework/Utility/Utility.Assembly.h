#pragma once
// Types by name over the engine's type registry. An "assembly" is the assembly name a type registered under
// (Engine::Type::AssemblyName); the process's own code is "Main" (and "Engine" for the player's types).
// The list of assemblies is taken once, at the first use of this class: assemblies that register later
// (hot-update modules) are not in it, though their types are still found by an explicit assembly name or an
// assembly-qualified name ("Full.Name, Assembly").
//
// Main thread: the name cache is not locked.
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Type.h"

namespace ZK::FW::Utility {

class Assembly {
public:
    static const std::vector<std::string>& GetAssemblies();
    // Every type of every assembly of GetAssemblies(), in assembly order.
    static std::vector<const Engine::Type*> GetTypes();
    static void GetTypes(std::vector<const Engine::Type*>& results);
    // A type by full name; nullptr when none. An empty name throws "Type name is invalid.". Found types are
    // cached per name (and per name and assembly); a miss is not cached.
    static const Engine::Type* GetType(std::string_view typeName);
    static const Engine::Type* GetType(std::string_view typeName, std::string_view assemblyName);
};

}  // namespace ZK::FW::Utility
