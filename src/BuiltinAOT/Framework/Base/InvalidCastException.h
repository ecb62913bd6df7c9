#pragma once
// Raised when a value or object is not of the type that a conversion asks for.
#include <string>
#include <typeinfo>
#include <utility>

namespace ZK::FW {

class InvalidCastException : public std::bad_cast {
public:
    explicit InvalidCastException(std::string message = "Specified cast is not valid.") : m_Message(std::move(message)) {}
    const char* what() const noexcept override { return m_Message.c_str(); }

private:
    std::string m_Message;
};

}  // namespace ZK::FW
