#pragma once
// The key of an object pool: a type and a name ("" when none was given). Equal when both are; the text form
// is the type's full name, followed by "." and the name when the name is not empty.
#include <cstddef>
#include <functional>
#include <string>
#include <typeindex>

namespace ZK::FW {

class TypeNamePair {
public:
    explicit TypeNamePair(std::type_index type, std::string name = {}) : m_Type(type), m_Name(std::move(name)) {}

    std::type_index Type() const { return m_Type; }
    const std::string& Name() const { return m_Name; }

    bool operator==(const TypeNamePair& other) const { return m_Type == other.m_Type && m_Name == other.m_Name; }
    size_t Hash() const { return m_Type.hash_code() ^ std::hash<std::string>()(m_Name); }
    std::string ToString() const;

private:
    std::type_index m_Type;
    std::string m_Name;
};

}  // namespace ZK::FW

template <>
struct std::hash<ZK::FW::TypeNamePair> {
    size_t operator()(const ZK::FW::TypeNamePair& key) const noexcept { return key.Hash(); }
};
