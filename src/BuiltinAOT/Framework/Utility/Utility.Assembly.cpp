/*
 * Finds engine types by name and lists them by assembly, on top of the engine's type registry. A
 * look-up tries the cache, then the requested assembly, then the default assemblies, and finally
 * each listed assembly through a qualified name. The first hit is cached. The cache and the
 * assembly list are static and last for the whole process.
 */
#include "BuiltinAOT/Framework/Utility/Utility.Assembly.h"

#include <stdexcept>
#include <unordered_map>

namespace ZK::FW::Utility {
namespace {

// Keys are "Name" or "Name#Assembly". The pointers are borrowed from the registry.
std::unordered_map<std::string, const Engine::Type*>& Cache() {
    static std::unordered_map<std::string, const Engine::Type*> cache;
    return cache;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// The type of that name registered by that assembly.
const Engine::Type* FindIn(std::string_view typeName, std::string_view assemblyName) {
    // The registry is asked by name alone, and the assembly is compared afterwards.
    const Engine::Type* t = Engine::TypeRegistry::Find(typeName);
    return t && t->AssemblyName() == assemblyName ? t : nullptr;
}

// The run time's own look-up: "Name, Assembly" is looked up in that assembly; a plain name finds the types of
// the process's own code and of the player.
const Engine::Type* RuntimeLookup(std::string_view name) {
    // Only the first comma splits: "A.B, Main" becomes type "A.B" in assembly "Main". With either
    // half empty the look-up finds nothing.
    auto comma = name.find(',');
    if (comma != std::string_view::npos) {
        std::string typeName = Trim(name.substr(0, comma));
        std::string assembly = Trim(name.substr(comma + 1));
        if (typeName.empty() || assembly.empty()) return nullptr;
        return FindIn(typeName, assembly);
    }
    // "Main" is tried before "Engine".
    if (const Engine::Type* t = FindIn(name, "Main")) return t;
    return FindIn(name, "Engine");
}

}  // namespace

const std::vector<std::string>& Assembly::GetAssemblies() {
    static const std::vector<std::string> assemblies = Engine::TypeRegistry::Assemblies();
    return assemblies;
}

std::vector<const Engine::Type*> Assembly::GetTypes() {
    std::vector<const Engine::Type*> results;
    GetTypes(results);
    return results;
}

void Assembly::GetTypes(std::vector<const Engine::Type*>& results) {
    results.clear();
    // Fetched once, outside the loops. Types whose assembly is missing from the list are left out.
    const auto all = Engine::TypeRegistry::All();
    for (const std::string& assembly : GetAssemblies())
        for (const Engine::Type* t : all)
            if (t->AssemblyName() == assembly) results.push_back(t);
}

const Engine::Type* Assembly::GetType(std::string_view typeName) { return GetType(typeName, {}); }

const Engine::Type* Assembly::GetType(std::string_view typeName, std::string_view assemblyName) {
    if (typeName.empty()) throw std::runtime_error("Type name is invalid.");
    // The assembly is part of the key, because the same name can give a different answer when an
    // assembly is requested.
    std::string key(typeName);
    if (!assemblyName.empty()) {
        key += '#';
        key += assemblyName;
    }
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    const Engine::Type* type = nullptr;
    if (!assemblyName.empty()) type = FindIn(typeName, assemblyName);
    // A requested assembly is a preference and not a filter: when it lacks the type, the search
    // widens, and a hit from elsewhere is cached under the requested assembly's key.
    if (!type) type = RuntimeLookup(typeName);
    if (!type) {
        for (const std::string& assembly : GetAssemblies()) {
            std::string qualified(typeName);
            qualified += ", ";
            qualified += assembly;
            if ((type = RuntimeLookup(qualified))) break;
        }
    }
    // Leaving misses out lets a type that registers later be found by a repeated call.
    if (type) cache.emplace(std::move(key), type);
    return type;
}

}  // namespace ZK::FW::Utility
