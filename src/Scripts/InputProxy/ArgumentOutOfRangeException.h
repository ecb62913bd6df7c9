#pragma once
// An argument outside its allowed range: the message, then the argument's name on a line of its own.
#include <stdexcept>
#include <string>

namespace InputProxy {

class ArgumentOutOfRangeException : public std::out_of_range {
public:
    ArgumentOutOfRangeException(std::string paramName, const std::string& message)
        : std::out_of_range(message + "\nParameter name: " + paramName), m_ParamName(std::move(paramName)) {}
    const std::string& ParamName() const { return m_ParamName; }

private:
    std::string m_ParamName;
};

}  // namespace InputProxy
