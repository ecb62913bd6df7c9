#pragma once
// Types by name. Classes that are created or checked by name register here explicitly, one registration
// function per library, called at start. The registry is closed: it never loads code because a name asked.
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace Engine {

class Type;

// Root of every class whose run-time type the registry can answer.
class Typed {
public:
    virtual ~Typed() = default;
    // The registered type of this object's run-time class, or nullptr when that class never registered.
    const Type* GetType() const;
};

class Type {
public:
    using Factory = std::function<std::unique_ptr<Typed>()>;
    using StaticMethod = std::function<void()>;

    const std::string& FullName() const { return m_FullName; }
    const std::string& Name() const { return m_Name; }
    const std::string& Namespace() const { return m_Namespace; }
    const std::string& AssemblyName() const { return m_Assembly; }
    const Type* BaseType() const { return m_Base; }
    const std::vector<const Type*>& Interfaces() const { return m_Interfaces; }
    bool IsInterface() const { return m_IsInterface; }
    bool IsClass() const { return !m_IsInterface; }
    bool IsAbstract() const { return m_IsAbstract || m_IsInterface; }
    std::type_index TypeIndex() const { return m_Index; }

    // True when `other` is this type, derives from it, or (for an interface) implements it.
    bool IsAssignableFrom(const Type* other) const;
    // True when this type derives from `other` (not equal to it).
    bool IsSubclassOf(const Type* other) const;
    // True when the object's run-time type is assignable to this type; false for null.
    bool IsInstanceOfType(const Typed* object) const;

    bool CanCreateInstance() const { return static_cast<bool>(m_Factory) && !IsAbstract(); }
    // A new instance made with the class's parameterless constructor; nullptr when it has none.
    std::unique_ptr<Typed> CreateInstance() const;

    // Public static methods reachable by name (entry points of loaded modules).
    const StaticMethod* GetStaticMethod(std::string_view name) const;
    void AddStaticMethod(std::string name, StaticMethod method);

    std::string ToString() const { return m_FullName; }

private:
    friend class TypeRegistry;
    Type(std::string fullName, std::type_index index);

    std::string m_FullName;
    std::string m_Name;
    std::string m_Namespace;
    std::string m_Assembly = "Main";
    std::type_index m_Index;
    const Type* m_Base = nullptr;
    std::vector<const Type*> m_Interfaces;
    bool m_IsInterface = false;
    bool m_IsAbstract = false;
    Factory m_Factory;
    std::vector<std::pair<std::string, StaticMethod>> m_StaticMethods;
};

class TypeRegistry {
public:
    // Registers (or returns the registration of) the C++ type `index` under `fullName`. Registering one C++ type
    // under two names, or two C++ types under one name, throws std::logic_error.
    static Type& Register(std::string_view fullName, std::type_index index);
    static const Type* Find(std::type_index index);
    static const Type* Find(std::string_view fullName);
    // Every registered type, in registration order.
    static std::vector<const Type*> All();
    // Names of the assemblies that registered types, in order of their first registration.
    static std::vector<std::string> Assemblies();
    static void SetBase(Type& type, const Type* base);
    static void AddInterface(Type& type, const Type* iface);
    static void SetInterface(Type& type, bool value) { type.m_IsInterface = value; }
    static void SetAbstract(Type& type, bool value) { type.m_IsAbstract = value; }
    static void SetFactory(Type& type, Type::Factory factory) { type.m_Factory = std::move(factory); }
    static void SetAssembly(Type& type, std::string name);

    // One type of a loaded module: its full name, its C++ class and its public static methods by name.
    struct ModuleTypeSpec {
        std::string fullName;
        std::type_index index;
        std::vector<std::pair<std::string, Type::StaticMethod>> staticMethods;
    };
    // Registers the types of the module `assembly`, complete with their static methods, all or none: no other
    // thread can find one of them before it is complete. A name or C++ type that is registered already (or
    // given twice) throws std::logic_error and registers nothing.
    static void RegisterModuleTypes(const std::string& assembly, std::vector<ModuleTypeSpec> specs);
};

template <class T>
const Type* TypeOf();

// Fluent registration: RegisterType<EventManager>("ZK.FW.EventManager").Base<FrameworkManagerBase>()
//                          .Implements<IEventManager>();
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(Type& type) : m_Type(type) {
        if constexpr (std::is_base_of_v<Typed, T> && std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            TypeRegistry::SetFactory(m_Type, [] { return std::unique_ptr<Typed>(new T()); });
        }
        if constexpr (std::is_abstract_v<T>) TypeRegistry::SetAbstract(m_Type, true);
    }
    template <class B>
    TypeBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>);
        TypeRegistry::SetBase(m_Type, TypeOf<B>());
        return *this;
    }
    template <class I>
    TypeBuilder& Implements() {
        static_assert(std::is_base_of_v<I, T>);
        TypeRegistry::AddInterface(m_Type, TypeOf<I>());
        return *this;
    }
    TypeBuilder& Interface() {
        TypeRegistry::SetInterface(m_Type, true);
        TypeRegistry::SetFactory(m_Type, nullptr);
        return *this;
    }
    TypeBuilder& Abstract() {
        TypeRegistry::SetAbstract(m_Type, true);
        return *this;
    }
    TypeBuilder& Assembly(std::string name) {
        TypeRegistry::SetAssembly(m_Type, std::move(name));
        return *this;
    }
    TypeBuilder& StaticMethod(std::string name, Type::StaticMethod method) {
        m_Type.AddStaticMethod(std::move(name), std::move(method));
        return *this;
    }
    const Type* Get() const { return &m_Type; }

private:
    Type& m_Type;
};

template <class T>
TypeBuilder<T> RegisterType(std::string_view fullName) {
    return TypeBuilder<T>(TypeRegistry::Register(fullName, std::type_index(typeid(T))));
}

// The registered type of T; throws std::logic_error when T never registered.
template <class T>
const Type* TypeOf() {
    static const Type* cached = nullptr;  // registrations are never removed
    if (cached) return cached;
    const Type* t = TypeRegistry::Find(std::type_index(typeid(T)));
    if (!t) throw std::logic_error(std::string("type not registered: ") + typeid(T).name());
    cached = t;
    return t;
}

// The registered type of T, or nullptr.
template <class T>
const Type* TryTypeOf() {
    return TypeRegistry::Find(std::type_index(typeid(T)));
}

}  // namespace Engine
