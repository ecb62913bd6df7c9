/*
 * Turns a type_index into a readable name: the type registry is asked first, and for a class it
 * does not know the type_index's own name is demangled, then cached or stripped of its namespaces,
 * depending on the method.
 */
#include "BuiltinAOT/Framework/Base/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "Engine/Type.h"

namespace ZK::FW {

std::string TypeName::FullNameOf(std::type_index type) {
    if (const Engine::Type* t = Engine::TypeRegistry::Find(type)) return t->FullName();
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

const std::string& TypeName::CachedFullNameOf(std::type_index type) {
    if (const Engine::Type* t = Engine::TypeRegistry::Find(type)) return t->FullName();
    static std::mutex lock;
    static auto* names = new std::unordered_map<std::type_index, std::string>();  // lives until exit
    std::lock_guard guard(lock);
    auto it = names->find(type);
    // Growing an unordered_map does not move its elements, so references returned earlier stay
    // valid.
    if (it == names->end()) it = names->emplace(type, FullNameOf(type)).first;
    return it->second;
}

std::string TypeName::NameOf(std::type_index type) {
    if (const Engine::Type* t = Engine::TypeRegistry::Find(type)) return t->Name();
    std::string full = FullNameOf(type);
    // Strip namespaces outside template arguments.
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < full.size(); ++i) {
        char c = full[i];
        if (c == '<') ++depth;
        if (c == '>') --depth;
        // Each "::" at depth 0 moves start past it: "A::B<C::D>" gives "B<C::D>", since the one
        // inside the brackets is skipped.
        if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') start = i + 2;
    }
    return full.substr(start);
}

}  // namespace ZK::FW
