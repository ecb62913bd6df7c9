#pragma once
// What the dynamic section of a shared-object image says about its links: the libraries it needs
// (DT_NEEDED, in order) and its own name (DT_SONAME). Read from the bytes before anything is mapped, so that
// a module whose needed modules are not loaded yet is refused before the dynamic loader would search the
// disk for them. Every read is bounds-checked; a malformed image is refused. Any thread; value type.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Engine/HotCode/HotCodeError.h"

namespace Engine::HotCode {

class ElfDynamicInfo {
public:
    // The links of a 64-bit little-endian ELF shared object (ET_DYN with a dynamic segment); a
    // NotSharedObject error otherwise.
    static std::variant<ElfDynamicInfo, HotCodeError> Read(std::string_view image);

    const std::vector<std::string>& Needed() const { return m_Needed; }
    const std::optional<std::string>& SoName() const { return m_SoName; }

private:
    std::vector<std::string> m_Needed;
    std::optional<std::string> m_SoName;
};

}  // namespace Engine::HotCode
