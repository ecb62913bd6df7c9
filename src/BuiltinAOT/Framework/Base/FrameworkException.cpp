/*
 * Builds the framework's exception: the message goes to std::runtime_error, and the failure that
 * caused it, if given, is kept beside it.
 */
#include "BuiltinAOT/Framework/Base/FrameworkException.h"

namespace ZK::FW {

FrameworkException::FrameworkException() : std::runtime_error("Exception of type 'ZK.FW.FrameworkException' was thrown.") {}

FrameworkException::FrameworkException(const std::string& message) : std::runtime_error(message) {}

FrameworkException::FrameworkException(const std::string& message, std::exception_ptr innerException)
    : std::runtime_error(message), m_InnerException(std::move(innerException)) {}

}  // namespace ZK::FW
