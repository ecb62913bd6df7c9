#pragma once
// A loaded code assembly, known by its full name (the name its types registered under, see
// Type::AssemblyName).
#include <string>
#include <utility>

#include "Engine/Type.h"

namespace Engine {

class Assembly : public Typed {
public:
    explicit Assembly(std::string fullName) : m_FullName(std::move(fullName)) {}
    const std::string& FullName() const { return m_FullName; }
    std::string ToString() const { return m_FullName; }

private:
    std::string m_FullName;
};

}  // namespace Engine
