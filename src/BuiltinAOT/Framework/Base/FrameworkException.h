#pragma once
// The exception that framework services throw on misuse (procedure manager before initialisation, helper
// creation, data-node misuse, scene queries). Argument checks of containers and pools throw a plain
// std::runtime_error whose message ends in "is invalid." instead.
#include <exception>
#include <stdexcept>
#include <string>

namespace ZK::FW {

class FrameworkException : public std::runtime_error {
public:
    FrameworkException();
    explicit FrameworkException(const std::string& message);
    // `innerException` is the failure that caused this one (may be empty).
    FrameworkException(const std::string& message, std::exception_ptr innerException);

    const std::exception_ptr& InnerException() const { return m_InnerException; }

private:
    std::exception_ptr m_InnerException;
};

}  // namespace ZK::FW
