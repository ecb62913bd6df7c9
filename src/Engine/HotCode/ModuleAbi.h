#pragma once
// The binary contract between the host and a hot-update module (a shared object shipped in a bundle).
// A module exports one C-linkage function, ZKDescribeModule, that answers a description of itself: its
// name, the ABI version it was built for, and its types with their public static methods by name. The host
// reads the description on the thread that loads the module (a worker) and registers the types in the
// Engine's type registry; the static methods are later called by name on the main thread.
// Modules must not register anything from static constructors: those run inside dlopen, on the worker.
// Ownership: every pointer in a description points into the module's own static data, which lives for the
// life of the process (modules are never unloaded).
#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace Engine::HotCode {

// Raised whenever the layout below or the meaning of a field changes.
inline constexpr std::uint32_t kModuleAbiVersion = 1;
// The name of the describe function every module exports.
inline constexpr const char* kDescribeSymbol = "ZKDescribeModule";

struct ModuleStaticMethod {
    const char* name;     // "Init"
    void (*function)();   // called without arguments, its result (none) ignored
};

struct ModuleType {
    const char* fullName;              // dotted full name, "ZK.Game.GameApp"
    const std::type_info* typeInfo;    // typeid of the module's C++ class, so GetType() finds it
    const ModuleStaticMethod* methods;
    std::size_t methodCount;
};

struct ModuleDescription {
    std::uint32_t abiVersion;  // kModuleAbiVersion of the headers the module was built with
    const char* name;          // the module's (assembly's) name, "Assembly-Game"
    const ModuleType* types;
    std::size_t typeCount;
};

using DescribeModuleFunction = const ModuleDescription* (*)();

}  // namespace Engine::HotCode
