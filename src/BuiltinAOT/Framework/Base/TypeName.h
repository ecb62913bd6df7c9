#pragma once
// Names of C++ classes for the framework's tables and messages: the registered full name ("ZK.FW.EventManager")
// when the class registered with the type registry, otherwise its demangled C++ name. Unique per class and
// stable for the life of the process.
#include <string>
#include <typeindex>
#include <typeinfo>

namespace ZK::FW {

class TypeName {
public:
    static std::string FullNameOf(std::type_index type);
    // The same name, kept for the life of the process (the registered name, or the demangled one computed
    // once per class), so that a caller on a hot path copies nothing. Any thread.
    static const std::string& CachedFullNameOf(std::type_index type);
    // The name without namespace ("ProcedureLaunch").
    static std::string NameOf(std::type_index type);
};

}  // namespace ZK::FW
