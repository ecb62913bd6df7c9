#pragma once
// An anonymous memory file (memfd) holding one module image, sealed against writing, shrinking, growing and
// further seal changes, so that what the dynamic loader maps is exactly what was checked. The descriptor is
// close-on-exec and is never closed: the dynamic loader knows loaded objects by their path text
// ("/proc/self/fd/N"), and a reused descriptor number would silently hand back the earlier module.
// Any thread. Failures come back as HotCodeError (kind MemoryFile).
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Engine/HotCode/HotCodeError.h"

namespace Engine::HotCode {

class SealedMemoryFile {
public:
    // The seals every module image carries.
    static int RequiredSeals();

    // A new memory file named `name` (for /proc listings only) holding `bytes`, sealed. The descriptor stays
    // open for the life of the process, also on failure paths after its creation.
    static std::variant<SealedMemoryFile, HotCodeError> Create(const std::string& name, std::string_view bytes);

    int Descriptor() const { return m_Fd; }
    // The path the dynamic loader opens: "/proc/self/fd/N".
    std::string Path() const;
    // The file's bytes as they are now (read back through the descriptor), or nullopt on a read failure.
    std::optional<std::string> ReadBack() const;
    // The seals the file carries now (F_GET_SEALS), or -1.
    int Seals() const;

private:
    explicit SealedMemoryFile(int fd) : m_Fd(fd) {}
    int m_Fd;
};

}  // namespace Engine::HotCode
