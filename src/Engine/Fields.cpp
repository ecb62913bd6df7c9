/*
 * Reports mismatches between a component's declarations and its data; Undeclared needs the Field
 * calls to have run first, or it lists every key.
 */
#include "Engine/Fields.h"

#include <algorithm>

#include "Engine/Log.h"

namespace Engine {

std::vector<std::string> Fields::Undeclared() const {
    std::vector<std::string> out;
    // Only objects have keys; it.key() throws on an array.
    if (!m_Data.is_object()) return out;
    for (auto it = m_Data.begin(); it != m_Data.end(); ++it)
        if (std::find(m_Declared.begin(), m_Declared.end(), it.key()) == m_Declared.end()) out.push_back(it.key());
    return out;
}

void Fields::ReportBadValue(const char* name, const char* what) {
    Debug::LogError("Field '" + std::string(name) + "' of " + m_Owner + " has a value of the wrong kind: " + what);
}

}  // namespace Engine
