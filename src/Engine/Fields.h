#pragma once
// Editor-set fields of a component. A component declares each field once in DeclareFields; the same
// declaration reads the values of a scene file into the component and writes them out for cloning.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Engine/JsonValue.h"

namespace Engine {

class Fields {
public:
    enum class Mode { Read, Write };

    Fields(Mode mode, nlohmann::json& data, std::string owner) : m_Mode(mode), m_Data(data), m_Owner(std::move(owner)) {}

    // Reads `value` from the data when the data holds `name`; writes it under `name` in write mode.
    // A value of the wrong shape, or a number the field cannot hold (2.5, true, 1e30 or 3000000000 for an
    // int32: see JsonTo in JsonValue.h), is an error line naming the component and the field, and the field
    // keeps its default.
    template <class T>
    void Field(const char* name, T& value) {
        m_Declared.emplace_back(name);
        if (m_Mode == Mode::Write) {
            m_Data[name] = value;
            return;
        }
        auto it = m_Data.find(name);
        if (it == m_Data.end()) return;
        if (auto error = JsonTo(*it, value)) ReportBadValue(name, error->c_str());
    }

    Mode GetMode() const { return m_Mode; }
    const std::vector<std::string>& Declared() const { return m_Declared; }
    // Names present in the data that no declaration asked for (a warning at scene load).
    std::vector<std::string> Undeclared() const;

private:
    void ReportBadValue(const char* name, const char* what);

    Mode m_Mode;
    nlohmann::json& m_Data;
    std::string m_Owner;
    std::vector<std::string> m_Declared;
};

}  // namespace Engine
