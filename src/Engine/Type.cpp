/*
 * Keeps one process-wide table of types, found by C++ type or by full name, and answers
 * inheritance questions by walking the links between Type objects. Register creates a bare entry
 * that the setters then fill in, while RegisterModuleTypes publishes finished entries in one
 * locked step. Entries are never removed, so the raw pointers handed out stay good as long as the
 * table lives. The mutex covers the table, not reads of a Type's fields, so a type must be
 * complete before other threads use it.
 */
#include "Engine/Type.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace Engine {
namespace {

struct Registry {
    std::mutex mutex;
    // Owns the types; unique_ptr keeps each one at a fixed address while the vector grows, which
    // the pointers in both maps rely on.
    std::vector<std::unique_ptr<Type>> types;
    std::unordered_map<std::type_index, Type*> byIndex;
    // std::less<> lets a string_view be looked up without building a std::string first.
    std::map<std::string, Type*, std::less<>> byName;
    std::vector<std::string> assemblies{"Main"};
};

// The local static is built on first use, so the table exists even when a static initializer
// elsewhere registers a type.
Registry& Reg() {
    static Registry registry;
    return registry;
}

}  // namespace

const Type* Typed::GetType() const { return TypeRegistry::Find(std::type_index(typeid(*this))); }

Type::Type(std::string fullName, std::type_index index) : m_FullName(std::move(fullName)), m_Index(index) {
    // "ZK.FW.EventManager" splits at the last dot into namespace "ZK.FW" and name "EventManager";
    // without a dot the namespace stays empty.
    auto dot = m_FullName.rfind('.');
    if (dot == std::string::npos) {
        m_Name = m_FullName;
    } else {
        m_Name = m_FullName.substr(dot + 1);
        m_Namespace = m_FullName.substr(0, dot);
    }
}

// Follows base links only, so a type that merely implements the interface `other` gives false.
bool Type::IsSubclassOf(const Type* other) const {
    if (!other || other == this) return false;
    for (const Type* b = m_Base; b; b = b->m_Base)
        if (b == other) return true;
    return false;
}

bool Type::IsAssignableFrom(const Type* other) const {
    if (!other) return false;
    if (other == this) return true;
    // Climbs from `other` through its bases, so an interface implemented by a base class counts
    // too. The recursion also finds an interface reached through another interface.
    for (const Type* t = other; t; t = t->m_Base) {
        if (t == this) return true;
        if (m_IsInterface) {
            for (const Type* i : t->m_Interfaces)
                if (i == this || IsAssignableFrom(i)) return true;
        }
    }
    return false;
}

bool Type::IsInstanceOfType(const Typed* object) const { return object && IsAssignableFrom(object->GetType()); }

std::unique_ptr<Typed> Type::CreateInstance() const {
    if (!CanCreateInstance()) return nullptr;
    return m_Factory();
}

// The pointer leads into a vector, so adding another static method to this type may leave it
// dangling.
const Type::StaticMethod* Type::GetStaticMethod(std::string_view name) const {
    for (auto& [n, m] : m_StaticMethods)
        if (n == name) return &m;
    return nullptr;
}

void Type::AddStaticMethod(std::string name, StaticMethod method) {
    for (auto& [n, m] : m_StaticMethods) {
        if (n == name) {
            m = std::move(method);
            return;
        }
    }
    m_StaticMethods.emplace_back(std::move(name), std::move(method));
}

Type& TypeRegistry::Register(std::string_view fullName, std::type_index index) {
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    auto byIndex = r.byIndex.find(index);
    // Repeating a registration with the same name and class returns the existing entry, settings
    // included.
    if (byIndex != r.byIndex.end()) {
        if (byIndex->second->FullName() != fullName)
            throw std::logic_error("type registered twice under other names: " + std::string(fullName));
        return *byIndex->second;
    }
    if (r.byName.find(fullName) != r.byName.end())
        throw std::logic_error("two types registered under one name: " + std::string(fullName));
    auto type = std::unique_ptr<Type>(new Type(std::string(fullName), index));
    Type* raw = type.get();
    r.types.push_back(std::move(type));
    r.byIndex.emplace(index, raw);
    r.byName.emplace(raw->FullName(), raw);
    return *raw;
}

const Type* TypeRegistry::Find(std::type_index index) {
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    auto it = r.byIndex.find(index);
    return it == r.byIndex.end() ? nullptr : it->second;
}

const Type* TypeRegistry::Find(std::string_view fullName) {
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(fullName);
    return it == r.byName.end() ? nullptr : it->second;
}

std::vector<const Type*> TypeRegistry::All() {
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    std::vector<const Type*> out;
    out.reserve(r.types.size());
    for (auto& t : r.types) out.push_back(t.get());
    return out;
}

std::vector<std::string> TypeRegistry::Assemblies() {
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    return r.assemblies;
}

// The chain of bases must end in null: the loops in IsSubclassOf and IsAssignableFrom have no
// other stop if a type becomes its own ancestor.
void TypeRegistry::SetBase(Type& type, const Type* base) { type.m_Base = base; }

void TypeRegistry::AddInterface(Type& type, const Type* iface) {
    if (std::find(type.m_Interfaces.begin(), type.m_Interfaces.end(), iface) == type.m_Interfaces.end())
        type.m_Interfaces.push_back(iface);
}

void TypeRegistry::SetAssembly(Type& type, std::string name) {
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    // The search and the push_back need `name` intact, so they come before the move below.
    if (std::find(r.assemblies.begin(), r.assemblies.end(), name) == r.assemblies.end()) r.assemblies.push_back(name);
    type.m_Assembly = std::move(name);
}

void TypeRegistry::RegisterModuleTypes(const std::string& assembly, std::vector<ModuleTypeSpec> specs) {
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    // These views point into the strings in `specs`, which stay unchanged until the checks are
    // done.
    std::vector<std::string_view> names;
    std::vector<std::type_index> indexes;
    // This pass only checks, against the table and the earlier specs, so a clash in the third spec
    // throws before the first two are stored.
    for (const auto& s : specs) {
        if (r.byName.count(s.fullName) || std::find(names.begin(), names.end(), s.fullName) != names.end())
            throw std::logic_error("type name registered already: " + s.fullName);
        if (r.byIndex.count(s.index) || std::find(indexes.begin(), indexes.end(), s.index) != indexes.end())
            throw std::logic_error("C++ class of " + s.fullName + " registered already");
        names.push_back(s.fullName);
        indexes.push_back(s.index);
    }
    if (std::find(r.assemblies.begin(), r.assemblies.end(), assembly) == r.assemblies.end())
        r.assemblies.push_back(assembly);
    // Works on the maps directly because Register would lock the same non-recursive mutex again.
    for (auto& s : specs) {
        auto type = std::unique_ptr<Type>(new Type(s.fullName, s.index));
        type->m_Assembly = assembly;
        for (auto& [name, method] : s.staticMethods) type->AddStaticMethod(std::move(name), std::move(method));
        Type* raw = type.get();
        r.types.push_back(std::move(type));
        r.byIndex.emplace(s.index, raw);
        r.byName.emplace(raw->FullName(), raw);
    }
}

}  // namespace Engine
